// Standard output: one channel for the run with a 128-byte buffer. On a
// console every statement is handed over when it ends; to a file or a pipe
// the text leaves in 128-byte blocks. Failures set IoError.
#pragma once

#include <cstdint>
#include <cstring>

#include "register/worker.h"

#include "platform/platform.h"
#include "portability/portability.h"

namespace prac {

constexpr std::uint32_t OutputBufferSize = 128;
// Room past the buffer's 128 bytes: short items are copied in whole, even
// where they cross the end (the part past it then moves to the start once
// the block is handed over), and fixed-size copies may run past an item.
constexpr std::uint32_t OutputSlack = 64;
static_assert(OutputSlack >= roster::MaxNameLength,
              "a name's whole field is copied past the item's end, into the slack");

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

// An item: `blanks` blanks, then `count` bytes. `readable` is how many
// bytes at `bytes` may be read (at most OutputSlack more than `count`): an
// item no longer than that is copied whole at that fixed size, which the
// compiler makes a few moves where it is a constant, and what the copy
// writes past the item lands in free room or the slack.
struct OutputItem {
    const char* bytes;
    std::uint32_t count;
    std::uint32_t readable;
    std::uint32_t blanks = 0;
};

// An item that fills the buffer, handed over block by block; a refusal
// while it is being appended drops the rest of the item.
void AppendItemSlowly(std::uint32_t blanks, const char* bytes, std::uint32_t count);

// An item longer than what may be read past its start: apart, so that the
// compiler keeps the usual copy's constant size.
PRAC_NOINLINE void CopyLongItem(char* at, const char* bytes, std::uint32_t count);

// One item into the room it fits in, at `at`; where the next goes.
PRAC_ALWAYS_INLINE char* PlaceItem(char* at, OutputItem item) {
    if (item.blanks > 0) std::memset(at, ' ', item.blanks);
    at += item.blanks;
    if (item.count <= item.readable) {
        std::memcpy(at, item.bytes, item.readable);
    } else {
        CopyLongItem(at, item.bytes, item.count);
    }
    return at + item.count;
}

// The one way text enters the buffer: a statement's items, in one piece
// when they go in without filling it (so no hand-over can come between
// them), otherwise each item alone the same way; an item that fills the
// buffer goes in block by block, each hand-over where the buffer fills.
// Inline and unrolled, and the items taken by value, so that the sizes the
// compiler knows stay constants.
template <typename... Items>
PRAC_ALWAYS_INLINE void WriteItems(Items... items) {
    OutputChannel& out = StandardOutput;
    const std::uint32_t total = ((items.blanks + items.count) + ...);
    if (out.state != OutputChannel::State::Open || out.used + total >= OutputBufferSize) {
        if constexpr (sizeof...(items) == 1) {
            (AppendItemSlowly(items.blanks, items.bytes, items.count), ...);
        } else {
            (WriteItems(items), ...);
        }
        return;
    }
    char* at = out.buffer + out.used;
    ((at = PlaceItem(at, items)), ...);
    out.used += total;
}

// A width pads on the left with blanks and never cuts.
inline std::uint32_t Padding(int width, std::uint32_t length) {
    return width > static_cast<int>(length) ? static_cast<std::uint32_t>(width) - length : 0;
}

// Items. A literal: its length is known when the program is compiled.
// Every literal of the program is ASCII, which every ANSI code page writes
// as the same bytes, so texts go out unconverted.
template <std::uint32_t Size>
OutputItem TextItem(const char (&literal)[Size]) {
    return {literal, Size - 1, Size - 1};
}

// A name: at most its 20 characters, right-aligned in `width`; its whole
// 20-byte field may be read.
inline OutputItem NameField(const roster::TShortName& name, int width = 0) {
    const auto length = static_cast<std::uint32_t>(roster::UsableNameLength(name));
    return {reinterpret_cast<const char*>(name.Chars), length, roster::MaxNameLength, Padding(width, length)};
}

template <std::uint32_t Size>
void WriteText(const char (&literal)[Size]) {
    WriteItems(TextItem(literal));
}
inline void WriteName(const roster::TShortName& name, int width = 0) { WriteItems(NameField(name, width)); }
void WriteInteger(std::int32_t value, int width = 0);

// Hands over what the buffer holds: at a statement's end on a console, at
// the end of the run, and before the error report. A refusal drops those bytes.
void FlushStandardOutput();

// The statement end: hands the buffer over when standard output is a console.
inline void EndStatement() {
    if (StandardOutput.perStatement) FlushStandardOutput();
}

// CR LF, then the statement end.
inline void WriteLineEnd() {
    WriteText("\r\n");
    EndStatement();
}

}  // namespace prac
