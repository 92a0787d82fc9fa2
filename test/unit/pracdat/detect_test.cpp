// Which character set a register's names are in: the Czech and Slovak
// letters of each reading decide between sets that all read the bytes, and
// a register is judged against the set it is taken for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pracdat/detect.h"
#include "support/fake_platform.h"

namespace {

using pracdat::Detection;
using pracdat::NamesVerdict;

// The same Czech and Slovak names in each set.
const std::vector<std::string> Cp852 = {"Dvo\xFD\xA0k",
                                        "\xE6\x9C"
                                        "astn\xA0",
                                        "\xA6ofie \xAC\xA0pov\xA0"};
// The literals are split after a byte such as \x9D because a hex escape takes in every hexadecimal
// digit that follows, and the a of astn is one.
const std::vector<std::string> Cp1250 = {"Dvo\xF8\xE1k",
                                         "\x8A\x9D"
                                         "astn\xE1",
                                         "\x8E"
                                         "ofie \xC8\xE1pov\xE1"};
// Only three letters set this list apart from the CP1250 one: Š, ť and Ž are A9, BB and AE here
// and 8A, 9D and 8E there, while ř, á and Č have the same bytes in both.
const std::vector<std::string> Iso = {"Dvo\xF8\xE1k",
                                      "\xA9\xBB"
                                      "astn\xE1",
                                      "\xAE"
                                      "ofie \xC8\xE1pov\xE1"};
const std::vector<std::string> Utf8 = {"Dvo\xC5\x99\xC3\xA1k",
                                       "\xC5\xA0\xC5\xA5"
                                       "astn\xC3\xA1"};

TEST(Detect, TellsTheSetsApartByTheirLetters) {
    const struct {
        const char* what;
        std::vector<std::string> names;
        Detection::Kind kind;
        std::string charset;
        bool sure;
    } cases[] = {
        {"no names", {}, Detection::Ascii, "", false},
        {"ASCII alone", {"Novak", "", "Eva 2"}, Detection::Ascii, "", false},
        {"UTF-8", Utf8, Detection::Likely, "UTF-8", true},
        {"typed at a Czech console", Cp852, Detection::Likely, "CP852", true},
        {"typed on Czech Windows", Cp1250, Detection::Likely, "CP1250", true},
        {"typed on a Czech Unix", Iso, Detection::Likely, "ISO-8859-2", true},
        {"Slovak at a console",
         {"\x95ubica \x9B"
          "a\xA7k\xA0"},
         Detection::Likely,
         "CP852",
         true},
        {"Slovak on Windows",
         {"\xBCubica \x8D"
          "a\x9Ek\xE1"},
         Detection::Likely,
         "CP1250",
         true},
        // CP1250 and ISO-8859-2 agree on these letters: the same text either way.
        {"letters two sets share", {"Ji\xF8\xED Nov\xE1k"}, Detection::Likely, "CP1250", true},
        {"one console letter", {"Nov\xA0k"}, Detection::Likely, "CP852", true},
        // A console reads a letter there too (ß): one Czech letter more is likely, not sure.
        {"one Windows letter", {"Nov\xE1k"}, Detection::Likely, "CP1250", false},
        // ISO-8859-2 reads "JiýĄ": a capital after a small letter, which no name has.
        {"a capital after a small letter counts against a set", {"Ji\xFD\xA1"}, Detection::Likely, "CP852", true},
        {"a German name reads as well in two sets", {"M\xFCller"}, Detection::Likely, "CP852", false},
        {"bytes that read as no names", {"\xFF\xFE\xB0\xB1"}, Detection::Unknown, "", false},
        {"the lowest byte beyond ASCII", {"\x80"}, Detection::Unknown, "", false},
    };
    for (const auto& c : cases) {
        fake::Reset();
        const Detection detection = pracdat::DetectCharset(c.names);
        EXPECT_EQ(detection.kind, c.kind) << c.what;
        EXPECT_EQ(detection.charset, c.charset) << c.what;
        EXPECT_EQ(detection.sure, c.sure) << c.what;
    }
}

TEST(Detect, JudgesNamesAgainstTheSetTheyAreTakenFor) {
    // In these cases Fine goes with no guess, NotText is for bytes the assumed set cannot decode,
    // with a guess where there is one, and ReadsWrong is for bytes that decode but into the wrong
    // letters: the UTF-8 ř, C5 99, reads as Ĺ™ in CP1250.
    const struct {
        const char* what;
        std::vector<std::string> names;
        // The set the names are taken for. Empty stands for the C locale, where no verdict is
        // given, and another spelling such as windows-1250 means the same set as CP1250.
        std::string assumed;
        NamesVerdict::Kind kind;
        std::string guess;
    } cases[] = {
        {"UTF-8 as UTF-8", Utf8, "UTF-8", NamesVerdict::Fine, ""},
        {"ASCII in any set", {"Novak"}, "CP852", NamesVerdict::Fine, ""},
        {"bytes in the C locale: nothing is said", Cp852, "", NamesVerdict::Fine, ""},
        {"CP852 as UTF-8", Cp852, "UTF-8", NamesVerdict::NotText, "CP852"},
        {"CP1250 as UTF-8", Cp1250, "UTF-8", NamesVerdict::NotText, "CP1250"},
        {"bytes that no set reads as names", {"\xFF\xFE"}, "UTF-8", NamesVerdict::NotText, ""},
        // Every CP852 byte is CP1250 text too: the letters tell.
        {"CP852 as CP1250", Cp852, "CP1250", NamesVerdict::ReadsWrong, "CP852"},
        {"CP1250 as CP852", Cp1250, "CP852", NamesVerdict::ReadsWrong, "CP1250"},
        {"UTF-8 as CP1250", Utf8, "CP1250", NamesVerdict::ReadsWrong, "UTF-8"},
        {"CP1250 as ISO-8859-2, the same letters", {"Ji\xF8\xED Nov\xE1k"}, "ISO-8859-2", NamesVerdict::Fine, ""},
        {"CP852 as CP852", Cp852, "CP852", NamesVerdict::Fine, ""},
        {"spelled otherwise", Cp1250, "windows-1250", NamesVerdict::Fine, ""},
        {"a guess that is not sure says nothing", {"M\xFCller"}, "CP1250", NamesVerdict::Fine, ""},
    };
    for (const auto& c : cases) {
        fake::Reset();
        // A better guess alone does not make a verdict. Ji\xF8\xED Nov\xE1k is detected as CP1250
        // in the test above but is Fine as ISO-8859-2, where F8, ED and E1 are the same letters;
        // M\xFCller is detected as CP852, not sure, and is Fine as CP1250.
        const NamesVerdict verdict = pracdat::JudgeNames(c.names, c.assumed);
        EXPECT_EQ(verdict.kind, c.kind) << c.what;
        EXPECT_EQ(verdict.guess, c.guess) << c.what;
    }
}

}  // namespace
