// The error exit: the report on standard error and exit status 1.
#pragma once

#include <cstdint>

#include "failure/exceptions.h"
#include "platform/portability.h"

// Nothing catches an exception in this program, so raising one ends the run.
PRAC_NORETURN void RaiseException(const Exception& exception);

// Floating-point faults, raised where the fault is detected; the report's
// place is the detecting call.
PRAC_NORETURN PRAC_NOINLINE void RaiseInvalidOp();
PRAC_NORETURN PRAC_NOINLINE void RaiseOverflow();

// The report's text, at most 1024 bytes; returns its length.
constexpr std::uint32_t MaxReportLength = 1024;
std::uint32_t FormatReport(const Exception& exception, const char* moduleName,
                           std::uintptr_t offset, char (&report)[MaxReportLength + 1]);
