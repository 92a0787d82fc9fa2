// The calls that the Windows layer makes of the system, gathered in one
// table so that a test build can put a failing layer beneath it (the calls
// themselves are listed in windows_calls.inc). The program itself never
// changes the table.
//
// Made outside it: the calls that read the process's own state or convert
// text and touch nothing (GetStdHandle, GetACP, GetOEMCP, GetCPInfo,
// GetConsoleCP, GetConsoleOutputCP, GetConsoleMode, the code-page
// conversions, GetModuleFileNameW, GetModuleHandleW, GetFullPathNameW,
// GetTempPathW, GetEnvironmentVariableW, GetCommandLineW,
// GetUserDefaultUILanguage, LCIDToLocaleName, GetLocaleInfoEx,
// FormatMessageW, the heap, the security descriptor built in memory), and
// the error report's own write.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace platform {

// The table: an entry for each line of windows_calls.inc.
struct WindowsCalls {
#define PLATFORM_CALL(name, Result, parameters, ...) Result(*name) parameters;
#include "platform/windows_calls.inc"
#undef PLATFORM_CALL
};

extern WindowsCalls windowsCalls;

}  // namespace platform
