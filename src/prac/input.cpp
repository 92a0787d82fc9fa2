#include "prac/input.h"

#include <cstring>

#include "numeric/number_forms.h"
#include "prac/error_exit.h"
#include "prac/io_error.h"
#include "platform/platform.h"

namespace prac {

using namespace numeric;
using namespace roster;

namespace {

constexpr int EndOfInput = -1;
constexpr unsigned char EndOfInputMark = 26;  // Ctrl-Z
constexpr int LineFeed = 10;
constexpr int CarriageReturn = 13;
constexpr int MaxIntegerToken = 32;
constexpr int MaxRealToken = 64;
constexpr int MaxCharacterBytes = 7;

InputChannel& in = StandardInput;

bool EnsureOpen() {
    if (!in.opened) in.opened = platform::OpenStandardInput(in.handle);
    if (!in.opened) IoError = platform::CodeInputRefused;
    return in.opened;
}

int TakeByteSlowly() {
    for (;;) {
        if (in.next < in.blockSize) {
            if (in.block[in.next] == EndOfInputMark) return EndOfInput;  // stays waiting
            return in.block[in.next++];
        }
        if (in.ended || !EnsureOpen()) return EndOfInput;
        std::uint32_t delivered = 0;
        const std::int32_t code = platform::ReadStream(in.handle, in.block, InputBlockSize, delivered);
        in.next = 0;
        in.blockSize = code == 0 ? delivered : 0;
        if (code == 0 && delivered == 0) {
            in.ended = true;
            return EndOfInput;
        }
        if (code != 0) {  // for this take only; the next one reads again
            IoError = code;
            return EndOfInput;
        }
    }
}

// The next waiting byte, straight from the block while there is one.
inline int TakeByte() {
    if (in.next < in.blockSize && in.block[in.next] != EndOfInputMark) return in.block[in.next++];
    return TakeByteSlowly();
}

// Only the byte taken last, and only once.
void PutBack() { --in.next; }

// A field that the input ended before has no value: going on with an
// invented one would save blank workers over the register. A read that
// was refused keeps its own code.
void NoValueLeft() {
    if (IoError == 0) IoError = platform::CodeReadBeyondEnd;
}

int CollectToken(char* token, int maxLength) {
    int length = 0;
    while (length < maxLength) {
        const int c = TakeByte();
        if (c == EndOfInput) break;
        if (c <= ' ') {
            PutBack();
            break;
        }
        token[length++] = static_cast<char>(c);
    }
    return length;
}

}  // namespace

InputChannel StandardInput;

void ReadShortText(TShortName& text, int maxLength) {
    unsigned char bytes[MaxNameLength];
    if (maxLength > MaxNameLength) maxLength = MaxNameLength;
    int count = 0;
    bool anyByte = false;
    while (count < maxLength) {
        const int c = TakeByte();
        if (c == EndOfInput) {
            if (!anyByte) NoValueLeft();
            break;
        }
        anyByte = true;
        if (c == LineFeed) {
            PutBack();
            break;
        }
        if (c == CarriageReturn) {
            // Before LF, the pair is left for SkipLine (the LF alone ends its
            // line just the same); a lone CR is dropped.
            const int after = TakeByte();
            if (after == LineFeed) {
                PutBack();
                break;
            }
            if (after != EndOfInput) PutBack();
            continue;
        }
        bytes[count++] = static_cast<std::uint8_t>(c);
    }
    // A longer name is cut after its last whole character, never inside one.
    if (count == maxLength && count > 0) {
        const int next = TakeByte();
        if (next != EndOfInput) PutBack();
        if (next != EndOfInput && next != LineFeed && next != CarriageReturn)
            count = platform::WholeCharacterLength(bytes, count);
    }
    std::memcpy(text.Chars, bytes, static_cast<std::size_t>(count));
    text.Length = static_cast<std::uint8_t>(count);
}

namespace {

// Skips blanks across lines; true when the end of input was met instead of a token.
bool SkipBlanks() {
    for (;;) {
        const int c = TakeByte();
        if (c == EndOfInput) return true;
        if (c > ' ') {
            PutBack();
            return false;
        }
    }
}

}  // namespace

std::int32_t ReadInteger() {
    if (SkipBlanks()) {
        NoValueLeft();
        return 0;
    }
    char token[MaxIntegerToken];
    const int length = CollectToken(token, MaxIntegerToken);
    std::int32_t value = 0;
    if (!ParseIntegerToken(token, length, value)) {
        IoError = platform::CodeInvalidNumber;
        return 0;
    }
    return value;
}

Extended ReadReal() {
    if (SkipBlanks()) {
        NoValueLeft();
        return Extended{};
    }
    char token[MaxRealToken];
    const int length = CollectToken(token, MaxRealToken);
    Extended value;
    switch (ParseRealToken(token, length, value)) {
    case RealToken::Accepted: return value;
    case RealToken::Overflow: RaiseOverflow();
    case RealToken::Rejected: break;
    }
    IoError = platform::CodeInvalidNumber;
    return Extended{};
}

std::uint16_t ReadCharacter() {
    unsigned char bytes[MaxCharacterBytes];
    for (int count = 1;; ++count) {
        const int c = TakeByte();
        bytes[count - 1] = c == EndOfInput ? EndOfInputMark : static_cast<unsigned char>(c);
        std::uint16_t unit = 0;
        if (platform::DecodeCharacter(bytes, count, unit)) return unit;
        if (count == MaxCharacterBytes) {
            IoError = platform::CodeInvalidNumber;
            return 0;
        }
    }
}

bool InputIsTerminal() { return EnsureOpen() && platform::InputIsTerminal(in.handle); }

void SkipLine() {
    for (;;) {
        const int c = TakeByte();
        if (c == EndOfInput || c == LineFeed) return;
        if (c == CarriageReturn) {
            const int after = TakeByte();
            if (after == LineFeed || after == EndOfInput) return;
            PutBack();
        }
    }
}

}  // namespace prac
