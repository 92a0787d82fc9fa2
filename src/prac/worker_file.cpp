#include "prac/worker_file.h"

#include "prac/entry.h"
#include "prac/input.h"
#include "prac/output.h"
#include "prac/error_exit.h"
#include "platform/platform.h"
#include "register/records.h"
#include "save/save.h"

namespace prac {

using namespace roster;

namespace {

// A refusal's code, kept for the CheckIo after the statement; 0 changes nothing.
void RecordIoError(std::int32_t code) {
    if (code != 0) IoError = code;
}

void OpenWorkerFile(platform::Handle& file) { RecordIoError(platform::OpenExistingFile(WorkerFileName, file)); }

void CloseWorkerFile(platform::Handle file) { RecordIoError(platform::CloseFile(file)); }

// The end test, asked of the system anew each time: no whole record is
// left after the current position.
bool AtEndOfFile(platform::Handle file) {
    std::uint64_t position = 0, size = 0;
    const std::int32_t positionCode = platform::FilePosition(file, position);
    const std::int32_t sizeCode = platform::FileSize(file, size);
    RecordIoError(positionCode);
    RecordIoError(sizeCode);
    return positionCode != 0 || sizeCode != 0 || position / RecordSize >= size / RecordSize;
}

void ReadRecord(platform::Handle file, TWorker& worker) {
    std::uint32_t delivered = 0;
    const std::int32_t code = platform::ReadStream(file, &worker, RecordSize, delivered);
    RecordToHost(worker);
    RecordIoError(code != 0 ? code : delivered < RecordSize ? platform::CodeReadBeyondEnd : 0);
}

// Not inlined, nor is EnterWorkers: the report of a failing statement names
// the function that made it.
PRAC_NOINLINE void LoadWorkers(TWorkerTable& workers, std::int32_t& count) {
    // A rewrite that a crash cut short is rolled back before anything is read.
    RecordIoError(platform::RecoverRegister(WorkerFileName));
    CheckIo();
    platform::Handle file = platform::NoHandle;
    OpenWorkerFile(file);
    // A reader's share of the lock: the old register or the new, never one half saved.
    if (IoError == 0) RecordIoError(platform::LockForReading(file, WorkerFileName));
    CheckIo();
    count = 0;
    for (;;) {
        const bool atEnd = AtEndOfFile(file);
        CheckIo();
        // Records past the table's capacity are left unread.
        if (atEnd || count == MaxWorkers) break;
        ++count;
        ReadRecord(file, workers[count - 1]);
        CheckIo();
    }
    CloseWorkerFile(file);
    CheckIo();
}

PRAC_NOINLINE void EnterWorkers(TWorkerTable& workers, std::int32_t& count) {
    WriteText("Zadej pocet pracovniku: ");
    EndStatement();
    CheckIo();
    count = ReadInteger();
    SkipLine();
    // The table has no room for more; fewer than none would save an empty
    // register over the old one on a typing slip.
    if (count > MaxWorkers || count < 0) IoError = platform::CodeInvalidNumber;
    CheckIo();
    for (std::int32_t i = 1; i <= count; ++i) EnterWorker(workers, i);
    SaveWorkers(workers, count);
}

}  // namespace

void LoadOrEnterWorkers(TWorkerTable& workers, std::int32_t& count) {
    // The trial open: a register that cannot be opened counts as absent.
    platform::Handle file = platform::NoHandle;
    OpenWorkerFile(file);
    std::uint16_t answer = 0;
    if (TakeIoError() == 0) {
        WriteText("Cist ze souboru? A/N");
        EndStatement();
        CheckIo();
        answer = ReadCharacter();
        // Enter alone at a terminal gives LF alone: that answer has ended
        // its line, as CR does before LF on a console, and the count is
        // asked at once. From pipes and files the next line goes with it.
        if (answer != '\n' || !InputIsTerminal()) SkipLine();
        CheckIo();
        CloseWorkerFile(file);
        CheckIo();
    }
    if (answer == 'A' || answer == 'a') {
        LoadWorkers(workers, count);
    } else {
        EnterWorkers(workers, count);
    }
}

void SaveWorkers(const TWorkerTable& workers, std::int32_t count) {
    // Each step of the save is a statement of its own, checked as it ends,
    // at a place of its own.
    SaveRecordsWatched(WorkerFileName, workers, count,
                       [](SaveStep step, std::int32_t code, const platform::Save&) PRAC_ALWAYS_INLINE_LAMBDA {
                           RecordIoError(code);
                           CheckIo(__LINE__ * 4 + static_cast<int>(step));
                           return std::int32_t{0};
                       });
}

}  // namespace prac
