// Checks shared by the end-to-end tables.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "e2e/harness.h"

namespace e2e {

// The three-line error report, in its exact form.
inline ::testing::AssertionResult IsReport(const std::string& error, const std::string& className,
                                           const std::string& message, const std::string& module = ModuleName()) {
    const std::regex form("Exception " + className + " in module " + module + " at [0-9A-F]{8}\\.\r\n" + message +
                          "\r\n\r\n");
    if (std::regex_match(error, form)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "standard error was: " << ::testing::PrintToString(error);
}

// The system's own words for a file that is not there, as pracdat passes
// them on (Windows' as Wine gives them).
inline std::string NoSuchFile() { return OnWindows() ? "File not found" : "No such file or directory"; }
inline std::string AccessDenied() { return OnWindows() ? "Access is denied" : "Permission denied"; }

// A plain file name as pracdat puts it in a command for the user's shell.
inline std::string ShellWord(const std::string& word) { return OnWindows() ? "\"" + word + "\"" : "'" + word + "'"; }

// The place of the report, as a number.
inline unsigned long Place(const std::string& error) {
    const std::size_t at = error.find(" at ");
    return at == std::string::npos ? 0 : std::stoul(error.substr(at + 4, 8), nullptr, 16);
}

}  // namespace e2e
