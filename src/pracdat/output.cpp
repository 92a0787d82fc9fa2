#include "pracdat/output.h"

#include "platform/platform.h"

namespace pracdat {

namespace {
constexpr std::int32_t CodeBrokenPipe = 232;
}

bool WriteOut(const std::string& text) {
    platform::Handle output = 0;
    bool console = false;
    std::int32_t code = platform::OpenStandardOutput(output, console) ? 0 : 6;
    if (code == 0 && !text.empty())
        code = platform::WriteStream(output, text.data(), static_cast<std::uint32_t>(text.size()));
    if (code != 0 && code != CodeBrokenPipe) Message("write error: " + SystemErrorText(code));
    return code == 0;
}

void Message(const std::string& message) {
    const std::string line = "pracdat: " + message + "\n";
    platform::WriteStandardError(line.data(), static_cast<std::uint32_t>(line.size()));
}

std::string SystemErrorText(std::int32_t code) {
    switch (code) {
    case 2:
    case 3: return "No such file or directory";
    case 4: return "Too many open files";
    case 5: return "Permission denied";
    case 6: return "Bad file descriptor";
    case 8: return "Cannot allocate memory";
    case 32: return "The file is in use by another process";
    case 80: return "File exists";
    case 87: return "Invalid argument";
    case 101: return "Short write";
    case 112: return "No space left on device";
    case 206: return "File name too long";
    case 223: return "File too large";
    case 232: return "Broken pipe";
    case 1117: return "Input/output error";
    case 1921: return "Too many levels of symbolic links";
    default: return "System error " + std::to_string(code);
    }
}

std::int32_t ReadStandardInput(std::string& bytes) {
    platform::Handle input = 0;
    if (!platform::OpenStandardInput(input)) return 6;
    char block[65536];
    for (;;) {
        std::uint32_t delivered = 0;
        const std::int32_t code = platform::ReadStream(input, block, sizeof block, delivered);
        if (code == platform::CodeBrokenPipe) return 0;  // the writer has gone: the end
        if (code != 0) return code;
        if (delivered == 0) return 0;
        bytes.append(block, delivered);
    }
}

}  // namespace pracdat
