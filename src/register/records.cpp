/*
 * Writes worker records into an open save, turned to little-endian first on a host of another
 * order. SaveRecords is the plain form of SaveRecordsWatched: its watcher runs the optional check
 * once, after the save has begun, and passes every other code through.
 */
#include "register/records.h"

std::int32_t WriteRecord(platform::Save& save, const TWorker& worker) {
    std::uint32_t accepted = 0;
    std::int32_t code = 0;
    if constexpr (RecordsAreHostOrder) {
        code = platform::WriteFile(save.file, &worker, RecordSize, accepted);
    } else {
        const TWorker record = HostToRecord(worker);
        code = platform::WriteFile(save.file, &record, RecordSize, accepted);
    }
    // A short write without an error is a failure too: a partial record would shift those after
    // it.
    if (code == 0 && accepted < RecordSize) code = platform::CodeShortWrite;
    if (code != 0) platform::AbandonSave(save);
    return code;
}

std::int32_t SaveRecords(const char* name, const TWorker* workers, std::int32_t count, SaveCheck check, void* context,
                         bool replaceAppeared) {
    return SaveRecordsWatched(
        name, workers, count,
        [&](SaveStep step, std::int32_t code, const platform::Save& save) {
            // A code from the check makes SaveRecordsWatched abandon the save before any record is
            // written.
            if (code == 0 && step == SaveStep::Begun && check != nullptr) return check(save, context);
            return code;
        },
        replaceAppeared);
}
