// pracdat's streams and words: whole texts to standard output, messages in
// the GNU form "pracdat: prac.dat: what happened" on standard error, and
// the text of every code it reports.
#pragma once

#include <cstdint>
#include <string>

#include "pracdat/codes.h"

namespace pracdat {

// Writes all of `text` to standard output; false, with a message, when
// that is refused (quietly for a reader that has gone: a closed pipe).
bool WriteOut(const std::string& text);

// "pracdat: " + message, on a line of its own.
void Message(const std::string& message);

// What is said of a record of a register: "FILE: record N: what".
std::string RecordLine(const std::string& file, std::size_t record, const std::string& what);

// The words for a code: pracdat's own, or the system's ("Is a directory").
std::string ErrorText(std::int32_t code);

}  // namespace pracdat
