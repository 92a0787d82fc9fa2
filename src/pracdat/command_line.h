// pracdat's arguments as UTF-8 text, whatever the system hands main().
#pragma once

#include <string>
#include <vector>

namespace pracdat {

// The program's arguments, its name first: on Windows split from the whole
// command line in UTF-16, so that a file name with any character arrives
// as typed; elsewhere main()'s own.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// A command line split into words as the C runtime of Windows splits it
// for main(): the program's name up to a blank outside quotes, its
// backslashes as they are; then words parted by blanks and tabs, where
// quotes group, backslashes before a quote are halved (an odd one makes
// the quote a character of the word), and `""` inside quotes is one quote.
std::vector<std::string> SplitCommandLine(const std::string& line);

}  // namespace pracdat
