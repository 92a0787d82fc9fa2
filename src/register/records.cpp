/*
 * Feeds a register to the shared save loop, either as table slots or as raw bytes, cut into
 * record-sized writes. Both ways pass the loop the same watch, which runs the caller's check
 * before the first write and copies the outcome to the caller's optional pointers.
 */
#include "register/records.h"

namespace roster {

std::int32_t WriteRecord(platform::Save& save, const TWorker& worker) {
    if constexpr (RecordsAreHostOrder) {
        return platform::WriteSave(save, &worker, RecordSize);
    } else {
        const TWorker record = HostToRecord(worker);
        return platform::WriteSave(save, &record, RecordSize);
    }
}

namespace {

// The watch of SaveRecords and SaveBytes: the check under the lock once
// the save has begun, the reason of a failure, what was kept.
struct Checked {
    SaveCheck check;
    void* context;
    int* reason;
    platform::StepBackOutcome* stepBack;

    std::int32_t operator()(SaveStep step, std::int32_t code, const platform::Save& save) const {
        if (code == 0 && step == SaveStep::Begun && check != nullptr) code = check(save, context);
        // The loop has already abandoned a failed save by now; ending a save keeps its reason, so
        // it can still be read here.
        if (code != 0 && reason != nullptr) *reason = save.Reason();
        // Copied even when the commit failed, since the step back may have been placed before the
        // failure.
        if (step == SaveStep::Committed && stepBack != nullptr) *stepBack = save.StepBackKept();
        return code;
    }
};

}  // namespace

std::int32_t SaveRecords(const char* name, const TWorker* workers, std::int32_t count, SaveCheck check, void* context,
                         bool replaceAppeared, int* reason, platform::StepBackOutcome* stepBack) {
    if (reason != nullptr) *reason = 0;
    if (stepBack != nullptr) *stepBack = {};
    return SaveRecordsWatched(name, workers, count, Checked{check, context, reason, stepBack}, replaceAppeared);
}

std::int32_t SaveBytes(const char* name, const char* bytes, std::uint32_t size, SaveCheck check, void* context,
                       bool replaceAppeared, int* reason, platform::StepBackOutcome* stepBack) {
    if (reason != nullptr) *reason = 0;
    if (stepBack != nullptr) *stepBack = {};
    // Refused before a save begins, so the watch is not called and the old file is not opened.
    if (size > platform::MaxSaveSize) return platform::CodeFileTooLarge;
    // Rounded up: 85 bytes make 3 pieces, of 40, 40 and 5. Size 0 makes none, and the save goes
    // from begin straight to commit.
    const auto pieces = static_cast<std::int32_t>((size + RecordSize - 1) / RecordSize);
    return SaveWatched(
        name, size, pieces,
        [bytes, size](platform::Save& save, std::int32_t k) {
            const std::uint32_t at = static_cast<std::uint32_t>(k) * RecordSize;
            return platform::WriteSave(save, bytes + at, size - at < RecordSize ? size - at : RecordSize);
        },
        Checked{check, context, reason, stepBack}, replaceAppeared);
}

}  // namespace roster
