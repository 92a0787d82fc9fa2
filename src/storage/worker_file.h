// "prac.dat": the register carried from run to run, 40-byte records.
#pragma once

#include <cstdint>

#include "register/worker.h"

// The name of the register, relative to the current directory.
constexpr const char* WorkerFileName = "prac.dat";

// Asks whether to load an existing register; loads it, or asks for every
// worker at the console and saves the new register.
void LoadOrEnterWorkers(TWorkerTable& workers, std::int32_t& count);

// Replaces "prac.dat" with slots 1 to `count` (0 to MaxWorkers): after any
// failure it holds the old register whole, after success the new one.
void SaveWorkers(const TWorkerTable& workers, std::int32_t count);
