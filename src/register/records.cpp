#include "register/records.h"

std::int32_t WriteRecord(platform::Save& save, const TWorker& worker) {
    if constexpr (RecordsAreHostOrder) {
        return platform::WriteSave(save, &worker, RecordSize);
    } else {
        const TWorker record = HostToRecord(worker);
        return platform::WriteSave(save, &record, RecordSize);
    }
}

std::int32_t SaveRecords(const char* name, const TWorker* workers, std::int32_t count, SaveCheck check, void* context,
                         bool replaceAppeared, int* reason) {
    if (reason != nullptr) *reason = 0;
    return SaveRecordsWatched(
        name, workers, count,
        [&](SaveStep step, std::int32_t code, const platform::Save& save) {
            if (code == 0 && step == SaveStep::Begun && check != nullptr) code = check(save, context);
            if (code != 0 && reason != nullptr) *reason = save.Reason();
            return code;
        },
        replaceAppeared);
}
