// pracdat's streams and words: whole texts to standard output, messages in
// the GNU form "pracdat: prac.dat: what happened" on standard error, and
// the text of every code it reports.
#pragma once

#include <cstdint>
#include <string>

namespace pracdat {

// pracdat's own codes beside the system's (platform.h): bit 29 marks an
// application's code, which the system never gives.
constexpr std::int32_t CodeNamedPipe = 0x20000001;  // a named pipe given as a register
constexpr std::int32_t CodeNotAFile = 0x20000002;   // a socket or the like given as a register
constexpr std::int32_t CodeTooLarge = 0x20000003;   // an input larger than any register's text
constexpr std::int32_t CodeChanged = 0x20000004;    // the register changed while it was edited

// Writes all of `text` to standard output; false, with a message, when
// that is refused (quietly for a reader that has gone: a closed pipe).
bool WriteOut(const std::string& text);

// "pracdat: " + message, on a line of its own.
void Message(const std::string& message);

// The words for a code: pracdat's own, or the system's ("Is a directory").
std::string ErrorText(std::int32_t code);

}  // namespace pracdat
