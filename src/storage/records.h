// Records on their way to the system, shared by prac and pracdat: each
// record in one call of 40 bytes, with no buffer of the program's own, and
// the save that keeps the register what it is (platform::BeginSave).
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "register/worker.h"

constexpr std::uint32_t RecordSize = sizeof(TWorker);
static_assert(MaxWorkers * RecordSize <= platform::MaxSaveSize, "a save keeps a whole register");

// Writes one record of a save. A failure gives the save up at once: the
// old register stays, or is put back.
std::int32_t WriteRecord(platform::Save& save, const TWorker& worker);

// A look at the register under the save's lock, before anything is
// written: a code other than 0 gives the save up with that code.
using SaveCheck = std::int32_t (*)(const platform::Save& save, void* context);

// Saves records 1 to `count` as the whole register `name`; 0 or the code
// of the first failure.
std::int32_t SaveRecords(const char* name, const TWorker* workers, std::int32_t count, SaveCheck check = nullptr,
                         void* context = nullptr);
