/*
 * Checks the wording of error reports, and what reaches standard error when a pending I/O error
 * ends the process. The wording tests format a report in memory through Report and compare it
 * whole with the expected text. ReportsOfTheManual reads the lists of the English and Czech manual
 * pages through EntriesOf and compares page and program in both directions. The exit tests set
 * IoError and run CheckIo under RunPiece, which turns the end of the process into a status; they
 * begin with fake::Reset because the scripted platform's state is global.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "prac/error_exit.h"
#include "prac/error_report.h"
#include "prac/output.h"
#include "prac/io_error.h"
#include "support/fake_platform.h"
#include "support/run_capture.h"

using namespace prac;

namespace {

// The string is built from the length FormatReport returns, not from a terminator. The default
// module and offset appear as "prac at 00002B1F" in the expected texts below, so they have to
// change together.
std::string Report(const ErrorReport& failure, const char* module = "prac", std::uintptr_t offset = 0x2B1F) {
    char report[MaxReportLength + 1];
    return std::string(report, FormatReport(failure, module, offset, report));
}

std::string IoReport(std::int32_t code) { return Report(EInOutError(code, 0)); }

// Adds the closing full stop itself, so the message is passed without one.
std::string IoReportSaying(const std::string& message) {
    return "Exception EInOutError in module prac at 00002B1F.\r\n" + message + ".\r\n";
}

// One entry of a manual page's list: its tag and the text under it.
struct Entry {
    std::string tag, body;
};

// A line of the page as a reader sees it, near enough for a list's
// entries: a font macro's words joined as the macro joins them (with
// blanks for .B and .I, without for the alternating .BI, .RB...), and the
// escapes the messages use.
std::string Plain(const std::string& line) {
    std::string text = line;
    if (!text.empty() && text[0] == '.') {
        const std::size_t space = text.find(' ');
        // The blank's index tells the macros apart: 2 after a one-letter name (".B x"), 3 after a
        // two-letter one (".BR x y").
        const bool alternating = space == 3;
        std::string words;
        bool quoted = false, inWord = false;
        // Starts at the blank after the macro's name. Without arguments the loop does not run and
        // the line becomes empty. Blanks inside quotes are text: .BI "I/O error " N gives "I/O
        // error N".
        for (std::size_t at = space == std::string::npos ? text.size() : space; at < text.size(); ++at) {
            const char c = text[at];
            if (c == '"') {
                quoted = !quoted;
                inWord = true;
            } else if (c == ' ' && !quoted) {
                inWord = false;
            } else {
                if (!inWord && !words.empty() && !alternating) words += ' ';
                inWord = true;
                words += c;
            }
        }
        text = words;
    }
    std::string plain;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\' || at + 1 == text.size()) {
            plain += text[at];
        } else if (text[at + 1] == '-') {
            plain += '-', ++at;
        } else if (text[at + 1] == '&') {
            ++at;
        } else if (text[at + 1] == 'f' && at + 2 < text.size()) {
            // Skips the "f" and the font's letter; the loop's own step then passes the letter, so
            // "\fBx" leaves "x".
            at += 2;
        } else {
            // For an escape not handled above only the backslash is kept here; the next round
            // takes the character after it as plain text.
            plain += text[at];
        }
    }
    return plain;
}

// The entries of a section's lists (.TP, the tag, the text under it).
std::vector<Entry> EntriesOf(const std::string& path, const std::string& section) {
    std::ifstream page(path);
    EXPECT_TRUE(page) << path;
    std::vector<Entry> entries;
    bool inSection = false, inEntry = false, tagNext = false;
    for (std::string line; std::getline(page, line);) {
        if (line.rfind(".SH ", 0) == 0) {
            // The heading has to match the whole line, so the section is passed exactly as the
            // page writes it.
            inSection = line == ".SH " + section;
            inEntry = false;
        } else if (!inSection) {
        } else if (line == ".TP") {
            entries.emplace_back();
            // The line after .TP is the tag, and tagNext is tested before inEntry below so that it
            // does not land in the body.
            inEntry = tagNext = true;
        } else if (line == ".PP" || line == ".RS" || line == ".IP") {
            // Text after one of these belongs to no entry until the next .TP.
            inEntry = false;
        } else if (tagNext) {
            entries.back().tag = Plain(line);
            tagNext = false;
        } else if (inEntry) {
            const std::string text = Plain(line);
            // Source lines are joined by one blank; a line that Plain empties is left out, so it
            // adds no second blank.
            if (!text.empty()) entries.back().body += (entries.back().body.empty() ? "" : " ") + text;
        }
    }
    return entries;
}

// The codes that have words of their own rather than "I/O error N".
std::set<std::int32_t> NamedCodes() {
    // Found by asking the program rather than from a table: a code is named when its report
    // differs from the general wording. A page that lists a code outside this range fails the
    // comparison of the two sets.
    std::set<std::int32_t> named;
    for (std::int32_t code = -1000; code <= 20000; ++code)
        if (IoReport(code) != IoReportSaying("I/O error " + std::to_string(code))) named.insert(code);
    return named;
}

struct ManualPage {
    const char* path;  // under doc/
    const char* section;
    const char* code;  // how an entry names its code: "Code 2."
    // GoogleTest calls this to show the parameter, so a failure names the page.
    friend void PrintTo(const ManualPage& page, std::ostream* out) { *out << page.path; }
};

class ReportsOfTheManual : public ::testing::TestWithParam<ManualPage> {};

// Users look a report up in the manual: each message it lists is the
// program's for the code its entry names or for the class it shows, each
// code given as an example of "I/O error N" is reported so, and every code
// with words of its own has its entry.
TEST_P(ReportsOfTheManual, AreWhatTheProgramSays) {
    const ManualPage page = GetParam();
    const std::vector<Entry> entries = EntriesOf(std::string(PRAC_DOC_DIR) + "/" + page.path, page.section);
    const std::string codeWord = std::string(page.code) + " ";
    std::set<std::int32_t> listed;
    std::size_t examples = 0;
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.tag + " | " + entry.body);
        // Fatal, unlike the checks below: the next line cuts off the last character and needs a
        // tag that has one.
        ASSERT_FALSE(entry.tag.empty() || entry.tag.back() != '.') << "a message ends in a full stop";
        const std::string message = entry.tag.substr(0, entry.tag.size() - 1);
        if (entry.body.rfind(codeWord, 0) == 0) {
            // stoi stops at the full stop, so "Code 2." gives 2.
            const std::int32_t code = std::stoi(entry.body.substr(codeWord.size()));
            EXPECT_EQ(IoReport(code), IoReportSaying(message));
            EXPECT_TRUE(listed.insert(code).second) << "code " << code << " listed twice";
        } else if (message == "I/O error N") {
            // Each run of digits in this entry's text is taken for an example code, so the page
            // can mention no other number there. A run that ends the text makes end npos, and the
            // next search then finds nothing.
            for (std::size_t at = entry.body.find_first_of("0123456789"); at != std::string::npos;
                 at = entry.body.find_first_of("0123456789", at)) {
                const std::size_t end = entry.body.find_first_not_of("0123456789", at);
                const std::string code = entry.body.substr(at, end - at);
                EXPECT_EQ(IoReport(std::stoi(code)), IoReportSaying("I/O error " + code));
                ++examples;
                at = end;
            }
        } else if (entry.body.rfind("(EOverflow)", 0) == 0) {
            // The tag is compared with its own full stop here, since the class's message is
            // expected to end exactly as the page prints it.
            EXPECT_EQ(Report(EOverflow(0)), "Exception EOverflow in module prac at 00002B1F.\r\n" + entry.tag + "\r\n");
        } else if (entry.body.rfind("(EInvalidOp)", 0) == 0) {
            EXPECT_EQ(Report(EInvalidOp(0)),
                      "Exception EInvalidOp in module prac at 00002B1F.\r\n" + entry.tag + "\r\n");
        } else {
            ADD_FAILURE() << "an entry that names neither a code nor a class";
        }
    }
    // Equality checks both directions: a named code without an entry fails, and so does an entry
    // for a code without words of its own.
    EXPECT_EQ(listed, NamedCodes()) << "the codes with words of their own, and those the page lists";
    EXPECT_GT(examples, 0u) << "no example of another code";
}

// The Czech code word is split into two literals because a hex escape takes in every hex digit
// that follows: unsplit, the "d" would become part of \xb3.
INSTANTIATE_TEST_SUITE_P(Pages, ReportsOfTheManual,
                         ::testing::Values(ManualPage{"prac.1.in", "DIAGNOSTICS", "Code"},
                                           ManualPage{"cs/prac.1.in", "DIAGNOSTIKA",
                                                      "K\xc3\xb3"
                                                      "d"}),
                         [](const ::testing::TestParamInfo<ManualPage>& param) {
                             // Only the Czech path begins with "c" (its directory); GoogleTest
                             // needs a distinct name for each parameter.
                             return param.param.path[0] == 'c' ? std::string("Czech") : std::string("English");
                         });

TEST(ErrorReport, AnyOtherCodeIsShownAsASignedNumber) {
    // The smallest 32-bit value is written as a subtraction because 2147483648 does not fit an int
    // before the minus applies.
    for (const std::int32_t code : {0, 1, 33, 107, -1, -2147483647 - 1})
        EXPECT_EQ(IoReport(code), IoReportSaying("I/O error " + std::to_string(code))) << code;
}

TEST(ErrorReport, FloatingPointFaults) {
    // The offset is padded to eight upper-case hex digits; 0xFFFFFFFF below fills all of them.
    EXPECT_EQ(Report(EInvalidOp(0), "prac", 0xA),
              "Exception EInvalidOp in module prac at 0000000A.\r\n"
              "Invalid floating point operation.\r\n");
    EXPECT_EQ(Report(EOverflow(0), "prac.exe", 0xFFFFFFFF),
              "Exception EOverflow in module prac.exe at FFFFFFFF.\r\n"
              "Floating point overflow.\r\n");
}

TEST(ErrorReport, AFullStopIsAddedOnlyWhenMissing) {
    EXPECT_EQ(Report(ErrorReport("Done.", 0)), "Exception Exception in module prac at 00002B1F.\r\nDone.\r\n");
    // An empty message stays empty: no full stop is added, and only its line end follows.
    EXPECT_EQ(Report(ErrorReport("", 0)), "Exception Exception in module prac at 00002B1F.\r\n\r\n");
}

TEST(ErrorReport, IsCutAt1024Characters) {
    // The module name alone is longer than the limit, so the cut falls inside the first line.
    const std::string longModule(2000, 'm');
    EXPECT_EQ(Report(EOverflow(0), longModule.c_str()).size(), 1024u);
}

TEST(ErrorExit, ReportsTheLastCodeOnStandardErrorWithStatusOne) {
    fake::Reset();
    IoError = 106;
    EXPECT_EQ(RunPiece([] { CheckIo(); }), 1);
    // The offset after "at" is left unchecked here, as it comes from the running program and not
    // from the test.
    EXPECT_EQ(fake::state.standardError.find("Exception EInOutError in module prac at "), 0u);
    // On standard error the report is followed by an empty line, which FormatReport's own text
    // does not have.
    EXPECT_NE(fake::state.standardError.find(".\r\nInvalid numeric input.\r\n\r\n"), std::string::npos);
    EXPECT_EQ(IoError, 0);
}

TEST(ErrorExit, ARefusedFinalHandOverIsReportedInstead) {
    fake::Reset();
    // Set after Reset, so that the refusal is in place when the pending text is handed over at the
    // end. Code 112 then takes the place of 106 in the report.
    fake::state.failHandOver[0] = 112;
    WriteText("pending");
    IoError = 106;
    EXPECT_EQ(RunPiece([] { CheckIo(); }), 1);
    EXPECT_NE(fake::state.standardError.find("I/O error 112."), std::string::npos);
    EXPECT_EQ(fake::state.standardError.find("Invalid numeric input"), std::string::npos);
}

TEST(ErrorExit, CheckIoPassesWhenNothingIsPending) {
    fake::Reset();
    // An empty result means that CheckIo returned; an exit, even with status 0, would give a
    // value.
    EXPECT_EQ(RunPiece([] { CheckIo(); }), std::nullopt);
    EXPECT_TRUE(fake::state.standardError.empty());
}

}  // namespace
