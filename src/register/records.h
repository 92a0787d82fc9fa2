// The register's file on its way to the system, shared by prac and pracdat:
// each record in one call of 40 bytes, with no buffer of the program's own,
// and the one save loop of both programs over the save that keeps the
// register what it is (save/save.h).
#pragma once

#include <bit>
#include <cstdint>

#include "platform/platform.h"
#include "portability/portability.h"
#include "register/worker.h"
#include "save/save.h"

namespace roster {

constexpr std::uint32_t RecordSize = sizeof(TWorker);
static_assert(MaxWorkers * RecordSize <= platform::MaxSaveSize, "a save keeps a whole register");

// A record holds its age and salary little-endian; a slot of the table, as
// the host holds numbers. On a little-endian host they are the same bytes
// and nothing is done; elsewhere the two numbers are turned round, and
// every other byte (the name, the gaps) stays as it is.
constexpr bool RecordsAreHostOrder = std::endian::native == std::endian::little;

// A slot whose 40 bytes were just read from a record.
PRAC_ALWAYS_INLINE void RecordToHost(TWorker& worker) {
    if constexpr (!RecordsAreHostOrder) {
        worker.Age = std::bit_cast<std::int32_t>(portability::ByteSwap(std::bit_cast<std::uint32_t>(worker.Age)));
        worker.Salary = std::bit_cast<double>(portability::ByteSwap(std::bit_cast<std::uint64_t>(worker.Salary)));
    }
}
// The record's bytes of a slot.
PRAC_ALWAYS_INLINE TWorker HostToRecord(const TWorker& worker) {
    TWorker record = worker;
    RecordToHost(record);  // the same turn, either way
    return record;
}

// Writes one record of a save: 0, or the failure's code (the loop below
// gives the save up).
std::int32_t WriteRecord(platform::Save& save, const TWorker& worker);

enum class SaveStep { Begun, Record, Committed };

// Saves `size` bytes in `pieces` writes as the whole register `name`:
// begins the save, has `writePiece(save, k)` write piece k, commits. Each step's
// code (0, or its failure) goes to `watch(step, code, save)`, which gives
// the code to go on with: 0 goes on, anything else ends the save with that
// code. The loop alone gives a save up: a failed step's before the watch
// hears of it (prac's watch ends the run), a step the watch refuses after;
// either way the old register stays. Without `replaceAppeared`, a register
// made by another program since the save began is kept (platform::BeginSave).
template <typename WritePiece, typename Watch>
PRAC_ALWAYS_INLINE std::int32_t SaveWatched(const char* name, std::uint32_t size, std::int32_t pieces,
                                            const WritePiece& writePiece, const Watch& watch, bool replaceAppeared) {
    platform::Save save;
    const auto decide = [&](SaveStep step, std::int32_t done) PRAC_ALWAYS_INLINE_LAMBDA {
        if (done != 0) platform::AbandonSave(save);  // nothing once the save has ended
        const std::int32_t decided = watch(step, done, save);
        if (decided != 0) platform::AbandonSave(save);
        return decided;
    };
    std::int32_t code = decide(SaveStep::Begun, platform::BeginSave(name, size, save, replaceAppeared));
    for (std::int32_t k = 0; code == 0 && k < pieces; ++k) code = decide(SaveStep::Record, writePiece(save, k));
    if (code == 0) code = decide(SaveStep::Committed, platform::CommitSave(save));
    return code;
}

// Saves records 1 to `count` (0 to MaxWorkers) as the whole register
// `name`, a record in each write, as SaveWatched says.
template <typename Watch>
PRAC_ALWAYS_INLINE std::int32_t SaveRecordsWatched(const char* name, const TWorker* workers, std::int32_t count,
                                                   const Watch& watch, bool replaceAppeared = true) {
    const std::int32_t records = count < 0 ? 0 : Bounded(count);
    return SaveWatched(
        name, static_cast<std::uint32_t>(records) * RecordSize, records,
        [workers](platform::Save& save, std::int32_t k)
            PRAC_ALWAYS_INLINE_LAMBDA { return WriteRecord(save, workers[k]); },
        watch, replaceAppeared);
}

// A look at the register under the save's lock, before anything is
// written: a code other than 0 gives the save up with that code.
using SaveCheck = std::int32_t (*)(const platform::Save& save, void* context);

// Saves as above, stopping at the first failure: 0 or its code, in
// `reason` the system's own reason for it (platform::SystemErrorText), and
// in `stepBack` what the save kept of the register it replaced.
std::int32_t SaveRecords(const char* name, const TWorker* workers, std::int32_t count, SaveCheck check = nullptr,
                         void* context = nullptr, bool replaceAppeared = true, int* reason = nullptr,
                         platform::StepBackOutcome* stepBack = nullptr);
// The same of a register's bytes as they stand (at most MaxSaveSize), a
// record in each write and what is left in the last: what a step back put
// back holds, whole records or not.
std::int32_t SaveBytes(const char* name, const char* bytes, std::uint32_t size, SaveCheck check = nullptr,
                       void* context = nullptr, bool replaceAppeared = true, int* reason = nullptr,
                       platform::StepBackOutcome* stepBack = nullptr);

}  // namespace roster
