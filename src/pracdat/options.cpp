#include "pracdat/options.h"

#include "platform/platform.h"
#include "pracdat/output.h"

namespace pracdat {

namespace {

struct Command {
    const char* name;
    bool format, separator, encoding, to;
    std::size_t maxOperands;
};

const Command Commands[] = {
    {"show", false, false, true, false, 1},   {"check", false, false, false, false, 1},
    {"export", true, true, true, false, 1},   {"import", true, false, true, true, 1},
    {"edit", false, true, true, false, 1},
};

}  // namespace

int UsageError(const std::string& message) {
    Message(message);
    const std::string hint = "Try 'pracdat --help' for more information.\n";
    platform::WriteStandardError(hint.data(), static_cast<std::uint32_t>(hint.size()));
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
                    UsageError("unknown command '" + word + "'");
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
        if (word == "--help" || word == "--version") {
            (word == "--help" ? options.help : options.version) = true;
            continue;
        }
        const bool takesValue = word == "--format" || word == "--separator" || word == "--encoding" || word == "--to";
        if (!takesValue) {
            UsageError("unknown option '" + word + "'");
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                UsageError("option '" + word + "' needs a value");
                return false;
            }
            value = argv[++i];
        }
        const bool allowed = command != nullptr &&
                             ((word == "--format" && command->format) || (word == "--separator" && command->separator) ||
                              (word == "--encoding" && command->encoding) || (word == "--to" && command->to));
        if (!allowed) {
            UsageError("option '" + word + "' does not apply to " +
                       (command != nullptr ? "'" + options.command + "'" : std::string("no command")));
            return false;
        }
        if (word == "--format") {
            if (value != "csv" && value != "json") {
                UsageError("--format is csv or json, not '" + value + "'");
                return false;
            }
            options.format = value == "csv" ? Format::Csv : Format::Json;
        } else if (word == "--separator") {
            if (value != "," && value != ";") {
                UsageError("--separator is ',' or ';', not '" + value + "'");
                return false;
            }
            options.separator = value[0];
        } else if (word == "--encoding") {
            if (value.empty() || !platform::CharsetKnown(value.c_str())) {
                UsageError("unknown character set '" + value + "'");
                return false;
            }
            options.charsets.register_ = value;
        } else {
            if (value.empty()) {
                UsageError("--to needs a file name");
                return false;
            }
            options.to = value;
        }
    }
    if (options.help || options.version) return true;
    if (command == nullptr) {
        UsageError("no command given");
        return false;
    }
    if (options.operands.size() > command->maxOperands) {
        UsageError("too many operands for '" + options.command + "'");
        return false;
    }
    if (options.command == "edit" && !options.operands.empty() && options.operands[0] == "-") {
        UsageError("'edit' saves to a register file, not to standard input");
        return false;
    }
    if (options.separator && options.format == Format::Json) {
        UsageError("--separator applies to CSV only");
        return false;
    }
    return true;
}

std::string RegisterOperand(const Options& options) {
    return options.operands.empty() ? WorkerFileName : options.operands[0];
}

std::string HelpText() {
    return "Usage: pracdat COMMAND [OPTION]... [FILE]\n"
           "See, check, export, import and edit a register of prac (a file of 40-byte\n"
           "worker records) without its dialogue. FILE is " + std::string(WorkerFileName) + " when none is given;\n"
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
           "                         from the locale's (show, export, import, edit)\n"
           "  --to=FILE            the register that import saves (" + std::string(WorkerFileName) + ")\n"
           "  --help               show this help and exit\n"
           "  --version            show the version and exit\n"
           "\n"
           "Exit status: 0 on success; 1 when check finds something, an input has\n"
           "problems, or a file cannot be read or saved (check: 2 for the latter);\n"
           "2 for a wrong command line.\n"
           "\n"
           "Report bugs to The prac developers <prac@prac.invalid>.\n";
}

std::string VersionText() {
    return "pracdat (prac) " PRAC_VERSION "\n"
           "Copyright (C) 2026 The prac authors.\n"
           "License: MIT <https://opensource.org/licenses/MIT>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace pracdat
