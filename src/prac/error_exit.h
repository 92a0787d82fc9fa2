// The error exit: the check after every statement, and the report on
// standard error with exit status 1.
#pragma once

#include <cstdint>

#include "portability/portability.h"
#include "prac/error_report.h"
#include "prac/io_error.h"

namespace prac {

// What the run hands over of standard output before a report (and the
// report's own failure, when that hand-over is refused, in IoError).
void SetOutputFlush(void (*flush)());

// Hands over what standard output holds, writes the report of `failure` on
// standard error and ends the process with status 1: nothing is thrown, and
// nothing unwinds.
PRAC_NORETURN void ErrorExit(const ErrorReport& failure);

// Takes the pending code and ends the run with its EInOutError. Never
// inlined: its return address, in the statement's own function, is the
// place the report shows. `site` is the line of the check: with it (and
// PRAC_NOMERGE) no compiler merges the calls of two checks into one place.
PRAC_NORETURN PRAC_NOINLINE PRAC_NOMERGE void RaiseIoError(int site);

// Ends the run with an EInOutError when a code is pending; the test is
// inline, as it runs after every statement.
inline void CheckIo(int site = PRAC_CALLER_LINE()) {
    if (IoError != 0) RaiseIoError(site);
}

// Floating-point faults, raised where the fault is detected; the report's
// place is the detecting call.
PRAC_NORETURN PRAC_NOINLINE void RaiseInvalidOp();
PRAC_NORETURN PRAC_NOINLINE void RaiseOverflow();

// The report's text, at most 1024 bytes; returns its length.
constexpr std::uint32_t MaxReportLength = 1024;
std::uint32_t FormatReport(const ErrorReport& failure, const char* moduleName, std::uintptr_t offset,
                           char (&report)[MaxReportLength + 1]);

}  // namespace prac
