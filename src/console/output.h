// Standard output: one channel for the run with a 128-byte buffer. On a
// console every statement is handed over when it ends; to a file or a pipe
// the text leaves in 128-byte blocks. Failures set IoError.
#pragma once

#include <cstdint>

#include "register/worker.h"

#include "platform/platform.h"

constexpr std::uint32_t OutputBufferSize = 128;

// The channel's state: opened by the first item of the run, never closed.
struct OutputChannel {
    enum class State { Unopened, Open, Refused };
    State state = State::Unopened;
    platform::Handle handle = 0;
    bool perStatement = false;  // a console; otherwise 128-byte blocks
    char buffer[OutputBufferSize] = {};
    std::uint32_t used = 0;
};
extern OutputChannel StandardOutput;

// Items. A width pads on the left with blanks and never cuts.
void WriteText(const char* text);
void WriteInteger(std::int32_t value, int width = 0);
void WriteName(const TShortName& name, int width = 0);
void WriteReal(double value, int width, int decimals);
// CR LF, then the statement end.
void WriteLineEnd();

// The statement end: hands the buffer over when standard output is a console.
void EndStatement();

// Hands over what the buffer holds: at the end of the run and before the
// error report.
void FlushStandardOutput();
