// The run: one fixed sequence from the dialogue to the wait for Enter.
#pragma once

#include <cstdint>

#include "register/worker.h"

namespace prac {

// The register of this run; zero until the first step fills it.
extern roster::TWorkerTable Workers;
extern std::int32_t WorkerCount;

// Runs the whole program and ends the process (status 0, or 1 through
// the error exit).
[[noreturn]] void Run();

}  // namespace prac
