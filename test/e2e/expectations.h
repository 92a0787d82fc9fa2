// Checks shared by the end-to-end tables.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <utility>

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

// What "prac.dat" must hold after a run: what it held before, nothing, or
// these bytes. A table's column takes a register's bytes or std::nullopt
// (none) as they are.
struct After {
    enum Kind { Unchanged, Absent, Bytes } kind = Unchanged;
    std::string bytes;

    After() = default;
    After(std::nullopt_t) : kind(Absent) {}
    After(std::string held) : kind(Bytes), bytes(std::move(held)) {}
    After(const std::optional<std::string>& held) : kind(held ? Bytes : Absent), bytes(held.value_or("")) {}
};
inline const After Unchanged{};
inline const After Absent{std::nullopt};
inline After Holds(std::string bytes) { return After(std::move(bytes)); }

// Whether the register after the run is as `after` says, `before` being
// what it held before.
inline ::testing::AssertionResult Leaves(const std::optional<std::string>& left,
                                         const std::optional<std::string>& before, const After& after) {
    const std::optional<std::string> expected = after.kind == After::Unchanged ? before
                                                : after.kind == After::Absent  ? std::nullopt
                                                                               : std::optional(after.bytes);
    if (left == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "prac.dat holds " << ::testing::PrintToString(left) << ", not "
                                         << ::testing::PrintToString(expected);
}

// What a stream must show: all of it, or a piece of it (Piece).
struct Text {
    std::string bytes;
    bool piece = false;

    Text(std::string whole = "") : bytes(std::move(whole)) {}
    Text(const char* whole) : bytes(whole) {}
};
inline Text Piece(std::string bytes) {
    Text text(std::move(bytes));
    text.piece = true;
    return text;
}

inline ::testing::AssertionResult Shows(const std::string& stream, const Text& text) {
    if (text.piece ? stream.find(text.bytes) != std::string::npos : stream == text.bytes)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << ::testing::PrintToString(stream)
                                         << (text.piece ? " does not hold " : " is not ")
                                         << ::testing::PrintToString(text.bytes);
}

// The place of the report, as a number.
inline unsigned long Place(const std::string& error) {
    const std::size_t at = error.find(" at ");
    return at == std::string::npos ? 0 : std::stoul(error.substr(at + 4, 8), nullptr, 16);
}

}  // namespace e2e
