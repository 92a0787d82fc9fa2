/*
 * Writes the records, as they lie in memory, through one platform save. SaveRecords begins it,
 * lets the check look, writes slot by slot and commits; the first code other than 0 stops all that
 * follows.
 */
#include "storage/records.h"

#include "failure/io_error.h"

std::int32_t WriteRecord(platform::Save& save, const TWorker& worker) {
    std::uint32_t accepted = 0;
    std::int32_t code = platform::WriteFile(save.file, &worker, RecordSize, accepted);
    if (code == 0 && accepted < RecordSize) code = CodeShortWrite;
    // The save is given up here, so SaveRecords only passes the code on.
    if (code != 0) platform::AbandonSave(save);
    return code;
}

std::int32_t SaveRecords(const char* name, const TWorker* workers, std::int32_t count, SaveCheck check,
                         void* context) {
    const std::int32_t records = Bounded(count < 0 ? 0 : count);
    platform::Save save;
    std::int32_t code = platform::BeginSave(name, static_cast<std::uint32_t>(records) * RecordSize, save);
    // The check's code stays in `code`, which also skips the loop and the commit.
    if (code == 0 && check != nullptr && (code = check(save, context)) != 0) platform::AbandonSave(save);
    for (std::int32_t k = 0; code == 0 && k < records; ++k) code = WriteRecord(save, workers[k]);
    return code != 0 ? code : platform::CommitSave(save);
}
