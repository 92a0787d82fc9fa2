// The help of both systems names every command of the command table and
// every option of the option table, and nothing else: the Windows help is
// the same text with a few entries of its own, checked here natively.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "pracdat/commands.h"
#include "pracdat/options.h"

namespace {

struct Named {
    std::set<std::string> commands, options;
};

// The first word of each entry under "Commands:", and each spelling of
// an entry under "Options:" ("-n, --dry-run", "--to=FILE").
Named NamedIn(const std::string& help) {
    Named named;
    std::istringstream lines(help);
    std::string section;
    for (std::string line; std::getline(lines, line);) {
        if (line == "Commands:" || line == "Options:") section = line;
        if (line.size() < 3 || line.compare(0, 2, "  ") != 0 || line[2] == ' ') continue;
        const std::string entry = line.substr(2, line.find("  ", 2) - 2);
        if (section == "Commands:") named.commands.insert(entry.substr(0, entry.find(' ')));
        if (section != "Options:") continue;
        // Spellings part at ", -"; a value follows '=' ("--separator=,|;").
        for (std::size_t at = 0; at != std::string::npos;) {
            const std::size_t next = entry.find(", -", at);
            const std::string spelling = entry.substr(at, next == std::string::npos ? next : next - at);
            named.options.insert(spelling.substr(0, spelling.find('=')));
            at = next == std::string::npos ? next : next + 2;
        }
    }
    return named;
}

TEST(Help, NamesEveryCommandAndOptionOnBothSystems) {
    Named table;
    for (const pracdat::Command& command : pracdat::CommandTable()) table.commands.insert(command.name);
    for (const std::string& option : pracdat::OptionSpellings()) table.options.insert(option);
    for (const auto system : {pracdat::HelpFor::Posix, pracdat::HelpFor::Windows}) {
        const char* which = system == pracdat::HelpFor::Windows ? "Windows" : "POSIX";
        const Named help = NamedIn(pracdat::HelpText(system));
        EXPECT_EQ(help.commands, table.commands) << which;
        EXPECT_EQ(help.options, table.options) << which;
    }
}

// Each system's own words, and none of the other's.
TEST(Help, SpeaksOfEachSystemsEditorAndSettings) {
    const std::string posix = pracdat::HelpText(pracdat::HelpFor::Posix);
    const std::string windows = pracdat::HelpText(pracdat::HelpFor::Windows);
    for (const char* words : {"$VISUAL", "$EDITOR", "locale"}) {
        EXPECT_NE(posix.find(words), std::string::npos) << words;
        EXPECT_EQ(windows.find(words), std::string::npos) << words;
    }
    for (const char* words : {"%EDITOR%", "Notepad", "regional settings", "code page", "AUX, NUL, COM1"}) {
        EXPECT_NE(windows.find(words), std::string::npos) << words;
        EXPECT_EQ(posix.find(words), std::string::npos) << words;
    }
}

}  // namespace
