// pracdat's command line: a command, its options (GNU long options, given
// anywhere after the command, "--" ending them) and its operands.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pracdat/exchange.h"
#include "pracdat/names.h"

namespace pracdat {

struct Options {
    std::string command;
    int (*run)(const Options& options) = nullptr;  // the command's, from the one table of them
    std::vector<std::string> operands;
    std::optional<Format> format;
    std::optional<char> separator;
    Charsets charsets;
    std::optional<std::string> to;
    bool bom = false;         // export: a UTF-8 byte-order mark first
    bool cutNames = false;    // import: names too long for the register cut
    bool allowEmpty = false;  // import, edit: a register with workers may be emptied
    bool dryRun = false;      // import: what would change, and nothing saved
    bool verbose = false;     // import, edit: every change listed, however many
    bool force = false;       // a file that is plainly no register is taken all the same
    bool quiet = false;       // import, edit: no word of what was saved
    bool help = false;
    bool version = false;
};

// A command: its name, the options it takes (each with its "--", a blank
// after each), how many operands, and what runs it.
struct Command {
    const char* name;
    const char* options;
    std::size_t maxOperands;
    int (*run)(const Options& options);
};

// False, with a message, for a command line that asks nothing sensible;
// the command is one of `commands`.
bool ParseOptions(int argc, char** argv, std::span<const Command> commands, Options& options);

// The CSV form of export and edit: --separator's, or else the one the
// user's spreadsheet reads (';' where numbers have a decimal comma).
char CsvSeparator(const Options& options);

// The register an operand names: "prac.dat" when none.
std::string RegisterOperand(const Options& options);

// Status 2, after "Try 'pracdat --help'".
int UsageError(const std::string& message);

// The help, as this system's users have it or as the other's do.
enum class HelpFor { Posix, Windows };
#ifdef _WIN32
constexpr HelpFor ThisSystem = HelpFor::Windows;
#else
constexpr HelpFor ThisSystem = HelpFor::Posix;
#endif
std::string HelpText(HelpFor system = ThisSystem);
// Every option as the command line takes it ("--quiet", "-q"...).
std::vector<std::string> OptionSpellings();
std::string VersionText();

}  // namespace pracdat
