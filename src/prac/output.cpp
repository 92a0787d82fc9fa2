/*
 * Takes the items that WriteItems can't place directly, because the channel isn't open yet or they
 * would fill the buffer, and sends full blocks to the platform. The first item opens the channel.
 * Between calls fewer than 128 bytes wait, which leaves the whole slack free for fixed-size
 * copies. Failures stay in IoError for the caller's CheckIo.
 */
#include "prac/output.h"

#include <cstring>

#include "prac/io_error.h"
#include "numeric/salary_text.h"
#include "platform/platform.h"

namespace prac {

using namespace numeric;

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
    // A refused open isn't tried again: each later item that comes here sets the code anew and is
    // dropped.
    if (out.state == State::Refused) IoError = platform::CodeOutputRefused;
    return out.state == State::Open;
}

// A refused hand-over drops the bytes it carried.
bool HandOver() {
    // Nothing to send counts as success, so a flush before the first item neither opens the
    // channel nor sets an error.
    if (out.state != State::Open || out.used == 0) return true;
    const std::int32_t code = platform::WriteStream(out.handle, out.buffer, out.used);
    out.used = 0;
    if (code != 0) IoError = code;
    return code == 0;
}

std::uint32_t Smaller(std::uint32_t a, std::uint32_t b) { return a < b ? a : b; }

}  // namespace

OutputChannel StandardOutput;

void AppendItemSlowly(std::uint32_t blanks, const char* bytes, std::uint32_t count) {
    if (!EnsureOpen()) return;
    std::uint32_t padding = blanks;
    if (padding + count <= OutputSlack) {
        // A short item goes in whole; what passes the end of the block
        // moves to the start once the block has been handed over.
        // (Fixed-size blanks and moves: the slack takes what runs past.)
        std::memset(out.buffer + out.used, ' ', OutputSlack);
        std::memcpy(out.buffer + out.used + padding, bytes, count);
        out.used += padding + count;
        if (out.used < OutputBufferSize) return;
        // With 120 bytes waiting, a 13-byte item makes 133: 128 go out and the last 5 move to the
        // start.
        const std::uint32_t rest = out.used - OutputBufferSize;
        out.used = OutputBufferSize;
        if (HandOver()) {
            std::memcpy(out.buffer, out.buffer + OutputBufferSize, OutputSlack);
            out.used = rest;
        }
        return;
    }
    while (padding > 0) {
        const std::uint32_t part = Smaller(padding, OutputBufferSize - out.used);
        std::memset(out.buffer + out.used, ' ', part);
        out.used += part;
        padding -= part;
        // Emptying a full buffer at once keeps the next part above zero, so the loop ends.
        if (out.used == OutputBufferSize && !HandOver()) return;
    }
    while (count > 0) {
        const std::uint32_t part = Smaller(count, OutputBufferSize - out.used);
        std::memcpy(out.buffer + out.used, bytes, part);
        out.used += part;
        bytes += part;
        count -= part;
        if (out.used == OutputBufferSize && !HandOver()) return;
    }
}

void CopyLongItem(char* at, const char* bytes, std::uint32_t count) { std::memcpy(at, bytes, count); }

void WriteInteger(std::int32_t value, int width) {
    // The longest value, -2147483648, takes 11 characters; the text ends where the array ends.
    char digits[12];
    const char* start = IntegerText(value, digits + sizeof digits);
    const auto length = static_cast<std::uint32_t>(digits + sizeof digits - start);
    WriteItems(OutputItem{start, length, length, Padding(width, length)});
}

void FlushStandardOutput() { HandOver(); }

}  // namespace prac
