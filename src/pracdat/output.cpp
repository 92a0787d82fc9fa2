/*
 * Carries the program's results to standard output and its messages to standard error, and puts
 * failures into words. WriteOut sends bytes untouched, WriteOutText sends text through the
 * platform layer, and WriteOutIn chooses between them by whether a console is there. Error, and
 * Message with its prefix, serve the complaints, with ErrorText supplying the reason.
 */
#include "pracdat/output.h"

#include "platform/platform.h"
#include "pracdat/text.h"
#include "pracdat/register_file.h"
#include "pracdat/words.h"

namespace pracdat {

// Opens the output even for an empty text, so a missing standard output is still reported. A
// reader that closed the pipe early gets no message, but the result is false all the same.
bool WriteOut(const std::string& text) {
    platform::Handle output = platform::NoHandle;
    bool console = false;
    platform::Result code = platform::OpenStandardOutput(output, console) ? 0 : platform::CodeInvalidHandle;
    if (code == 0 && !text.empty())
        code = platform::WriteStream(output, text.data(), static_cast<std::uint32_t>(text.size()));
    if (code != 0 && code != platform::CodePipeClosed) Message(Say("write error: %1", {ErrorText(code)}));
    return code == 0;
}

bool WriteOutText(const std::string& text) {
    const platform::Result code =
        platform::WriteText(platform::Stream::Output, text.data(), static_cast<std::uint32_t>(text.size()));
    if (code != 0 && code != platform::CodePipeClosed) Message(Say("write error: %1", {ErrorText(code)}));
    return code == 0;
}

// A file or pipe gets the exact bytes, byte-order mark included. A console gets the text without
// the mark, converted to UTF-8; with no named set, or when the conversion fails, the bytes go out
// as they are.
bool WriteOutIn(const std::string& bytes, const std::string& charset) {
    if (!platform::StreamIsConsole(platform::Stream::Output)) return WriteOut(bytes);
    // A console shows characters: the text's, decoded from its set.
    const std::string text = bytes.substr(Utf8MarkLength(bytes));
    std::string utf8;
    return WriteOutText(!charset.empty() && ToUtf8(charset, text, utf8) ? utf8 : text);
}

void Error(const std::string& text) {
    platform::WriteText(platform::Stream::Error, text.data(), static_cast<std::uint32_t>(text.size()));
}

void Message(const std::string& message) { Error("pracdat: " + message + "\n"); }

std::string Shown(const std::string& file) { return file == "-" ? Say("standard input") : file; }

std::string RecordLine(const std::string& file, std::size_t record, const std::string& what) {
    return Say("%1: record %2: %3", {file, std::to_string(record), what});
}

// The program's own codes and two of the platform's get their own wording; the rest is left to the
// system's description, which also needs the reason. Shifting MaxTextSize by 20 bits turns bytes
// into MiB.
std::string ErrorText(platform::Result refusal) {
    switch (refusal.code) {
    case CodeNamedPipe: return Say("a named pipe, not a register file");
    case CodeNotAFile: return Say("not a register file (a socket or the like)");
    case CodeTooLarge: return Say("larger than any register's text (%1 MiB)", {std::to_string(MaxTextSize >> 20)});
    case CodeChanged: return Say("changed while it was being edited");
    case CodeAppeared: return Say("made by another program meanwhile");
    case CodeNotARegister: return Say("not a register");
    case CodeCharsetChange: return Say("its names are in another character set");
    case platform::CodeNotSupported:
        return Say(
            "this file system cannot put a new register in place without the risk of replacing one that another "
            "program makes meanwhile; make an empty register there first (an empty file will do), then save over it");
    case platform::CodeLockViolation:
        return Say("locked by another program for longer than %1 seconds", {std::to_string(platform::LockWaitSeconds)});
    default: {
        char text[256];
        platform::SystemErrorText(refusal.code, refusal.reason, text, sizeof text);
        return text;
    }
    }
}

}  // namespace pracdat
