// The dialogue that asks for one worker.
#pragma once

#include <cstdint>

#include "register/worker.h"

namespace prac {

// Prompts for and reads slot `slot` (1 to MaxWorkers) of the table.
void EnterWorker(roster::TWorkerTable& workers, std::int32_t slot);

}  // namespace prac
