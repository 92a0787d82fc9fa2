#include "console/output.h"

#include <cstring>

#include "numeric/salary_text.h"
#include "failure/io_error.h"
#include "platform/platform.h"

namespace {

using State = OutputChannel::State;
OutputChannel& out = StandardOutput;

bool EnsureOpen() {
    if (out.state == State::Unopened) {
        bool isConsole = false;
        if (platform::OpenStandardOutput(out.handle, isConsole)) {
            out.state = State::Open;
            out.perStatement = isConsole;
        } else {
            out.state = State::Refused;
        }
    }
    if (out.state == State::Refused) IoError = CodeOutputRefused;
    return out.state == State::Open;
}

// A refused hand-over drops the bytes it carried.
bool HandOver() {
    if (out.state != State::Open || out.used == 0) return true;
    const std::int32_t code = platform::WriteStream(out.handle, out.buffer, out.used);
    out.used = 0;
    if (code != 0) IoError = code;
    return code == 0;
}

int Padding(int width, std::uint32_t length) {
    return width > static_cast<int>(length) ? width - static_cast<int>(length) : 0;
}

}  // namespace

OutputChannel StandardOutput;

// An item that fills the buffer is handed over block by block; a refusal
// while it is being appended drops the rest of the item.
void AppendItemSlowly(int blanks, const char* bytes, std::uint32_t count) {
    if (!EnsureOpen()) return;
    while (blanks > 0) {
        out.buffer[out.used++] = ' ';
        --blanks;
        if (out.used == OutputBufferSize && !HandOver()) return;
    }
    while (count > 0) {
        std::uint32_t room = OutputBufferSize - out.used;
        if (room > count) room = count;
        std::memcpy(out.buffer + out.used, bytes, room);
        out.used += room;
        bytes += room;
        count -= room;
        if (out.used == OutputBufferSize && !HandOver()) return;
    }
}


// Every literal of the program is ASCII, which every ANSI code page writes
// as the same bytes, so texts go out unconverted.
void WriteText(const char* text, std::uint32_t length) { AppendItem(0, text, length); }

void WriteInteger(std::int32_t value, int width) {
    char digits[12];
    std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value)
                                        : static_cast<std::uint32_t>(value);
    int start = sizeof digits;
    do {
        digits[--start] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[--start] = '-';
    const auto length = static_cast<std::uint32_t>(static_cast<int>(sizeof digits) - start);
    AppendItem(Padding(width, length), digits + start, length);
}

void WriteReal(double value, int width, int decimals) {
    char text[MaxRealText];
    const std::uint32_t length = FormatReal(value, width, decimals, text);
    AppendItem(0, text, length);
}

void WriteLineEnd() {
    AppendItem(0, "\r\n", 2);
    EndStatement();
}

void EndStatement() {
    if (out.perStatement) HandOver();
}

void FlushStandardOutput() { HandOver(); }
