#include <gtest/gtest.h>

#include <string>

#include "prac/error_exit.h"
#include "prac/exceptions.h"
#include "prac/output.h"
#include "prac/io_error.h"
#include "support/fake_platform.h"
#include "support/run_capture.h"

namespace {

std::string Report(const Exception& exception, const char* module = "prac", std::uintptr_t offset = 0x2B1F) {
    char report[MaxReportLength + 1];
    return std::string(report, FormatReport(exception, module, offset, report));
}

TEST(ErrorReport, EveryMessageOfTheCodeTable) {
    const struct {
        std::int32_t code;
        const char* message;
    } cases[] = {
        {2, "File not found"},
        {3, "Invalid file name - prac.dat"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {101, "Disk full"},
        {106, "Invalid numeric input"},
        {32, "I/O error 32"},
        {104, "I/O error 104"},
        {105, "I/O error 105"},
        {112, "I/O error 112"},
        {232, "I/O error 232"},
        {-2147483647 - 1, "I/O error -2147483648"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Report(EInOutError(c.code, 0)),
                  std::string("Exception EInOutError in module prac at 00002B1F.\r\n") + c.message + ".\r\n")
            << c.code;
    }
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
    EXPECT_EQ(Report(Exception("Done.", 0)), "Exception Exception in module prac at 00002B1F.\r\nDone.\r\n");
    EXPECT_EQ(Report(Exception("", 0)), "Exception Exception in module prac at 00002B1F.\r\n\r\n");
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
