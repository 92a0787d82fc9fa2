// Runs a piece of the program on the scripted platform until it returns
// or reaches the end of the process.
#pragma once

#include <csetjmp>
#include <optional>

#include "support/fake_platform.h"

// The exit status when the piece ended the process, nothing when it
// returned. The scripted ExitProcess comes back here by longjmp: the frames
// it leaves are the program's and the piece's, which own nothing to destroy.
template <typename Piece>
std::optional<int> RunPiece(const Piece& piece) {
    std::jmp_buf exit;
    fake::exitPoint = &exit;
    if (setjmp(exit) != 0) {
        fake::exitPoint = nullptr;
        return fake::state.exitStatus;
    }
    piece();
    fake::exitPoint = nullptr;
    return std::nullopt;
}
