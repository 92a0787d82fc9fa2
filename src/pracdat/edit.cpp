#include <string>

#include "platform/platform.h"
#include "pracdat/commands.h"
#include "pracdat/output.h"
#include "storage/records.h"

namespace pracdat {

namespace {

std::int32_t WriteWholeFile(platform::Handle file, const std::string& text) {
    std::uint32_t accepted = 0;
    for (std::size_t at = 0; at < text.size(); at += accepted) {
        const std::int32_t code = platform::WriteFile(file, text.data() + at,
                                                      static_cast<std::uint32_t>(text.size() - at), accepted);
        if (code != 0) return code;
        if (accepted == 0) return 112;
    }
    return 0;
}

// A line from standard input, the answer to a question; empty at its end.
std::string Answer() {
    platform::Handle input = 0;
    std::string line;
    if (!platform::OpenStandardInput(input)) return line;
    for (;;) {
        char byte = 0;
        std::uint32_t delivered = 0;
        if (platform::ReadStream(input, &byte, 1, delivered) != 0 || delivered == 0 || byte == '\n') return line;
        line += byte;
    }
}

std::string EditorCommand() {
    char command[1024];
    if (platform::EnvironmentValue("VISUAL", command, sizeof command)) return command;
    if (platform::EnvironmentValue("EDITOR", command, sizeof command)) return command;
    return platform::DefaultEditor();
}

// Edits the text in the file until it is a valid register, unchanged, or
// given up; saves a valid change.
int EditLoop(const std::string& file, const std::string& path, const std::string& original, const Options& options) {
    const std::string editor = EditorCommand();
    for (;;) {
        int status = 0;
        if (const std::int32_t code = platform::RunEditor(editor.c_str(), path.c_str(), status)) {
            Message("cannot run the editor '" + editor + "': " + SystemErrorText(code) + "; " + file + " is unchanged");
            return 1;
        }
        if (status != 0) {
            Message("the editor '" + editor + "' ended with status " + std::to_string(status) + "; " + file +
                    " is unchanged");
            return 1;
        }
        std::string edited;
        if (const std::int32_t code = ReadWholeFile(path, edited)) {
            Message(path + ": " + SystemErrorText(code) + "; " + file + " is unchanged");
            return 1;
        }
        if (edited == original) {
            Message(file + ": no changes made");
            return 0;
        }
        std::vector<TWorker> workers;
        std::vector<Problem> problems;
        if (ReadWorkers(edited, Format::Csv, options.charsets, workers, problems)) {
            if (const std::int32_t code =
                    SaveRecords(file.c_str(), workers.data(), static_cast<std::int32_t>(workers.size()))) {
                Message(file + ": " + SystemErrorText(code) + "; the edit is in " + path);
                return -1;  // keeps the edit
            }
            return 0;
        }
        ReportProblems(path, problems);
        const std::string question = "pracdat: edit again? (y/n) ";
        platform::WriteStandardError(question.data(), static_cast<std::uint32_t>(question.size()));
        const std::string answer = Answer();
        if (answer.empty() || (answer[0] != 'y' && answer[0] != 'Y')) {
            Message(file + " is unchanged");
            return 1;
        }
    }
}

}  // namespace

int Edit(const Options& options) {
    const std::string file = RegisterOperand(options);
    Register content;
    if (!ReadRegisterOf(file, content, true)) return 1;  // one yet to be made starts empty
    std::string original;
    if (!ExportForUser(file, content, Format::Csv, options.separator.value_or(','), options.charsets,
                       "a saved edit", original))
        return 1;
    char path[1024];
    platform::Handle handle = 0;
    if (const std::int32_t code = platform::CreateTemporaryFile(".csv", path, sizeof path, handle)) {
        Message("cannot make a file to edit: " + SystemErrorText(code));
        return 1;
    }
    const std::int32_t written = WriteWholeFile(handle, original);
    const std::int32_t closed = platform::CloseFile(handle);
    if (written != 0 || closed != 0) {
        Message(std::string(path) + ": " + SystemErrorText(written != 0 ? written : closed));
        platform::RemoveFile(path);
        return 1;
    }
    const int status = EditLoop(file, path, original, options);
    if (status < 0) return 1;  // the edit stays where the message said
    platform::RemoveFile(path);
    return status;
}

}  // namespace pracdat
