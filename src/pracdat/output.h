// pracdat's streams: whole texts to standard output, and messages in the
// GNU form "pracdat: prac.dat: what happened" on standard error.
#pragma once

#include <cstdint>
#include <string>

namespace pracdat {

// Writes all of `text` to standard output; false, with a message, when
// that is refused (quietly for a reader that has gone: a closed pipe).
bool WriteOut(const std::string& text);

// "pracdat: " + message, on a line of its own.
void Message(const std::string& message);

// The text of a system's refusal, by its code ("No such file or directory").
std::string SystemErrorText(std::int32_t code);

// Reads standard input to its end; 0 or the system's code.
std::int32_t ReadStandardInput(std::string& bytes);

}  // namespace pracdat
