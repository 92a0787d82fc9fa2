// Records on their way to the system, shared by prac and pracdat: each
// record in one call of 40 bytes, with no buffer of the program's own, and
// the save that keeps the register what it is (platform::BeginSave).
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "register/worker.h"

constexpr std::uint32_t RecordSize = sizeof(TWorker);

// Writes one record of a save. A failure gives the save up at once: a
// register written aside is removed and the old one stays.
std::int32_t WriteRecord(platform::Save& save, const TWorker& worker);

// Saves records 1 to `count` as the whole register `name`; 0 or the code
// of the first failure.
std::int32_t SaveRecords(const char* name, const TWorker* workers, std::int32_t count);
