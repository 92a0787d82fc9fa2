// Standard output: one channel for the run with a 128-byte buffer. On a
// console every statement is handed over when it ends; to a file or a pipe
// the text leaves in 128-byte blocks. Failures set IoError.
#pragma once

#include <cstdint>
#include <cstring>

#include "register/worker.h"

#include "platform/platform.h"

constexpr std::uint32_t OutputBufferSize = 128;
// Room past the buffer's 128 bytes: short items are copied in whole, even
// where they cross the end (the part past it then moves to the start once
// the block is handed over), and fixed-size copies may run past an item.
constexpr std::uint32_t OutputSlack = 64;
static_assert(OutputSlack >= MaxNameLength, "a name's whole field is copied past the item's end, into the slack");

// The channel's state: opened by the first item of the run, never closed.
struct OutputChannel {
    enum class State { Unopened, Open, Refused };
    State state = State::Unopened;
    platform::Handle handle = platform::NoHandle;
    bool perStatement = false;  // a console; otherwise 128-byte blocks
    char buffer[OutputBufferSize + OutputSlack] = {};
    std::uint32_t used = 0;
};
extern OutputChannel StandardOutput;

// Appends one item that may fill the buffer: the general case of the
// items below.
void AppendItemSlowly(int blanks, const char* bytes, std::uint32_t count);

// One item of `blanks` blanks and `count` bytes. An item that fits in the
// room left is copied straight in; inlined where the sizes are constants,
// the copies become a few moves.
inline void AppendItem(int blanks, const char* bytes, std::uint32_t count) {
    OutputChannel& out = StandardOutput;
    const std::uint32_t total = static_cast<std::uint32_t>(blanks) + count;
    if (out.state != OutputChannel::State::Open || out.used + total >= OutputBufferSize) {
        AppendItemSlowly(blanks, bytes, count);
        return;
    }
    char* at = out.buffer + out.used;
    if (blanks > 0) std::memset(at, ' ', static_cast<std::size_t>(blanks));
    std::memcpy(at + blanks, bytes, count);
    out.used += total;
}

// Items. A width pads on the left with blanks and never cuts.
// A literal: its length is known when the program is compiled. Every
// literal of the program is ASCII, which every ANSI code page writes as the
// same bytes, so texts go out unconverted.
template <std::uint32_t Size>
void WriteText(const char (&literal)[Size]) {
    AppendItem(0, literal, Size - 1);
}
void WriteInteger(std::int32_t value, int width = 0);

// A name: at most its 20 characters, right-aligned in `width`.
inline void WriteName(const TShortName& name, int width = 0) {
    const auto length = static_cast<std::uint32_t>(UsableNameLength(name));
    const int blanks = width > static_cast<int>(length) ? width - static_cast<int>(length) : 0;
    OutputChannel& out = StandardOutput;
    // The whole 20-byte field is copied, a constant size: the bytes past the
    // name land beyond the item, in free room or the slack. (The exchange
    // line takes this way whenever it does not fit the buffer whole.)
    if (out.state == OutputChannel::State::Open && blanks <= MaxNameLength &&
        out.used + static_cast<std::uint32_t>(blanks) + length < OutputBufferSize) {
        char* at = out.buffer + out.used;
        std::memset(at, ' ', MaxNameLength);
        std::memcpy(at + blanks, name.Chars, MaxNameLength);
        out.used += static_cast<std::uint32_t>(blanks) + length;
        return;
    }
    AppendItemSlowly(blanks, reinterpret_cast<const char*>(name.Chars), length);
}

// Hands over what the buffer holds: at a statement's end on a console, at
// the end of the run, and before the error report. A refusal drops those bytes.
void FlushStandardOutput();

// The statement end: hands the buffer over when standard output is a console.
inline void EndStatement() {
    if (StandardOutput.perStatement) FlushStandardOutput();
}

// CR LF, then the statement end.
inline void WriteLineEnd() {
    AppendItem(0, "\r\n", 2);
    EndStatement();
}

// Room for `count` bytes of items that go in whole without filling the
// buffer (so no hand-over can come between them), or null: then they are
// appended one by one. Up to OutputSlack bytes more may be written past
// them; CommitItems takes the `count` bytes.
inline char* ReserveItems(std::uint32_t count) {
    OutputChannel& out = StandardOutput;
    if (out.state != OutputChannel::State::Open || out.used + count >= OutputBufferSize) return nullptr;
    return out.buffer + out.used;
}
inline void CommitItems(std::uint32_t count) { StandardOutput.used += count; }
