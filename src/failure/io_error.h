// The one pending input/output error of the run, and its checks.
//
// A failed console or file operation stores its code here and carries on;
// the CheckIo after the statement turns a pending code into the error exit.
#pragma once

#include <cstdint>

#include "platform/portability.h"

// The program's own codes (the system's refusals keep their own numbers).
// 100: a record read came up short, or a field found the input ended.
constexpr std::int32_t CodeReadBeyondEnd = 100;
constexpr std::int32_t CodeShortWrite = 101;
constexpr std::int32_t CodeInputRefused = 104;
constexpr std::int32_t CodeOutputRefused = 105;
constexpr std::int32_t CodeInvalidNumber = 106;

// 0 when no error is pending; a later failure replaces an earlier one.
extern std::int32_t IoError;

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

// Takes the pending code (0 when none) and clears it.
std::int32_t TakeIoError();
