/*
 * Turns the words of the command line into one Options, and builds the help and version texts.
 * ParseOptions walks argv once: a plain word goes to TakeOperand, which takes the first as the
 * command and the later ones as operands, and an option goes to TakeOption, which finds it in
 * KnownOptions and calls its function to store the value. A command has to come before its own
 * options, since each is checked against that command's list as it is met. Coherent then judges
 * the whole, unless help or the version was asked. The first error prints a message through
 * UsageError and ends the parse, leaving Options partly filled.
 */
#include "pracdat/options.h"

#include <cstring>
#include <utility>

#include "platform/platform.h"
#include "pracdat/output.h"
#include "pracdat/text.h"
#include "pracdat/words.h"

namespace pracdat {

using namespace roster;

namespace {

// Searches the command's option list as text, so the blank after each name is part of the match: a
// last name without its blank would not be found. The two leading dashes count as well:
// "--encoding " is not found inside "--file-encoding ", where a single dash stands before
// "encoding".
bool Takes(const Command& command, const std::string& option) {
    return std::strstr(command.options, (option + " ").c_str()) != nullptr;
}

// An option given before any command: where it goes, or which commands it
// belongs to.
std::string NoCommandFor(const std::string& option, int argc, char** argv, std::span<const Command> commands) {
    // The caller passes just the words after the option and its value, so the first one that names
    // a command gives the advice: "--quiet import a.csv" is answered with "pracdat import
    // --quiet".
    for (int i = 0; i < argc; ++i)
        for (const Command& command : commands)
            if (command.name == std::string(argv[i]))
                return Say("option '%1' goes after the command: pracdat %2 %1", {option, command.name});
    // No command among the later words: the message lists the commands whose option lists hold
    // this one, joined by ", ", and the count chooses the singular or the plural wording.
    std::string names;
    std::size_t count = 0;
    for (const Command& command : commands) {
        if (!Takes(command, option)) continue;
        names += (names.empty() ? "" : ", ") + std::string(command.name);
        ++count;
    }
    return SayCount("no command given; option '%2' belongs to the command %3",
                    "no command given; option '%2' belongs to the commands %3", count, {option, names});
}

// What each option sets, from its value; false after a usage error.
bool TakeFormat(const std::string& value, Options& options) {
    // The comparison is exact, so "CSV" is refused. Without the option, options.format stays
    // empty, which is how Coherent tells an explicit JSON from no choice at all.
    if (value != "csv" && value != "json") {
        UsageError(Say("--format must be csv or json, not '%1'", {value}));
        return false;
    }
    options.format = value == "csv" ? Format::Csv : Format::Json;
    return true;
}

bool TakeSeparator(const std::string& value, Options& options) {
    if (value != "," && value != ";") {
        UsageError(Say("--separator must be '%1' or '%2', not '%3'", {",", ";", value}));
        return false;
    }
    // The check above leaves one-character values only, so the first character is the whole value.
    options.separator = value[0];
    return true;
}

// Shared by the two character set options. An empty value is an error here because an empty string
// in Charsets already means that no set was named: "--encoding=" would otherwise pass silently as
// the default. The name is stored as it was typed, and `charset` is left alone on failure.
bool TakeCharset(const std::string& value, std::string& charset) {
    if (value.empty() || !platform::CharsetKnown(value.c_str())) {
        UsageError(Say("unknown character set '%1'", {value}));
        return false;
    }
    charset = value;
    return true;
}

bool TakeEncoding(const std::string& value, Options& options) {
    return TakeCharset(value, options.charsets.registerCharset);
}

bool TakeFileEncoding(const std::string& value, Options& options) { return TakeCharset(value, options.charsets.file); }

// Refuses an empty name, so that options.to, once set, holds at least one character.
bool TakeTo(const std::string& value, Options& options) {
    if (value.empty()) {
        UsageError(Say("--to needs a file name"));
        return false;
    }
    options.to = value;
    return true;
}

// The member to set is a template argument, not a parameter, so each switch gets a plain function
// of the signature that Option::take points to. The value is ignored, and a repeated switch
// changes nothing.
template <bool Options::*Switch>
bool TakeSwitch(const std::string&, Options& options) {
    options.*Switch = true;
    return true;
}

// Every option: whether it takes a value, whether it stands without a
// command, and what it sets.
struct Option {
    const char* name;
    // When true, the value comes after '=' or is the next word, and its absence is an error; when
    // false, a value after '=' is the error, except for a general option, which is taken before
    // that check.
    bool value;
    // When true, the option is taken before the checks of value and command, so it works before,
    // after or without a command.
    bool general;
    bool (*take)(const std::string& value, Options& options);
};

// The one table that TakeOption looks options up in and OptionSpellings lists. A new option that
// is not general needs more than its row: its name must also stand in the option list of each
// command that accepts it, or TakeOption turns it down everywhere.
const Option KnownOptions[] = {
    {"--format", true, false, TakeFormat},
    {"--separator", true, false, TakeSeparator},
    {"--encoding", true, false, TakeEncoding},
    {"--file-encoding", true, false, TakeFileEncoding},
    {"--to", true, false, TakeTo},
    {"--bom", false, false, TakeSwitch<&Options::bom>},
    {"--cut-names", false, false, TakeSwitch<&Options::cutNames>},
    {"--allow-empty", false, false, TakeSwitch<&Options::allowEmpty>},
    {"--dry-run", false, false, TakeSwitch<&Options::dryRun>},
    {"--verbose", false, false, TakeSwitch<&Options::verbose>},
    {"--force", false, false, TakeSwitch<&Options::force>},
    {"--quiet", false, false, TakeSwitch<&Options::quiet>},
    {"--help", false, true, TakeSwitch<&Options::help>},
    {"--version", false, true, TakeSwitch<&Options::version>},
};

// The short forms, each of a long option.
const std::pair<const char*, const char*> ShortOptions[] = {
    {"-q", "--quiet"}, {"-n", "--dry-run"}, {"-v", "--verbose"}};

// Matches whole names only, so an abbreviation such as "--form" is unknown. The pointer returned
// leads into the static table and stays valid; null means no such option.
const Option* FindOption(const std::string& name) {
    for (const Option& option : KnownOptions)
        if (name == option.name) return &option;
    return nullptr;
}

// A word that is no option: the command, if none was given yet, else an
// operand.
bool TakeOperand(const std::string& word, std::span<const Command> commands, const Command*& command,
                 Options& options) {
    // Once there is a command, every further word is an operand, even one that spells a command:
    // "export import" exports a file called "import". How many operands are too many is left to
    // Coherent, which runs after the last word.
    if (command != nullptr) {
        options.operands.push_back(word);
        return true;
    }
    // `command` refers to the pointer held by ParseOptions, so setting it here is what lets the
    // options that follow be checked against this command. It points into the caller's table,
    // which must outlive the parse.
    for (const Command& known : commands)
        if (word == known.name) command = &known;
    if (command == nullptr) {
        UsageError(Say("unknown command '%1'", {word}));
        return false;
    }
    options.command = word;
    options.run = command->run;
    return true;
}

// An option at argv[i], "--name=value", "--name value" or "--name"; i
// moves past a value taken from the next word.
bool TakeOption(std::string word, int argc, char** argv, int& i, std::span<const Command> commands,
                const Command* command, Options& options) {
    // Short forms are compared as whole words, before any '=' is split off, and from here on the
    // long name stands in for them, in messages too. So "-n" becomes "--dry-run", while joined
    // letters such as "-qv", or "-q=1", match nothing and end as unknown options.
    for (const auto& [shortName, longName] : ShortOptions)
        if (word == shortName) word = longName;
    // The optional keeps "--to=" (a value, though empty) apart from "--to" (no value yet). The
    // split is at the first '=', so "--to=a=b.dat" gives the name "--to" and the value "a=b.dat".
    std::optional<std::string> value;
    if (const std::size_t equals = word.find('='); equals != std::string::npos) {
        value = word.substr(equals + 1);
        word.resize(equals);
    }
    const Option* option = FindOption(word);
    if (option == nullptr) {
        UsageError(Say("unknown option '%1'", {word}));
        return false;
    }
    if (option->general) return option->take("", options);
    // The next word is taken as the value whatever it looks like: "--to --quiet" names a file
    // "--quiet". Advancing `i`, which is the loop counter of ParseOptions, keeps that word from
    // being read again as an option or operand.
    if (option->value && !value) {
        if (i + 1 >= argc) {
            UsageError(Say("option '%1' needs a value", {word}));
            return false;
        }
        value = argv[++i];
    } else if (!option->value && value) {
        UsageError(Say("option '%1' takes no value", {word}));
        return false;
    }
    // This check follows the taking of the value, because `i` must already be past it: for
    // "--format csv export", NoCommandFor then gets "export" as its first word and not "csv".
    if (command == nullptr || !Takes(*command, word)) {
        UsageError(command != nullptr ? Say("option '%1' does not apply to '%2'", {word, options.command})
                                      : NoCommandFor(word, argc - i - 1, argv + i + 1, commands));
        return false;
    }
    return option->take(value.value_or(""), options);
}

// What the options and operands ask, taken together.
bool Coherent(const Command* command, const Options& options) {
    // TakeOperand alone sets the command, so null means that no plain word was given. The checks
    // below read through the pointer and rely on this return.
    if (command == nullptr) {
        UsageError(Say("no command given"));
        return false;
    }
    // A limit of two is read as exactly two, since a comparison needs both registers: "diff a" and
    // "diff a b c" both stop here. For other commands the limit is an upper bound, and having no
    // operand is accepted.
    if (command->maxOperands == 2 && options.operands.size() != 2) {
        UsageError(Say("'%1' compares two registers: pracdat %1 OLD NEW", {options.command}));
        return false;
    }
    if (options.operands.size() > command->maxOperands) {
        UsageError(Say("'%1' takes at most one file", {options.command}));
        return false;
    }
    // '-' stands for standard input, while these commands put a register back under the name they
    // were given. Emptiness is tested first because operands[0] does not exist without an operand.
    if ((options.command == "edit" || options.command == "undo") && !options.operands.empty() &&
        options.operands[0] == "-") {
        UsageError(Say("'%1' needs a file; '-' cannot be used with it", {options.command}));
        return false;
    }
    // Catches just an explicit --format=json. With no --format the optional is empty and unequal
    // to Json, so a separator passes.
    if (options.separator && options.format == Format::Json) {
        UsageError(Say("--separator applies to CSV only"));
        return false;
    }
    // The character set of the text can depend on its format, so it is worked out for the format
    // asked, or for CSV when none was given, before judging --bom. An empty set name means the C
    // locale, where there is no name to put into the message and the other wording is used.
    const Charsets exported = ForFormat(options.charsets, options.format.value_or(Format::Csv));
    if (options.bom && !OutputIsUtf8(exported)) {
        UsageError(OutputCharset(exported).empty()
                       ? Say("--bom marks UTF-8 text; in the C locale this text is bytes in no named character set "
                             "(--file-encoding=UTF-8 makes it UTF-8)")
                       : Say("--bom marks UTF-8 text; this text is in %1 (--file-encoding=UTF-8 makes it UTF-8)",
                             {OutputCharset(exported)}));
        return false;
    }
    return true;
}

}  // namespace

// Prints the message with the program's prefix and the hint without it. The status is returned so
// that a command can end with "return UsageError(...)"; the parser ignores it and returns false
// instead.
int UsageError(const std::string& message) {
    Message(message);
    Error(Say("Try 'pracdat --help' for more information.") + "\n");
    return 2;
}

// Starts at 1 to pass over the program's name. TakeOption may move `i` further, so one turn of the
// loop can use up two words.
bool ParseOptions(int argc, char** argv, std::span<const Command> commands, Options& options) {
    const Command* command = nullptr;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // A word shorter than two characters is no option, which lets "-" through as an operand.
        // After "--" every word is plain, so "show -- -q" lists a file named "-q"; a second "--"
        // is then an operand too.
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            if (!TakeOperand(word, commands, command, options)) return false;
        } else if (word == "--") {
            optionsEnded = true;
        } else if (!TakeOption(word, argc, argv, i, commands, command, options)) {
            return false;
        }
    }
    // Help and version are accepted without Coherent, so "pracdat --help" passes with no command.
    // They do not excuse an earlier mistake: "--bogus --help" has already returned false at its
    // first word.
    return options.help || options.version || Coherent(command, options);
}

// An explicit separator wins over the system's settings: "--separator=," gives ',' even where
// numbers have a decimal comma.
char CsvSeparator(const Options& options) {
    // Where numbers have a decimal comma, spreadsheets split CSV by ';'.
    return options.separator.value_or(platform::DecimalComma() ? ';' : ',');
}

// Gives the first operand when there are several, and the default name in the current directory
// when there are none.
std::string RegisterOperand(const Options& options) {
    return options.operands.empty() ? WorkerFileName : options.operands[0];
}

// Long names come first, then the short ones, without '=' or values. Both come from the tables the
// parser itself uses, so an added option appears here without a change.
std::vector<std::string> OptionSpellings() {
    std::vector<std::string> spellings;
    for (const Option& option : KnownOptions) spellings.push_back(option.name);
    for (const auto& [shortName, longName] : ShortOptions) spellings.push_back(shortName);
    return spellings;
}

// The system is a parameter and not a compile-time branch, so either help can be built on either
// system. The list at the end must keep the order of the placeholders: %1 is the default file
// name, then edit, separator, encoding, text and force as %2 to %6. Each of those entries brings
// its own last newline, which is why "%2" to "%6" stand in the text without one; an entry lacking
// it would run into the next line.
std::string HelpText(HelpFor system) {
    // Windows names its editor, its variables and its settings in its own
    // way: those entries alone differ, each put into the one text in its
    // place, so that every command and option is in the help of both.
    const bool windows = system == HelpFor::Windows;
    // TRANSLATORS: an entry of the help (%2 there); this one, or the next on Windows.
    const std::string edit = windows
                                 ? Say("  edit [FILE]          edit the register as CSV in the editor that %EDITOR%\n"
                                       "                         names, or else in Notepad\n")
                                 : Say("  edit [FILE]          edit the register as CSV in $VISUAL or $EDITOR\n");
    // TRANSLATORS: an entry of the help (%3 there); this one, or the next on Windows.
    const std::string separator =
        windows ? Say("  --separator=,|;      separate CSV fields by ',' with a decimal point, or by\n"
                      "                         ';' with a decimal comma (export, edit); by\n"
                      "                         default as the numbers of the regional settings\n")
                : Say("  --separator=,|;      separate CSV fields by ',' with a decimal point, or by\n"
                      "                         ';' with a decimal comma (export, edit); by\n"
                      "                         default as the locale's numbers ask\n");
    // TRANSLATORS: an entry of the help (%4 there); this one, or the next on Windows.
    const std::string encoding =
        windows ? Say("  --encoding=NAME      read the register's names in the character set NAME\n"
                      "                         (CP852, CP1250, ISO-8859-2...) and convert them to\n"
                      "                         and from the text's (show, check, export, import,\n"
                      "                         edit); when not given, the console's code page, in\n"
                      "                         which prac receives the names typed\n")
                : Say("  --encoding=NAME      read the register's names in the character set NAME\n"
                      "                         (CP852, CP1250, ISO-8859-2...) and convert them to\n"
                      "                         and from the text's (show, check, export, import,\n"
                      "                         edit); when not given, the locale's set, in which\n"
                      "                         prac receives the names typed\n");
    // TRANSLATORS: an entry of the help (%5 there); this one, or the next on Windows.
    const std::string text = windows
                                 ? Say("  --file-encoding=NAME read or write the CSV or JSON text in the character\n"
                                       "                         set NAME (export, import, edit); when not given,\n"
                                       "                         CSV is in the ANSI code page of the regional\n"
                                       "                         settings and JSON in UTF-8; import knows UTF-8 and\n"
                                       "                         UTF-16 by their byte-order mark, and UTF-8\n"
                                       "                         without one\n")
                                 : Say("  --file-encoding=NAME read or write the CSV or JSON text in the character\n"
                                       "                         set NAME (export, import, edit); when not given,\n"
                                       "                         CSV is the locale's and JSON UTF-8; import knows\n"
                                       "                         UTF-8 and UTF-16 by their byte-order mark, and\n"
                                       "                         UTF-8 without one\n");
    // TRANSLATORS: an entry of the help (%6 there); this one, or the next on Windows.
    const std::string force = windows
                                  ? Say("  --force              take a file that is plainly not a register all the\n"
                                        "                         same: list, check or export it, or replace it; or\n"
                                        "                         save to a name that Windows keeps for a device\n"
                                        "                         (AUX, NUL, COM1...)\n")
                                  : Say("  --force              take a file that is plainly not a register all the\n"
                                        "                         same: list, check or export it, or replace it\n");
    // TRANSLATORS: %2 to %6 are entries that differ on Windows, each translated on its own.
    return Say(
        "Usage: pracdat COMMAND [OPTION]... [FILE]\n"
        "See, check, export, import and edit a register of prac (a file of 40-byte\n"
        "worker records) without its dialogue. When no FILE is given, %1 is used;\n"
        "'-' is standard input.\n"
        "\n"
        "Commands:\n"
        "  show [FILE]          list the workers as prac lists them, unsorted\n"
        "  check [FILE]         report what prac would not have written, and whether\n"
        "                         prac stops on it; status 1 when anything is found\n"
        "  export [FILE]        write the register as CSV or JSON to standard output\n"
        "  import [INPUT]       read CSV or JSON (standard input when no INPUT), check\n"
        "                         every row, and only then save the register\n"
        "%2"
        "  diff OLD NEW         show how the register NEW differs from OLD, worker by\n"
        "                         worker; status 1 when they differ\n"
        "  undo [FILE]          put back the register that the last save replaced,\n"
        "                         kept beside it as FILE~; the one undone is kept\n"
        "                         there instead, so that undo undoes itself\n"
        "\n"
        "Options:\n"
        "  --format=csv|json    use this exchange format (export: csv; import: by the\n"
        "                         name's .json or .csv, else by the text)\n"
        "%3"
        "%4"
        "%5"
        "  --bom                write a UTF-8 byte-order mark (BOM) first, by which\n"
        "                         spreadsheets know UTF-8 (export)\n"
        "  --cut-names          cut a name longer than 20 bytes in the register\n"
        "                         after its last whole character, with a warning\n"
        "                         (import)\n"
        "  --to=FILE            save the register to FILE instead of %1 (import)\n"
        "  --allow-empty        let an input without workers empty a register that\n"
        "                         has some (import, edit)\n"
        "  -n, --dry-run        show what the import or undo would change, and save\n"
        "                         nothing (import, undo)\n"
        "  -v, --verbose        list every change, not a screenful (import, edit,\n"
        "                         undo)\n"
        "%6"
        "  -q, --quiet          do not say what was saved (import, edit)\n"
        "  --help               show this help and exit\n"
        "  --version            show the version and exit\n"
        "\n"
        "Exit status: 0 on success; 1 when check finds something, diff finds a\n"
        "difference, undo finds no step back, an input has problems, a file is not\n"
        "a register, or a file cannot be read or saved (check, diff: 2 for the\n"
        "latter); 2 for an error in the command line.\n"
        "\n"
        "Report bugs to the developers of prac at <prac@prac.invalid>.\n",
        {WorkerFileName, edit, separator, encoding, text, force});
}

// PRAC_VERSION must be a string literal, as it is joined to its neighbours at compile time. That
// first line stays outside Say, so it reads the same in every language.
std::string VersionText() {
    return "pracdat (prac) " PRAC_VERSION "\n" +
           Say("Copyright (C) 2026 The prac authors.\n"
               "License: MIT <https://opensource.org/licenses/MIT>.\n"
               "This is free software: you are free to change and redistribute it.\n"
               "There is NO WARRANTY, to the extent permitted by law.\n");
}

}  // namespace pracdat
