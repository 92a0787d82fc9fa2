// pracdat's streams and words: whole texts to standard output, messages in
// the GNU form "pracdat: prac.dat: what happened" on standard error, and
// the text of every code it reports.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "pracdat/codes.h"

namespace pracdat {

// Writes all of `text` to standard output; false, with a message, when
// that is refused (quietly for a reader that has gone: a closed pipe).
bool WriteOut(const std::string& text);

// Text for a person (help, a listing of names) to standard output, as
// UTF-8: on a Windows console as characters, elsewhere in the reader's set.
bool WriteOutText(const std::string& text);
// Bytes of a text in `charset` (empty: the locale's) to standard output:
// as they are, or decoded for a Windows console.
bool WriteOutIn(const std::string& bytes, const std::string& charset);

// Text to standard error as it is, as UTF-8.
void Error(const std::string& text);
// "pracdat: " + message, on a line of its own.
void Message(const std::string& message);

// A file's name as messages give it: "-" is standard input, in words.
std::string Shown(const std::string& file);

// What is said of a record of a register: "FILE: record N: what".
std::string RecordLine(const std::string& file, std::size_t record, const std::string& what);

// The words for a code: pracdat's own, or the system's for a refusal by
// the reason that came with it ("Is a directory"; a save's: {code,
// Save::Reason}).
std::string ErrorText(platform::Result refusal);

}  // namespace pracdat
