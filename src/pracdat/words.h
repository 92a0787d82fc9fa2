// pracdat's words in the user's language: English, or Czech for a user who
// asks for it (a Czech locale, or LANGUAGE=cs; on Windows, the interface
// language). The English words are the key, as gettext has them (po/).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace pracdat {

// Chooses the language, once, at start.
void ChooseLanguage();

// The words for `english` in the user's language, each %1, %2... replaced
// by the value of its number.
std::string Say(const char* english, std::initializer_list<std::string> values = {});
// The same for words that follow a number: `singular` for 1 and `plural`
// for other numbers in English, the language's own forms in another. %1 is n.
std::string SayCount(const char* singular, const char* plural, std::uint64_t n,
                     std::initializer_list<std::string> values = {});

}  // namespace pracdat
