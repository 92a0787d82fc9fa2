// The worker line on standard output (its layout: register/worker_text.h).
#pragma once

#include <cstdint>

#include "register/worker.h"

namespace prac {

// Writes the line of slot `slot` (1 to MaxWorkers) as four statements: the
// number, the name, the age, and the salary with the line end.
void PrintWorker(const roster::TWorkerTable& workers, std::int32_t slot);

}  // namespace prac
