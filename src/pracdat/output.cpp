#include "pracdat/output.h"

#include "platform/platform.h"
#include "pracdat/register_file.h"
#include "pracdat/words.h"

namespace pracdat {

bool WriteOut(const std::string& text) {
    platform::Handle output = 0;
    bool console = false;
    std::int32_t code = platform::OpenStandardOutput(output, console) ? 0 : platform::CodeInvalidHandle;
    if (code == 0 && !text.empty())
        code = platform::WriteStream(output, text.data(), static_cast<std::uint32_t>(text.size()));
    if (code != 0 && code != platform::CodePipeClosed) Message(Say("write error: %1", {ErrorText(code)}));
    return code == 0;
}

void Message(const std::string& message) {
    const std::string line = "pracdat: " + message + "\n";
    platform::WriteStandardError(line.data(), static_cast<std::uint32_t>(line.size()));
}

std::string RecordLine(const std::string& file, std::size_t record, const std::string& what) {
    return Say("%1: record %2: %3", {file, std::to_string(record), what});
}

std::string ErrorText(std::int32_t code) {
    switch (code) {
    case CodeNamedPipe: return Say("a named pipe, not a register file");
    case CodeNotAFile: return Say("not a register file (a socket or the like)");
    case CodeTooLarge: return Say("larger than any register's text (%1 MiB)", {std::to_string(MaxTextSize >> 20)});
    case CodeChanged: return Say("changed while it was being edited");
    default: {
        char text[256];
        platform::SystemErrorText(code, text, sizeof text);
        return text;
    }
    }
}

}  // namespace pracdat
