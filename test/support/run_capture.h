// Runs a piece of the program on the scripted platform until it returns
// or reaches the end of the process.
#pragma once

#include <functional>
#include <optional>

#include "support/fake_platform.h"

// The exit status when the piece ended the process, nothing when it returned.
inline std::optional<int> RunPiece(const std::function<void()>& piece) {
    try {
        piece();
    } catch (const fake::ProcessExit& exit) {
        return exit.status;
    }
    return std::nullopt;
}
