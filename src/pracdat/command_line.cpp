/*
 * Gets the program's arguments as words: where the platform layer yields the whole command line,
 * SplitCommandLine cuts it up, and elsewhere argv is copied as it stands. The splitter works from
 * its parameter alone, in one pass from left to right.
 */
#include "pracdat/command_line.h"

#include <cstdint>

#include "platform/platform.h"

namespace pracdat {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    std::uint32_t length = 0;
    // Called without a buffer first, to learn the length; the second call gets one byte more, room
    // for a terminator, which the resize drops.
    if (platform::CommandLineText(nullptr, 0, length)) {
        std::string line(length + 1, '\0');
        platform::CommandLineText(line.data(), static_cast<std::uint32_t>(line.size()), length);
        line.resize(length);
        return SplitCommandLine(line);
    }
    return std::vector<std::string>(argv, argv + argc);
}

std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> words;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // The program's name: quotes only group, and backslashes are its path's.
    std::size_t at = 0;
    std::string name;
    for (bool quoted = false; at < line.size() && (quoted || !blank(line[at])); ++at) {
        if (line[at] == '"') {
            quoted = !quoted;
        } else {
            name += line[at];
        }
    }
    // Pushed even when empty, so the result has at least one word, even for an empty line.
    words.push_back(name);
    for (;;) {
        while (at < line.size() && blank(line[at])) ++at;
        if (at == line.size()) return words;
        std::string word;
        bool quoted = false;
        while (at < line.size() && (quoted || !blank(line[at]))) {
            std::size_t backslashes = 0;
            while (at < line.size() && line[at] == '\\') ++backslashes, ++at;
            if (at < line.size() && line[at] == '"') {
                // Three backslashes and a quote give one backslash and a literal quote; two give
                // one backslash, and the quote opens or closes a group.
                word.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    word += '"';
                } else if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
                    word += '"';
                    ++at;
                } else {
                    quoted = !quoted;
                }
                ++at;
            } else {
                word.append(backslashes, '\\');
                // The test is repeated because the backslashes may have run up to a blank or the
                // line's end.
                if (at < line.size() && (quoted || !blank(line[at]))) word += line[at++];
            }
        }
        words.push_back(word);
    }
}

}  // namespace pracdat
