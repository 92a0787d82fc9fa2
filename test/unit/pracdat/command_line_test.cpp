// pracdat's command line on Windows, split from the whole UTF-16 line as
// the C runtime splits it for main(): each row checked against the runtime
// the Windows build links.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pracdat/command_line.h"

namespace {

TEST(CommandLine, IsSplitAsTheCRuntimeSplitsIt) {
    const struct {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"pracdat show", {"pracdat", "show"}},
        {"pracdat", {"pracdat"}},
        {"", {""}},
        {"pracdat  show\t  x  ", {"pracdat", "show", "x"}},
        // A file name as typed, in UTF-8 from here on.
        {"\"C:\\Program Files\\prac\\pracdat.exe\" import \"\xC4\x8D"
         "e\xC5\xA1tina, Dvo\xC5\x99\xC3\xA1k.csv\"",
         {"C:\\Program Files\\prac\\pracdat.exe", "import",
          "\xC4\x8D"
          "e\xC5\xA1tina, Dvo\xC5\x99\xC3\xA1k.csv"}},
        // The program's name: quotes group, and end nothing.
        {"\"pr ac\"dat x", {"pr acdat", "x"}},
        {"pr\"ac d\"at x", {"prac dat", "x"}},
        // Quotes group, wherever they stand.
        {"pracdat a\"b c\"d e", {"pracdat", "ab cd", "e"}},
        {"pracdat \"a b\"c\"d e\"f g", {"pracdat", "a bcd ef", "g"}},
        {"pracdat \"\" x", {"pracdat", "", "x"}},
        {"pracdat a\"\" b", {"pracdat", "a", "b"}},
        {"pracdat \"unclosed text", {"pracdat", "unclosed text"}},
        // "" inside quotes is a quote, and the quotes go on.
        {"pracdat \"a\"\"b\" c", {"pracdat", "a\"b", "c"}},
        {"pracdat \"a\"\"b\"c d", {"pracdat", "a\"bc", "d"}},
        {"pracdat \"\"\"a\"\"\" b", {"pracdat", "\"a\"", "b"}},
        {"pracdat \"\"\"\"", {"pracdat", "\""}},
        {"pracdat ab\"\"\"\"c", {"pracdat", "ab\"c"}},
        // Backslashes are a path's, but before a quote: halved, and an odd
        // one makes the quote a character.
        {"pracdat C:\\dir\\sub\\ x", {"pracdat", "C:\\dir\\sub\\", "x"}},
        {"pracdat \"a\\\"b\"", {"pracdat", "a\"b"}},
        {"pracdat a\\\\\"b", {"pracdat", "a\\b"}},
        {"pracdat a\\\\\\\\\"b c\" d", {"pracdat", "a\\\\b c", "d"}},
        {"pracdat \\\\\\\"a", {"pracdat", "\\\"a"}},
        {"pracdat \"a b\\\\\" c", {"pracdat", "a b\\", "c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(pracdat::SplitCommandLine(c.line), c.words) << c.line;
}

}  // namespace
