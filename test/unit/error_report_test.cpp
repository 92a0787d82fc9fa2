#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "prac/error_exit.h"
#include "prac/error_report.h"
#include "prac/output.h"
#include "prac/io_error.h"
#include "support/fake_platform.h"
#include "support/run_capture.h"

using namespace prac;

namespace {

std::string Report(const ErrorReport& failure, const char* module = "prac", std::uintptr_t offset = 0x2B1F) {
    char report[MaxReportLength + 1];
    return std::string(report, FormatReport(failure, module, offset, report));
}

std::string IoReport(std::int32_t code) { return Report(EInOutError(code, 0)); }

std::string IoReportSaying(const std::string& message) {
    return "Exception EInOutError in module prac at 00002B1F.\r\n" + message + ".\r\n";
}

// Users look a report up in the README's table: each message there is the
// program's for the code its row names, and each code it gives as an
// example of "I/O error N" is reported so.
TEST(ErrorReport, TheReadmesTableOfReportsIsWhatTheProgramSays) {
    std::ifstream readme(PRAC_README);
    ASSERT_TRUE(readme) << PRAC_README;
    std::size_t rows = 0, examples = 0;
    for (std::string line; std::getline(readme, line);) {
        // | `Message.` | code N: ...   or   | `I/O error N.` | any other code, for instance N (...), ...
        const std::size_t end = line.find(".` | ");
        if (line.rfind("| `", 0) != 0 || end == std::string::npos) continue;
        const std::string message = line.substr(3, end - 3), cause = line.substr(end + 5);
        if (cause.rfind("code ", 0) == 0) {
            EXPECT_EQ(IoReport(std::stoi(cause.substr(5))), IoReportSaying(message)) << line;
            ++rows;
        } else if (message == "I/O error N") {
            for (std::size_t at = cause.find(" ("); at != std::string::npos; at = cause.find(" (", at + 1)) {
                const std::size_t digits = cause.find_last_not_of("0123456789", at - 1) + 1;
                if (digits == at) continue;
                const std::string code = cause.substr(digits, at - digits);
                EXPECT_EQ(IoReport(std::stoi(code)), IoReportSaying("I/O error " + code)) << line;
                ++examples;
            }
        }
    }
    EXPECT_EQ(rows, 7u) << "the table's rows of named codes were not all found";
    EXPECT_GE(examples, 3u) << "the examples of other codes were not found";
}

TEST(ErrorReport, AnyOtherCodeIsShownAsASignedNumber) {
    for (const std::int32_t code : {0, 1, 33, 107, -1, -2147483647 - 1})
        EXPECT_EQ(IoReport(code), IoReportSaying("I/O error " + std::to_string(code))) << code;
}

TEST(ErrorReport, FloatingPointFaults) {
    EXPECT_EQ(Report(EInvalidOp(0), "prac", 0xA),
              "Exception EInvalidOp in module prac at 0000000A.\r\n"
              "Invalid floating point operation.\r\n");
    EXPECT_EQ(Report(EOverflow(0), "prac.exe", 0xFFFFFFFF),
              "Exception EOverflow in module prac.exe at FFFFFFFF.\r\n"
              "Floating point overflow.\r\n");
}

TEST(ErrorReport, AFullStopIsAddedOnlyWhenMissing) {
    EXPECT_EQ(Report(ErrorReport("Done.", 0)), "Exception Exception in module prac at 00002B1F.\r\nDone.\r\n");
    EXPECT_EQ(Report(ErrorReport("", 0)), "Exception Exception in module prac at 00002B1F.\r\n\r\n");
}

TEST(ErrorReport, IsCutAt1024Characters) {
    const std::string longModule(2000, 'm');
    EXPECT_EQ(Report(EOverflow(0), longModule.c_str()).size(), 1024u);
}

TEST(ErrorExit, ReportsTheLastCodeOnStandardErrorWithStatusOne) {
    fake::Reset();
    IoError = 106;
    EXPECT_EQ(RunPiece([] { CheckIo(); }), 1);
    EXPECT_EQ(fake::state.standardError.find("Exception EInOutError in module prac at "), 0u);
    EXPECT_NE(fake::state.standardError.find(".\r\nInvalid numeric input.\r\n\r\n"), std::string::npos);
    EXPECT_EQ(IoError, 0);
}

TEST(ErrorExit, ARefusedFinalHandOverIsReportedInstead) {
    fake::Reset();
    fake::state.failHandOver[0] = 112;
    WriteText("pending");
    IoError = 106;
    EXPECT_EQ(RunPiece([] { CheckIo(); }), 1);
    EXPECT_NE(fake::state.standardError.find("I/O error 112."), std::string::npos);
    EXPECT_EQ(fake::state.standardError.find("Invalid numeric input"), std::string::npos);
}

TEST(ErrorExit, CheckIoPassesWhenNothingIsPending) {
    fake::Reset();
    EXPECT_EQ(RunPiece([] { CheckIo(); }), std::nullopt);
    EXPECT_TRUE(fake::state.standardError.empty());
}

}  // namespace
