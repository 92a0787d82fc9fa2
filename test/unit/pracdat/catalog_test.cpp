// pracdat's words in Czech: the catalogs compiled from po/, read without
// gettext as the Windows programs carry them, give each message its words
// and each number its plural form; and every translation keeps the values
// of its message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "messages/catalog.h"

namespace {

// A .mo image as msgfmt lays one out: originals sorted, in either byte order.
std::string MoImage(std::vector<std::pair<std::string, std::string>> entries, bool bigEndian) {
    // A catalog's originals have to be in order, because a reader may find them by binary search.
    // The empty original, whose translation is the header, thus comes first.
    std::sort(entries.begin(), entries.end());
    std::string image;
    // Writes 32 bits at a byte offset in the chosen order: the magic number becomes DE 12 04 95 in
    // little-endian and 95 04 12 DE in big-endian.
    const auto word = [&](std::uint32_t value, std::size_t at) {
        for (int i = 0; i < 4; ++i)
            image[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (bigEndian ? 24 - 8 * i : 8 * i));
    };
    const auto count = static_cast<std::uint32_t>(entries.size());
    // 28 bytes of header, then two tables with 8 bytes per entry, one for originals and one for
    // translations. The texts are appended behind them; the header's last two words, for a hash
    // table, stay zero.
    image.resize(28 + 16 * entries.size());
    word(0x950412DE, 0);
    word(0, 4);
    word(count, 8);
    word(28, 12);
    word(28 + 8 * count, 16);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (const std::size_t side : {0u, 1u}) {
            const std::string& text = side == 0 ? entries[i].first : entries[i].second;
            // An entry is a length, without the closing NUL, and an offset. With the single pair
            // apple and jablko the entries are at 28 and 36, "apple" starts at 44 and "jablko" at
            // 50, and the image is 57 bytes long.
            word(static_cast<std::uint32_t>(text.size()), 28 + 8 * (count * side + i));
            // Has to come before the append, while the image's size is still the place where the
            // text will begin.
            word(static_cast<std::uint32_t>(image.size()), 28 + 8 * (count * side + i) + 4);
            image += text;
            image += '\0';
        }
    }
    return image;
}

// The pointer is good only as long as the string lives and is not changed.
const unsigned char* Bytes(const std::string& image) { return reinterpret_cast<const unsigned char*>(image.data()); }

// The text stored as the translation of the empty original, from which PluralForm takes its rule.
std::string Header(const std::string& rule) {
    return "Content-Type: text/plain; charset=UTF-8\nPlural-Forms: " + rule + "\n";
}

TEST(Catalog, LooksUpInEitherByteOrderAndFindsNothingElse) {
    for (const bool bigEndian : {false, true}) {
        // Singular and plural are one original joined by a NUL, and the translated forms are
        // joined likewise, so the lengths are given: "dnů" has four bytes in UTF-8, which makes 3
        // + 1 + 3 + 1 + 4 = 12.
        const std::string image = MoImage({{"", Header("nplurals=2; plural=n != 1;")},
                                           {"apple", "jablko"},
                                           {std::string("day\0days", 8), std::string("den\0dny\0dnů", 12)},
                                           {"zebra", "zebra"}},
                                          bigEndian);
        std::uint32_t size = 0;
        const char* found = messages::Lookup(Bytes(image), static_cast<std::uint32_t>(image.size()), "apple", size);
        ASSERT_NE(found, nullptr) << bigEndian;
        EXPECT_STREQ(found, "jablko");
        found = messages::Lookup(Bytes(image), static_cast<std::uint32_t>(image.size()), "day", size);
        ASSERT_NE(found, nullptr);
        // Form needs the size that Lookup stored, as the NULs between the forms do not show where
        // the last one ends.
        EXPECT_STREQ(messages::Form(found, size, 2), "dnů");
        EXPECT_STREQ(messages::Form(found, size, 7), "den") << "a form the entry lacks";
        // A beginning of a key, a key with more behind it, a word between two keys, one after the
        // last, and the plural half of an original, which is no key by itself.
        for (const char* absent : {"appl", "apples", "b", "zz", "days"})
            EXPECT_EQ(messages::Lookup(Bytes(image), static_cast<std::uint32_t>(image.size()), absent, size), nullptr)
                << absent;
    }
    // No catalog, or a damaged one: nothing found, nothing read past its end.
    const std::string image = MoImage({{"apple", "jablko"}}, false);
    std::uint32_t size = 0;
    // The cuts fall before everything, inside the header, inside the tables (28 to 43) and just
    // before the last NUL.
    for (const std::size_t cut : {std::size_t{0}, std::size_t{20}, std::size_t{40}, image.size() - 1})
        EXPECT_EQ(messages::Lookup(Bytes(image), static_cast<std::uint32_t>(cut), "apple", size), nullptr) << cut;
    std::string wrongMagic = image;
    wrongMagic[0] = 'x';
    EXPECT_EQ(messages::Lookup(Bytes(wrongMagic), static_cast<std::uint32_t>(wrongMagic.size()), "apple", size),
              nullptr);
    // A translation whose NUL is gone would run on into the bytes after it.
    std::string unended = image + "more";
    // The byte replaced is the NUL that closes "jablko". The text added behind it makes sure that
    // the missing NUL is noticed, not merely the end of the image.
    unended[image.size() - 1] = '!';
    EXPECT_EQ(messages::Lookup(Bytes(unended), static_cast<std::uint32_t>(unended.size()), "apple", size), nullptr);
}

TEST(Catalog, PluralFormsFollowTheLanguagesRule) {
    // The Polish and Russian rows show why the last two digits matter: 22 ends in 2 and takes form
    // 1, but 112 leaves 12 after division by 100, which is neither below 10 nor at least 20, and
    // takes form 2. The fallback rows test 1 and 3, which English's rule sends to forms 0 and 1.
    const struct {
        const char* rule;
        std::vector<std::pair<std::uint64_t, std::uint32_t>> forms;  // n, form
    } cases[] = {
        {"nplurals=3; plural=(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2;",  // Czech
         {{0, 2}, {1, 0}, {2, 1}, {4, 1}, {5, 2}, {21, 2}, {22, 2}, {100, 2}}},
        {"nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);",  // Polish
         {{1, 0}, {2, 1}, {5, 2}, {12, 2}, {22, 1}, {25, 2}, {112, 2}, {122, 1}}},
        {"nplurals=3; plural=n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2;",
         {{1, 0}, {11, 2}, {21, 0}, {3, 1}, {13, 2}, {111, 2}}},  // Russian
        {"nplurals=1; plural=0;", {{0, 0}, {1, 0}, {7, 0}}},
        {"nplurals=2; plural=n>1;", {{0, 0}, {1, 0}, {2, 1}}},  // French
        {"nplurals=2; plural=!(n==1);", {{0, 1}, {1, 0}, {2, 1}}},
        // Unreadable or out of range: English's rule, never a form the entry lacks.
        {"nplurals=2; plural=n %;", {{1, 0}, {3, 1}}},
        {"nplurals=2; plural=n/0;", {{1, 0}, {3, 1}}},
        {"nplurals=2; plural=n+5;", {{1, 0}, {3, 1}}},
        {"nplurals=2; plural=n+1;", {{1, 0}, {3, 1}}},  // one past the last form
        {"nplurals=2;", {{1, 0}, {3, 1}}},
    };
    for (const auto& c : cases) {
        // The header entry is all that PluralForm needs.
        const std::string image = MoImage({{"", Header(c.rule)}}, false);
        for (const auto& [n, form] : c.forms)
            EXPECT_EQ(messages::PluralForm(Bytes(image), static_cast<std::uint32_t>(image.size()), n), form)
                << c.rule << " n=" << n;
    }
}

// The %1, %2... of a text.
std::set<char> Values(const std::string& text) {
    // A set, so a translation may reorder the values or repeat one, as long as it uses the same
    // ones.
    std::set<char> values;
    // Looks at one digit after each percent sign; a percent sign at the very end has none and is
    // passed over.
    for (std::size_t at = text.find('%'); at != std::string::npos && at + 1 < text.size(); at = text.find('%', at + 1))
        if (text[at + 1] >= '1' && text[at + 1] <= '9') values.insert(text[at + 1]);
    return values;
}

// The build's compiled catalogs (LANGUAGE/LC_MESSAGES/pracdat.mo), by language.
struct Compiled {
    std::string language;
    std::string bytes;
    // Points into bytes, so it must not outlive this object.
    const unsigned char* Image() const { return reinterpret_cast<const unsigned char*>(bytes.data()); }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(bytes.size()); }
};

std::vector<Compiled> CompiledCatalogs() {
    std::vector<Compiled> catalogs;
    // With an error code the iterator does not throw: a missing directory yields no entries, the
    // list stays empty and the tests below are skipped.
    std::error_code none;
    for (const auto& entry : std::filesystem::directory_iterator(PRAC_CATALOG_DIR, none)) {
        // Binary, so that no byte is translated on Windows. An entry without this file does not
        // open and is left out.
        std::ifstream file(entry.path() / "LC_MESSAGES" / "pracdat.mo", std::ios::binary);
        if (file)
            catalogs.push_back(
                {entry.path().filename().string(), std::string(std::istreambuf_iterator<char>(file), {})});
    }
    // Directory order is unspecified; sorting makes failures come in the same order on each
    // machine.
    std::sort(catalogs.begin(), catalogs.end(),
              [](const Compiled& a, const Compiled& b) { return a.language < b.language; });
    return catalogs;
}

TEST(Catalog, TheCzechCatalogSpeaksCzech) {
    const std::vector<Compiled> catalogs = CompiledCatalogs();
    if (catalogs.empty()) GTEST_SKIP() << "built without msgfmt: no catalogs to check";
    const auto czech =
        std::find_if(catalogs.begin(), catalogs.end(), [](const Compiled& c) { return c.language == "cs"; });
    ASSERT_NE(czech, catalogs.end());
    std::uint32_t size = 0;
    const char* found = messages::Lookup(czech->Image(), czech->Size(), "missing", size);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found, "chyb\u00ed");
    // The singular alone is the key, although the message has a plural as well.
    found = messages::Lookup(czech->Image(), czech->Size(), "the row has %1 field; 3 are expected", size);
    ASSERT_NE(found, nullptr);
    // Five takes the third form in Czech, the one used for 0 and for 5 and above.
    const std::uint32_t form = messages::PluralForm(czech->Image(), czech->Size(), 5);
    // The %1 is still in the text: looking a message up does not fill in its values.
    EXPECT_STREQ(messages::Form(found, size, form),
                 "\u0159\u00e1dek m\u00e1 %1 polo\u017eek, o\u010dek\u00e1vaj\u00ed se 3");
}

TEST(Catalog, EveryTranslationKeepsTheValuesOfItsMessage) {
    const std::vector<Compiled> catalogs = CompiledCatalogs();
    if (catalogs.empty()) GTEST_SKIP() << "built without msgfmt: no catalogs to check";
    for (const Compiled& catalog : catalogs) {
        const unsigned char* image = catalog.Image();
        const std::uint32_t imageSize = catalog.Size();
        // Reads a word in little-endian order, independently of Lookup, so that the test can walk
        // through all originals itself.
        const auto word = [&](std::uint32_t at) {
            return std::uint32_t{image[at]} | std::uint32_t{image[at + 1]} << 8 | std::uint32_t{image[at + 2]} << 16 |
                   std::uint32_t{image[at + 3]} << 24;
        };
        // Also guards the offsets below, which word would misread in a catalog of the other byte
        // order; the assertion ends the test before they are used.
        ASSERT_EQ(word(0), 0x950412DEu) << "a catalog in this machine's byte order";
        // The number of entries and the offset of the originals' table, in the places where
        // MoImage writes them.
        const std::uint32_t messages = word(8), originals = word(12);
        for (std::uint32_t i = 0; i < messages; ++i) {
            const char* original = reinterpret_cast<const char*>(image + word(originals + 8 * i + 4));
            if (*original == '\0') continue;  // the header
            std::uint32_t size = 0;
            // The pointer ends at the first NUL, so a message with a plural is looked up by its
            // singular.
            const char* forms = messages::Lookup(image, imageSize, original, size);
            ASSERT_NE(forms, nullptr) << original;
            const std::uint32_t originalLength = word(originals + 8 * i);
            // The stored length covers the plural too, so the values wanted are those of both
            // halves together, and each translated form must have them all.
            const std::set<char> wanted = Values(std::string(original, originalLength));
            // Steps over each form and its NUL. For "den", "dny" and "dnů", 12 bytes in all, the
            // forms start at 0, 4 and 8, and the next step to 13 ends the loop.
            for (const char* form = forms; form < forms + size; form += std::string(form).size() + 1)
                EXPECT_EQ(Values(form), wanted) << catalog.language << ": " << original << " -> " << form;
        }
    }
}

}  // namespace
