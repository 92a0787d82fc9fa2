// The text of exchange files in their own encodings: what a byte-order
// mark says, what --file-encoding or the locale says, and where a text
// stops being text. (The scripted platform knows UTF-8 and ISO-8859-1; the
// code pages of Windows are tried on the real programs.)
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pracdat/commands.h"
#include "pracdat/text.h"
#include "support/fake_platform.h"
#include "unit/pracdat/workers.h"

using namespace roster;

namespace {

using pracdat::Charsets;
using pracdat::Format;
using pracdat::Problem;

// ASCII and BMP text as UTF-16, after its byte-order mark.
std::string Utf16(const std::u16string& text, bool littleEndian) {
    // A pair of units in the literal, such as the surrogates of U+1F600, passes through unit by
    // unit, and so does a lone surrogate, which lets the refusal cases below build broken UTF-16.
    std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        // The braces make a string of exactly two characters, so a zero byte is kept: 'n' is 6E 00
        // in little-endian order and 00 6E in big-endian. Appending through a C string would stop
        // at the zero.
        bytes += littleEndian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

std::string Repeated(const std::string& line, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += line;
    return text;
}

// Each text is read with no format given, so commas, semicolons, tabs and JSON have to be
// recognised from the text itself. The expected names are in the register's encoding, which here
// follows the locale because the first member of Charsets is empty: the same accented E is
// expected as C3 89 under UTF-8 and as C9 under ISO-8859-1.
TEST(Text, InputsAreReadInTheirEncoding) {
    const struct {
        const char* what;
        std::string bytes;
        // Empty where the case names no encoding; the mark, the format or the locale then has to
        // settle it.
        const char* fileEncoding;
        const char* locale;  // the locale's character set; empty: the C locale
        std::vector<TWorker> workers;
    } cases[] = {
        {"UTF-16LE with its mark and tabs, as spreadsheets save Unicode text",
         Utf16(u"name\tage\tsalary\r\n\u017dofie\t30\t25000,5\r\n", true),
         "",
         "UTF-8",
         {Worker("\xC5\xBD"
                 "ofie",
                 30, 25000.5)}},
        {"UTF-16BE with its mark",
         Utf16(u"name,age,salary\n\u010cap,1,2\n", false),
         "",
         "UTF-8",
         {Worker("\xC4\x8C"
                 "ap",
                 1, 2)}},
        {"UTF-16 beyond its plane",
         Utf16(u"name,age,salary\n\U0001F600,1,2\n", true),
         "",
         "UTF-8",
         {Worker("\xF0\x9F\x98\x80", 1, 2)}},
        {"a UTF-8 mark wins over the encoding named",
         "\xEF\xBB\xBFname;age;salary\n\xC3\x89va;1;2,5\n",
         "ISO-8859-1",
         "UTF-8",
         {Worker("\xC3\x89va", 1, 2.5)}},
        {"--file-encoding names the text's set",
         "name,age,salary\n\xC9va,1,2\n",
         "ISO-8859-1",
         "UTF-8",
         {Worker("\xC3\x89va", 1, 2)}},
        {"the locale's set when none is named",
         "name,age,salary\n\xC9va,1,2\n",
         "",
         "ISO-8859-1",
         {Worker("\xC9va", 1, 2)}},
        {"the C locale takes bytes as they come", "name,age,salary\n\xC9va,1,2\n", "", "", {Worker("\xC9va", 1, 2)}},
        {"JSON in UTF-16",
         Utf16(u"[{\"name\": \"\u017d\", \"age\": 1, \"salary\": 2}]", true),
         "",
         "UTF-8",
         {Worker("\xC5\xBD", 1, 2)}},
        {"JSON is UTF-8 whatever the locale's set",
         "[{\"name\": \"\xC3\x89va\", \"age\": 1, \"salary\": 2}]",
         "",
         "ISO-8859-1",
         {Worker("\xC9va", 1, 2)}},
    };
    for (const auto& c : cases) {
        fake::Reset();
        // The locale has to be in place before ReadWorkers runs, since both the default encoding
        // of the text and the encoding of the names it stores depend on it.
        fake::state.localeCharset = c.locale;
        std::vector<TWorker> workers;
        std::vector<Problem> problems, warnings;
        const bool read = pracdat::ReadWorkers(c.bytes, "-", std::nullopt, Charsets{"", c.fileEncoding},
                                               pracdat::LongNames::Refused, workers, problems, warnings);
        // The first problem is quoted only if there is one: a reading that fails without any would
        // otherwise index an empty vector.
        EXPECT_TRUE(read) << c.what << ": " << (problems.empty() ? "" : problems[0].what);
        // Whole records are compared as raw bytes, so what lies past a name's length and in the
        // gaps between fields must be zero too, as Worker leaves it.
        EXPECT_EQ(Bytes(workers), Bytes(c.workers)) << c.what;
    }
}

// Expected problems have the form that Seen gives them, "LINE field: what"; these have no field,
// hence "3 : not UTF-8 text". No case sets a locale, so those without an encoding rest on the
// scripted platform's default, which their messages show to be UTF-8.
TEST(Text, TextThatIsNotTextInItsEncodingIsRefusedWithItsLine) {
    const struct {
        const char* what;
        std::string bytes;
        const char* fileEncoding;
        std::vector<std::string> problems;
    } cases[] = {
        {"a byte that is no UTF-8, on line 3",
         "name,age,salary\nEva,1,2\nJi\xF8\xED,1,2\n",
         "",
         {"3 : not UTF-8 text (CP1250? try --file-encoding=CP1250)"}},
        {"bytes that read as no Czech letters in any set",
         "name,age,salary\nEva,1,2\n\xFF\xFF,1,2\n",
         "",
         {"3 : not UTF-8 text"}},
        {"a UTF-8 mark before bytes that are no UTF-8",
         "\xEF\xBB\xBFname,age,salary\n\xFF,1,2\n",
         "ISO-8859-1",
         {"2 : not UTF-8 text"}},
        // Lines go to the system many at a time: the line is still the one that fails.
        {"a byte that is no CP1250, after many short lines",
         "name,age,salary\n" + Repeated("Eva,1,2\n", 20000) + "Eva,1,2\n\x81,1,2\n",
         "CP1250",
         {"20003 : not CP1250 text"}},
        {"a byte that is no CP1250, after a line longer than the lines taken at a time",
         "name,age,salary\n" + std::string(70000, 'x') + ",1,2\nEva,1,2\n\x81,1,2\n",
         "CP1250",
         {"4 : not CP1250 text"}},
        {"a byte that is no CP1250, far into a line longer than the lines taken at a time",
         "name,age,salary\n" + std::string(70000, 'x') + "\x81" + std::string(70000, 'x') + ",1,2\nEva,1,2\n",
         "CP1250",
         {"2 : not CP1250 text"}},
        {"a character of two bytes where a long line of a multi-byte set would be cut",
         "name,age,salary\n" + std::string(65535, 'x') + "\xC3\xA9" + std::string(10000, 'x') + ",1,2\n\xFF,1,2\n",
         "UTF-8",
         {"3 : not UTF-8 text"}},
        {"UTF-16 of an odd length",
         Utf16(u"name,age,salary\n", true) + "x",
         "",
         {"1 : not UTF-16 text, though it begins with UTF-16's byte-order mark"}},
        {"a lone low surrogate on line 2",
         Utf16(u"name,age,salary\n\xDC00,1,2\n", true),
         "",
         {"2 : not UTF-16 text, though it begins with UTF-16's byte-order mark"}},
        {"a high surrogate at the end",
         Utf16(u"name,age,salary\n\xD800", true),
         "",
         {"2 : not UTF-16 text, though it begins with UTF-16's byte-order mark"}},
    };
    for (const auto& c : cases) {
        fake::Reset();
        std::vector<TWorker> workers;
        std::vector<Problem> problems, warnings;
        EXPECT_FALSE(pracdat::ReadWorkers(c.bytes, "-", std::nullopt, Charsets{"", c.fileEncoding},
                                          pracdat::LongNames::Refused, workers, problems, warnings))
            << c.what;
        // Comparing the whole list also requires that the bad text gives one problem and no
        // further ones from the lines around it.
        EXPECT_EQ(Seen(problems), c.problems) << c.what;
    }
}

// Each export is compared byte for byte and then read back, so the writer and the reader are held
// to the same choice of encoding. CSV lines end in CR LF and JSON lines in LF alone.
TEST(Text, ExportsAreWrittenInTheEncodingAsked) {
    pracdat::Register content;
    // The name is stored as the bytes C3 89 76 61. Under the UTF-8 locale they are three
    // characters, under ISO-8859-1 four, and that is why the last case exports other bytes from
    // the same record.
    content.records = {Worker("\xC3\x89va", 30, 100.5)};
    const struct {
        const char* what;
        const char* fileEncoding;
        bool bom;
        Format format;
        std::string text;
        // Cases that leave this out run under UTF-8; only the last one sets another locale. It has
        // to stay the last member, because the cases fill the members in order.
        const char* locale = "UTF-8";
    } cases[] = {
        {"the locale's UTF-8", "", false, Format::Csv, "name,age,salary\r\n\xC3\x89va,30,100.5\r\n"},
        {"with the mark that spreadsheets need", "", true, Format::Csv,
         "\xEF\xBB\xBFname,age,salary\r\n\xC3\x89va,30,100.5\r\n"},
        {"in the encoding named", "ISO-8859-1", false, Format::Csv, "name,age,salary\r\n\xC9va,30,100.5\r\n"},
        {"JSON too", "ISO-8859-1", false, Format::Json,
         "[\n  {\"name\": \"\xC9va\", \"age\": 30, \"salary\": 100.5}\n]\n"},
        // The register's bytes read as Latin-1: A with tilde, then U+0089.
        {"JSON UTF-8 when the locale's set is another", "", false, Format::Json,
         "[\n  {\"name\": \"\xC3\x83\xC2\x89va\", \"age\": 30, \"salary\": 100.5}\n]\n", "ISO-8859-1"},
    };
    for (const auto& c : cases) {
        fake::Reset();
        fake::state.localeCharset = c.locale;
        std::string text;
        std::vector<Problem> problems;
        // A failed export ends the test here, since there would be no text to compare or to read
        // back.
        ASSERT_TRUE(pracdat::ExportText(content, c.format, ',', Charsets{"", c.fileEncoding}, c.bom, text, problems))
            << c.what;
        EXPECT_EQ(text, c.text) << c.what;
        // And back, by the mark or the name of the encoding.
        std::vector<TWorker> workers;
        std::vector<Problem> warnings;
        // The same format and encoding are passed as for the export. With a mark written and no
        // encoding named, the mark must be taken as such and not as part of the first heading.
        ASSERT_TRUE(pracdat::ReadWorkers(text, "-", c.format, Charsets{"", c.fileEncoding}, pracdat::LongNames::Refused,
                                         workers, problems, warnings))
            << c.what;
        // The round trip must restore the register's own bytes. In the last case C3 89 goes out as
        // C3 83 C2 89 and has to come back as C3 89.
        EXPECT_EQ(Bytes(workers), Bytes(content.records)) << c.what;
    }
}

TEST(Text, AnExportOfNamesTheEncodingLacksNamesTheirRecords) {
    fake::Reset();
    pracdat::Register content;
    content.records = {Worker("Eva", 1, 1),
                       Worker("\xC5\xBD"
                              "ofie",
                              2, 2),
                       Worker("\xC3\x89va", 3, 3)};
    for (const Format format : {Format::Csv, Format::Json}) {
        std::string text;
        std::vector<Problem> problems;
        EXPECT_FALSE(pracdat::ExportText(content, format, ',', Charsets{"", "ISO-8859-1"}, false, text, problems));
        EXPECT_EQ(Seen(problems), std::vector<std::string>{"2 name: has characters that ISO-8859-1 lacks"});
    }
}

// Where nothing names the text's encoding and the default is a set of one
// byte a character (an ANSI code page, a single-byte locale), bytes that
// are valid UTF-8 beyond ASCII are UTF-8: no Czech text in such a set is.
// A line says so; everything else keeps the default.
TEST(Text, Utf8WithoutItsMarkIsKnownWhereTheDefaultIsSingleByte) {
    // The literal is broken before "astn" because a hex escape takes in every hex digit that
    // follows, and the 'a' would become part of \xA5. The semicolons leave the comma free to be
    // the decimal sign in 1234567,25.
    const std::string novak =
        "name;age;salary\r\nNov\xC3\xA1k;50;1234567,25\r\n\xC5\xA0\xC5\xA5"
        "astn\xC3\xA1;41;18500\r\n";
    const std::string note =
        "1 : read as UTF-8, not %1: its bytes are UTF-8 text, which %1 text hardly ever is "
        "(--file-encoding=%1 reads it as %1)";
    // Fills in the set's name at each %1 of the note, working on a copy so that the template
    // serves the next case. The search restarts from the beginning each time, which ends only
    // because no set's name contains %1 itself.
    const auto noteFor = [&](const std::string& set) {
        std::string words = note;
        for (std::size_t at = words.find("%1"); at != std::string::npos; at = words.find("%1"))
            words.replace(at, 2, set);
        return std::vector<std::string>{words};
    };
    // Expected names are in the locale's set, as the register stores them: S and t with caron are
    // A9 BB in ISO-8859-2 but 8A 9D in CP1250. In the long case the header takes 17 bytes,
    // "Eva;1;1." 8, the zeros 4068 and the line end 2, together 4095; C3 is thus the last of the
    // first 4096 bytes and A1 the first of the next piece. Changing any of these lengths moves the
    // letter off the boundary.
    const struct {
        const char* what;
        std::string bytes;
        const char* fileEncoding;
        const char* locale;
        std::vector<TWorker> workers;
        std::vector<std::string> warnings;
    } cases[] = {
        {"in a Czech single-byte locale",
         novak,
         "",
         "ISO-8859-2",
         {Worker("Nov\xE1k", 50, 1234567.25), Worker("\xA9\xBB"
                                                     "astn\xE1",
                                                     41, 18500)},
         noteFor("ISO-8859-2")},
        {"in Windows' Czech ANSI code page",
         novak,
         "",
         "CP1250",
         {Worker("Nov\xE1k", 50, 1234567.25), Worker("\x8A\x9D"
                                                     "astn\xE1",
                                                     41, 18500)},
         noteFor("CP1250")},
        {"its own set's text stays its own",
         "name;age;salary\r\nNov\xE1k;50;1\r\n",
         "",
         "CP1250",
         {Worker("Nov\xE1k", 50, 1)},
         {}},
        {"ASCII says nothing", "name;age;salary\r\nNovak;50;1\r\n", "", "CP1250", {Worker("Novak", 50, 1)}, {}},
        {"--file-encoding still decides",
         "name;age;salary\r\nNov\xC3\xA1k;50;1\r\n",
         "ISO-8859-2",
         "ISO-8859-2",
         {Worker("Nov\xC3\xA1k", 50, 1)},
         {}},
        {"a UTF-8 locale reads UTF-8 without a word",
         novak,
         "",
         "UTF-8",
         {Worker("Nov\xC3\xA1k", 50, 1234567.25), Worker("\xC5\xA0\xC5\xA5"
                                                         "astn\xC3\xA1",
                                                         41, 18500)},
         {}},
        {"the C locale passes bytes",
         "name;age;salary\r\nNov\xC3\xA1k;50;1\r\n",
         "",
         "",
         {Worker("Nov\xC3\xA1k", 50, 1)},
         {}},
        // Two bytes make one character in a multi-byte set: its own reading stands.
        // A letter across the end of the first 4096 bytes, where the check goes piece by piece.
        {"a long text, a letter across its pieces",
         "name;age;salary\r\nEva;1;1." + std::string(4068, '0') + "\r\n\xC3\xA1;1;1\r\n",
         "",
         "ISO-8859-1",
         {Worker("Eva", 1, 1), Worker("\xE1", 1, 1)},
         noteFor("ISO-8859-1")},
        {"a multi-byte locale keeps its own reading",
         "name;age;salary\r\nNov\xC3\xA1k;50;1\r\n",
         "",
         "GB18030",
         {Worker("Nov\xC3\xA1k", 50, 1)},
         {}},
    };
    for (const auto& c : cases) {
        fake::Reset();
        fake::state.localeCharset = c.locale;
        std::vector<TWorker> workers;
        std::vector<Problem> problems, warnings;
        // The guess is a warning and not a problem, so the reading has to succeed in every case,
        // with or without the note.
        EXPECT_TRUE(pracdat::ReadWorkers(c.bytes, "-", std::nullopt, Charsets{"", c.fileEncoding},
                                         pracdat::LongNames::Refused, workers, problems, warnings))
            << c.what << ": " << (problems.empty() ? "" : problems[0].what);
        EXPECT_EQ(Bytes(workers), Bytes(c.workers)) << c.what;
        // An empty expected list matters as much as a filled one: it requires that nothing is said
        // where the text keeps the encoding it would have had anyway.
        EXPECT_EQ(Seen(warnings), c.warnings) << c.what;
    }
}

// The reading of unmarked UTF-8 tested above turns on this distinction. The sets that answer false
// here include GB18030, the multi-byte locale that keeps its own reading in that test.
TEST(Text, SetsOfOneByteACharacterAreToldFromMultiByteOnes) {
    const struct {
        const char* charset;
        bool singleByte;
    } cases[] = {
        {"ISO-8859-2", true}, {"CP1250", true}, {"CP852", true},      {"KOI8-R", true},
        {"ISO-8859-1", true}, {"UTF-8", false}, {"SHIFT_JIS", false}, {"GB18030", false},
        {"EUC-JP", false},    {"BIG5", false},  {"EUC-KR", false},
    };
    for (const auto& c : cases) {
        fake::Reset();
        EXPECT_EQ(pracdat::SingleByte(c.charset), c.singleByte) << c.charset;
    }
}

// A character the register's set lacks is named with its number and the set
// the text was read in: a text read in the wrong set shows what nobody typed.
TEST(Text, ACharacterTheRegisterLacksIsNamedWithTheSetTheTextWasReadIn) {
    // In the first case the UTF-8 bytes C5 99 are taken as two CP1250 characters, L with acute and
    // the trade mark sign. CP852 has the first of them, so the problem names the second, U+2122.
    // The character is quoted in UTF-8 whatever the two sets are.
    const struct {
        const char* what;
        std::string bytes;
        // Goes into the first member of Charsets, which the tests above leave empty; here it fixes
        // the register's set apart from the locale.
        const char* registerSet;
        const char* fileEncoding;
        // The place depends on the format: CSV gives the line and the column's name, JSON the line
        // and a path such as [0].name. The JSON case writes the euro sign as an escape, so the
        // check must come after escapes are decoded.
        std::string problem;
    } cases[] = {
        {"an r with caron read from UTF-8 as CP1250, into CP852",
         "name,age,salary\n\xC5\x99"
         "ada,1,2\n",
         "CP852", "CP1250",
         "2 name: has a character that CP852 lacks: '\xE2\x84\xA2' (U+2122), in the text read as CP1250"},
        {"a euro sign in UTF-8, into ISO-8859-2", "name,age,salary\nEva \xE2\x82\xAC,1,2\n", "ISO-8859-2", "",
         "2 name: has a character that ISO-8859-2 lacks: '\xE2\x82\xAC' (U+20AC), in the text read as UTF-8"},
        {"a narrow no-break space, which shows as nothing", "name,age,salary\nEva\xE2\x80\xAFN,1,2\n", "CP1250", "",
         "2 name: has a character that CP1250 lacks: '\xE2\x80\xAF' (U+202F), in the text read as UTF-8"},
        {"JSON", "[{\"name\": \"\\u20ac\", \"age\": 1, \"salary\": 2}]", "CP852", "",
         "1 [0].name: has a character that CP852 lacks: '\xE2\x82\xAC' (U+20AC), in the text read as UTF-8"},
    };
    for (const auto& c : cases) {
        fake::Reset();
        std::vector<TWorker> workers;
        std::vector<Problem> problems, warnings;
        EXPECT_FALSE(pracdat::ReadWorkers(c.bytes, "-", std::nullopt, Charsets{c.registerSet, c.fileEncoding},
                                          pracdat::LongNames::Refused, workers, problems, warnings))
            << c.what;
        EXPECT_EQ(Seen(problems), std::vector<std::string>{c.problem}) << c.what;
    }
}

// A register given where text was expected is named as one, in any locale.
TEST(Text, ARegisterGivenForTextIsNamedAsOne) {
    const std::string registerBytes = Bytes({Worker("Novak", 35, 25000.5), Worker("Eva", 41, 18000)});
    // Under ISO-8859-1 and the C locale a failed decoding cannot be counted on to give the
    // register away, so it has to be recognised by its records: two workers of 40 bytes each, 80
    // in all.
    for (const char* locale : {"", "UTF-8", "ISO-8859-1"}) {
        fake::Reset();
        fake::state.localeCharset = locale;
        // Once with the format left open and once with JSON demanded: naming a format must not
        // turn the message into a complaint about JSON syntax.
        for (const auto& format : {std::optional<Format>{}, std::optional<Format>{Format::Json}}) {
            std::vector<TWorker> workers;
            std::vector<Problem> problems, warnings;
            EXPECT_FALSE(pracdat::ReadWorkers(registerBytes, "prac.dat", format, Charsets{},
                                              pracdat::LongNames::Refused, workers, problems, warnings));
            EXPECT_EQ(Seen(problems), std::vector<std::string>{"1 : a register of prac (records of 40 bytes), not "
                                                               "CSV or JSON text; 'pracdat export' writes its "
                                                               "workers as text"})
                << locale;
        }
    }
}

}  // namespace
