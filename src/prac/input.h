// Standard input: one reader for the run with a block of at most 128 bytes.
// Reads never fail loudly: a failure sets IoError and the read delivers
// what it delivers at the end of input.
#pragma once

#include <cstdint>

#include "numeric/extended.h"
#include "register/worker.h"

#include "platform/platform.h"

namespace prac {

constexpr std::uint32_t InputBlockSize = 128;

// The reader's state: opened at the first read, never closed.
struct InputChannel {
    bool opened = false;
    bool ended = false;  // end of input lasts for the rest of the run
    platform::Handle handle = platform::NoHandle;
    unsigned char block[InputBlockSize] = {};
    std::uint32_t blockSize = 0;
    std::uint32_t next = 0;  // the next waiting byte of the block
};
extern InputChannel StandardInput;

// Raw bytes up to the line end, at most `maxLength` (at most 20) of them,
// cut after the last whole character of the locale's character set; the
// line end and anything past the limit stay for SkipLine. Code 100 when
// the input has already ended.
void ReadShortText(roster::TShortName& text, int maxLength);
// Code 100 and 0 when the input ends before a token.
std::int32_t ReadInteger();
// Code 100 and 0 when the input ends before a token.
numeric::Extended ReadReal();
// One UTF-16 unit decoded by the process's character set; 26 at the end of input.
std::uint16_t ReadCharacter();
// Drops input up to and including the next line end.
void SkipLine();
// Whether a person types the input at a terminal.
bool InputIsTerminal();

}  // namespace prac
