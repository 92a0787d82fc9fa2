#include "pracdat/options.h"

#include <cstring>

#include "platform/platform.h"
#include "pracdat/output.h"
#include "pracdat/text.h"
#include "pracdat/words.h"

namespace pracdat {

namespace {

struct Command {
    const char* name;
    const char* options;  // the options it takes, each with its "--", a blank after each
    std::size_t maxOperands;
};

const Command Commands[] = {
    {"show", "--encoding ", 1},
    {"check", "--encoding ", 1},
    {"export", "--format --separator --encoding --file-encoding --bom ", 1},
    {"import", "--format --encoding --file-encoding --to --cut-names ", 1},
    {"edit", "--separator --encoding --file-encoding ", 1},
};

// Every option, and whether it takes a value; the others are switches.
const struct {
    const char* name;
    bool value;
} KnownOptions[] = {{"--format", true},     {"--separator", true}, {"--encoding", true},
                    {"--file-encoding", true}, {"--to", true},      {"--bom", false},
                    {"--cut-names", false},  {"--help", false},     {"--version", false}};

bool Known(const std::string& option) {
    for (const auto& known : KnownOptions)
        if (option == known.name) return true;
    return false;
}

bool TakesValue(const std::string& option) {
    for (const auto& known : KnownOptions)
        if (option == known.name) return known.value;
    return false;
}

bool Takes(const Command& command, const std::string& option) {
    return std::strstr(command.options, (option + " ").c_str()) != nullptr;
}

bool CharsetOption(const std::string& value, std::string& charset) {
    if (value.empty() || !platform::CharsetKnown(value.c_str())) {
        UsageError(Say("unknown character set '%1'", {value}));
        return false;
    }
    charset = value;
    return true;
}

}  // namespace

int UsageError(const std::string& message) {
    Message(message);
    Error(Say("Try 'pracdat --help' for more information.") + "\n");
    return 2;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    const Command* command = nullptr;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            if (command == nullptr && options.command.empty()) {
                for (const Command& known : Commands)
                    if (word == known.name) command = &known;
                if (command == nullptr) {
                    UsageError(Say("unknown command '%1'", {word}));
                    return false;
                }
                options.command = word;
            } else {
                options.operands.push_back(word);
            }
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        std::string value;
        bool hasValue = false;
        const std::size_t equals = word.find('=');
        if (equals != std::string::npos) {
            value = word.substr(equals + 1);
            word = word.substr(0, equals);
            hasValue = true;
        }
        if (!Known(word)) {
            UsageError(Say("unknown option '%1'", {word}));
            return false;
        }
        if (word == "--help" || word == "--version") {
            (word == "--help" ? options.help : options.version) = true;
            continue;
        }
        if (TakesValue(word) && !hasValue) {
            if (i + 1 >= argc) {
                UsageError(Say("option '%1' needs a value", {word}));
                return false;
            }
            value = argv[++i];
        } else if (!TakesValue(word) && hasValue) {
            UsageError(Say("option '%1' takes no value", {word}));
            return false;
        }
        if (command == nullptr || !Takes(*command, word)) {
            UsageError(command != nullptr ? Say("option '%1' does not apply to '%2'", {word, options.command})
                                          : Say("option '%1' does not apply to no command", {word}));
            return false;
        }
        if (word == "--format") {
            if (value != "csv" && value != "json") {
                UsageError(Say("--format is csv or json, not '%1'", {value}));
                return false;
            }
            options.format = value == "csv" ? Format::Csv : Format::Json;
        } else if (word == "--separator") {
            if (value != "," && value != ";") {
                UsageError(Say("--separator is ',' or ';', not '%1'", {value}));
                return false;
            }
            options.separator = value[0];
        } else if (word == "--encoding") {
            if (!CharsetOption(value, options.charsets.register_)) return false;
        } else if (word == "--file-encoding") {
            if (!CharsetOption(value, options.charsets.file)) return false;
        } else if (word == "--bom") {
            options.bom = true;
        } else if (word == "--cut-names") {
            options.cutNames = true;
        } else {
            if (value.empty()) {
                UsageError(Say("--to needs a file name"));
                return false;
            }
            options.to = value;
        }
    }
    if (options.help || options.version) return true;
    if (command == nullptr) {
        UsageError(Say("no command given"));
        return false;
    }
    if (options.operands.size() > command->maxOperands) {
        UsageError(Say("too many operands for '%1'", {options.command}));
        return false;
    }
    if (options.command == "edit" && !options.operands.empty() && options.operands[0] == "-") {
        UsageError(Say("'edit' saves to a register file, not to standard input"));
        return false;
    }
    if (options.separator && options.format == Format::Json) {
        UsageError(Say("--separator applies to CSV only"));
        return false;
    }
    const Charsets exported = ForFormat(options.charsets, options.format.value_or(Format::Csv));
    if (options.bom && !OutputIsUtf8(exported)) {
        UsageError(Say("--bom marks UTF-8 text; this text is in %1 (--file-encoding=UTF-8 makes it UTF-8)",
                       {OutputCharset(exported).empty() ? Say("no named character set") : OutputCharset(exported)}));
        return false;
    }
    return true;
}

std::string RegisterOperand(const Options& options) {
    return options.operands.empty() ? WorkerFileName : options.operands[0];
}

std::string HelpText() {
    return Say("Usage: pracdat COMMAND [OPTION]... [FILE]\n"
               "See, check, export, import and edit a register of prac (a file of 40-byte\n"
               "worker records) without its dialogue. FILE is %1 when none is given;\n"
               "'-' reads standard input.\n"
               "\n"
               "Commands:\n"
               "  show [FILE]          list the workers as prac lists them, unsorted\n"
               "  check [FILE]         report what prac would not have written, and whether\n"
               "                         prac stops on it; status 1 when anything is found\n"
               "  export [FILE]        write the register as CSV or JSON to standard output\n"
               "  import [INPUT]       read CSV or JSON (standard input when no INPUT), check\n"
               "                         every row, and only then save the register\n"
               "  edit [FILE]          edit the register as CSV in $VISUAL or $EDITOR\n"
               "\n"
               "Options:\n"
               "  --format=csv|json    the exchange format (export: csv; import: by the\n"
               "                         name's .json or .csv, else by the text)\n"
               "  --separator=,|;      CSV fields separated by ';' with a decimal comma, as\n"
               "                         continental spreadsheets save them (export, edit)\n"
               "  --encoding=NAME      names in the register are in the character set NAME\n"
               "                         (CP852, CP1250, ISO-8859-2...): convert them to and\n"
               "                         from the text's (show, check, export, import,\n"
               "                         edit); when not given, the set names are typed in\n"
               "                         here: the locale's, on Windows the console's\n"
               "  --file-encoding=NAME the CSV or JSON text is in the character set NAME\n"
               "                         (export, import, edit); when not given, CSV is\n"
               "                         the locale's and JSON UTF-8; import knows UTF-8\n"
               "                         and UTF-16 by their byte-order mark\n"
               "  --bom                a UTF-8 byte-order mark before the text, which\n"
               "                         spreadsheets need to see UTF-8 (export)\n"
               "  --cut-names          a name longer than 20 bytes in the register is cut\n"
               "                         after its last whole character, with a warning\n"
               "                         (import)\n"
               "  --to=FILE            the register that import saves (%1)\n"
               "  --help               show this help and exit\n"
               "  --version            show the version and exit\n"
               "\n"
               "Exit status: 0 on success; 1 when check finds something, an input has\n"
               "problems, or a file cannot be read or saved (check: 2 for the latter);\n"
               "2 for a wrong command line.\n"
               "\n"
               "Report bugs to The prac developers <prac@prac.invalid>.\n",
               {WorkerFileName});
}

std::string VersionText() {
    return "pracdat (prac) " PRAC_VERSION "\n" +
           Say("Copyright (C) 2026 The prac authors.\n"
               "License: MIT <https://opensource.org/licenses/MIT>.\n"
               "This is free software: you are free to change and redistribute it.\n"
               "There is NO WARRANTY, to the extent permitted by law.\n");
}

}  // namespace pracdat
