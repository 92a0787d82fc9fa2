// The worker line: slot number, name, age and salary in fixed-width fields.
#pragma once

#include <cstdint>

#include "register/worker.h"

// Writes the line of slot `slot` (1 to MaxWorkers) as four statements.
void PrintWorker(const TWorkerTable& workers, std::int32_t slot);
