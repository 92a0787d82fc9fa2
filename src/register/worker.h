// The worker record and the table that holds the register for one run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace roster {

// The register's file, relative to the current directory, and its capacity.
constexpr char WorkerFileName[] = "prac.dat";
constexpr std::int32_t MaxWorkers = 100;
constexpr std::uint8_t MaxNameLength = 20;

struct TShortName {
    std::uint8_t Length;  // may exceed 20 in a loaded record; only 20 are ever used
    std::uint8_t Chars[MaxNameLength];
};

// Its memory image is also the 40-byte record of "prac.dat", gaps included.
struct TWorker {
    TShortName Name;
    std::uint8_t Gap1[3];
    std::int32_t Age;
    std::uint8_t Gap2[4];
    double Salary;
};

static_assert(sizeof(TWorker) == 40, "a worker is a 40-byte record");
static_assert(offsetof(TWorker, Age) == 24, "Age lies at offset 24");
static_assert(offsetof(TWorker, Salary) == 32, "Salary lies at offset 32");

// Slots 1 to MaxWorkers; slot i is element i - 1.
using TWorkerTable = TWorker[MaxWorkers];

// A count held to the table: no slot past MaxWorkers is ever used.
inline std::int32_t Bounded(std::int32_t count) { return count < MaxWorkers ? count : MaxWorkers; }

// The number of name characters that may be used: never past the record's 20.
inline int UsableNameLength(const TShortName& name) {
    return name.Length < MaxNameLength ? name.Length : MaxNameLength;
}

}  // namespace roster
