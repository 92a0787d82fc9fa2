// The register's file in prac's run: loaded on the answer A, or entered at
// the console and saved.
#pragma once

#include <cstdint>

#include "register/worker.h"

namespace prac {

// Asks whether to load an existing register; loads it, or asks for every
// worker at the console and saves the new register.
void LoadOrEnterWorkers(roster::TWorkerTable& workers, std::int32_t& count);

// Replaces the register's file with slots 1 to `count` (0 to MaxWorkers): after any
// failure it holds the old register whole, after success the new one.
void SaveWorkers(const roster::TWorkerTable& workers, std::int32_t count);

}  // namespace prac
