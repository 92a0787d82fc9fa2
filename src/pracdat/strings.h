// Small helpers on strings that pracdat's readers, checks and messages share.
#pragma once

#include <string>

namespace pracdat {

// Bytes as hexadecimal digits, two each, in lower case.
std::string Hex(const std::string& bytes);

// Without blanks and tabs at either end; in lower-case ASCII.
std::string Trimmed(const std::string& text);
std::string Lower(std::string text);

// A text as a message quotes it: whole when short, else its start, cut
// between UTF-8 characters, and "...". A cell may be megabytes long.
std::string Excerpt(const std::string& text);

// A word for the user's own shell, whatever it holds.
std::string ShellWord(const std::string& word);

}  // namespace pracdat
