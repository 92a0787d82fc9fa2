/*
 * Looks up the program's words through the platform's translation and puts values into them.
 * ChooseLanguage settles the catalog directory and hands it on with the built-in catalogs. Say and
 * SayCount translate first and fill second, so a translation may use %1 and %2 in another order.
 */
#include "pracdat/words.h"

#include <vector>

#include "platform/platform.h"
#include "pracdat/catalogs.h"

namespace pracdat {

namespace {

std::string Filled(const std::string& words, const std::vector<std::string>& values) {
    std::string said;
    for (std::size_t at = 0; at < words.size(); ++at) {
        const char next = at + 1 < words.size() ? words[at + 1] : '\0';
        // A % without a value of its number stays as it is, and %10 reads as %1 and a 0. Inserted
        // values are not scanned again, so a %1 inside one is kept.
        if (words[at] == '%' && next >= '1' && next <= '9' && static_cast<std::size_t>(next - '1') < values.size()) {
            said += values[static_cast<std::size_t>(next - '1')];
            ++at;
        } else {
            said += words[at];
        }
    }
    return said;
}

}  // namespace

void ChooseLanguage() {
    // The catalogs where PRACDAT_LOCALEDIR says (a build not yet installed),
    // else where they were installed beside the program, wherever its prefix
    // was moved, else where the build was told to install them.
    std::string directory(4096, '\0');
    const std::uint32_t length =
        platform::EnvironmentValue("PRACDAT_LOCALEDIR", directory.data(), static_cast<std::uint32_t>(directory.size()));
    // A length of 0, or one that does not fit the buffer, leaves the choice to the next directory.
    if (length > 0 && length < directory.size()) {
        directory.resize(length);
    } else if (platform::ExecutableDirectory(directory.data(), static_cast<std::uint32_t>(directory.size()))) {
        // The string is still 4096 characters long here; c_str() ends it at the first NUL, so the
        // rest joins the path itself.
        directory = directory.c_str() + std::string("/") + PRAC_LOCALEDIR_FROM_PROGRAM;
    } else {
        directory = PRAC_LOCALEDIR;
    }
    std::uint32_t count = 0;
    const platform::BuiltInCatalog* catalogs = BuiltInCatalogs(count);
    platform::ChooseLanguage("pracdat", directory.c_str(), catalogs, count);
}

std::string Say(const char* english, std::initializer_list<std::string> values) {
    return Filled(platform::Translate(english), values);
}

std::string SayCount(const char* singular, const char* plural, std::uint64_t n,
                     std::initializer_list<std::string> values) {
    // n takes %1, so the caller's first value is %2.
    std::vector<std::string> filled{std::to_string(n)};
    filled.insert(filled.end(), values);
    return Filled(platform::TranslatePlural(singular, plural, n), filled);
}

}  // namespace pracdat
