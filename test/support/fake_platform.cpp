/*
 * Answers the program's calls to the system from memory, so that a test can run it, make chosen
 * calls fail and look at what it did. Nearly everything a test sets or reads back stands in
 * fake::state: the queued input, the bytes handed over, the register's file and the files beside
 * it. Reset comes before a run, and ExitProcess ends the run by jumping back to fake::exitPoint.
 * In a save, OpenReplaced comes first, as it makes the positions that later calls use. The save's
 * calls are logged in state.saveCalls, whose index picks the one to fail, and changes that took
 * effect go to state.disk in their order.
 */
#include "support/fake_platform.h"

#ifndef _WIN32
#include <iconv.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "prac/error_exit.h"
#include "prac/input.h"
#include "prac/output.h"
#include "prac/io_error.h"
#include "platform/platform.h"
#include "prac/run.h"
#include "platform/save_system.h"
#include "pracdat/exchange.h"

namespace fake {

// Set by the test before a run and read by it afterwards. filePosition and linkedName are kept
// outside it and are restarted by the calls that open the register.
Platform state;
// Must point to a setjmp whose function has not returned yet; null when no run is under way, and
// then ExitProcess aborts.
std::jmp_buf* exitPoint = nullptr;

// Puts back both the fake's state and the program's own globals, which would otherwise carry over
// from one run to the next in the same process. exitPoint is left as it is.
void Reset() {
    state = Platform{};
    prac::StandardInput = prac::InputChannel{};
    prac::StandardOutput = prac::OutputChannel{};
    prac::IoError = 0;
    // Cleared as raw bytes, which is right only while the elements of Workers are plain data.
    std::memset(&prac::Workers, 0, sizeof prac::Workers);
    prac::WorkerCount = 0;
    prac::SetOutputFlush(prac::FlushStandardOutput);  // as the run hands it over
}

// Joins the pieces in the order they were handed over; a refused one shows as "[refused]" in its
// place.
std::string Output() {
    std::string all;
    for (const std::string& piece : state.handOvers) all += piece;
    return all;
}

}  // namespace fake

namespace platform {

using fake::state;

namespace {
// Differs from the 0 and 1 given out for the standard streams, which is how ReadStream tells the
// register's file from the input.
constexpr Handle FileHandle = 7;
// A single position for the file, whatever the handle: OpenExistingFile sets it to 0 and
// ReadFromFile moves it on.
std::uint64_t filePosition = 0;
}  // namespace

void StartUp() {}

// Does not return. The status is stored first, because nothing after the jump is run here.
void ExitProcess(int status) {
    state.exitStatus = status;
    // Back to RunPiece: no frame between holds anything to destroy.
    if (fake::exitPoint != nullptr) std::longjmp(*fake::exitPoint, 1);
    std::abort();  // a run's end outside RunPiece
}

// The handle is set even when the opening is refused; the result alone tells.
bool OpenStandardInput(Handle& input) {
    input = 0;
    return !state.inputRefused;
}

bool OpenStandardOutput(Handle& output, bool& isConsole) {
    output = 1;
    isConsole = state.outputIsConsole;
    return !state.outputRefused;
}

bool InputIsTerminal(Handle) { return state.inputIsTerminal; }

namespace {

// The register file's content, from where the last read ended.
Result ReadFromFile(void* buffer, std::uint32_t size, std::uint32_t& delivered) {
    // Needs a file to be there: OpenExistingFile gives out FileHandle only when there is one.
    const std::string& content = *state.file;
    // The comparison keeps the unsigned subtraction from wrapping round. With 10 bytes, position 8
    // and size 4, 2 bytes are available and delivered; the next read delivers 0, which is the end
    // of the file.
    const std::uint64_t available = content.size() > filePosition ? content.size() - filePosition : 0;
    delivered = static_cast<std::uint32_t>(available < size ? available : size);
    std::memcpy(buffer, content.data() + filePosition, delivered);
    filePosition += delivered;
    return 0;
}

}  // namespace

// The register's file is read from state.file; any other handle takes the next entry of
// state.reads, at most one a call, so a test decides where the input is split.
Result ReadStream(Handle handle, void* buffer, std::uint32_t size, std::uint32_t& delivered) {
    if (handle == FileHandle) return ReadFromFile(buffer, size, delivered);
    // Counts reads of the queued input alone, not those of the register's file.
    ++state.readCalls;
    delivered = 0;
    // An empty queue is the end of the input: success with nothing delivered.
    if (state.reads.empty()) return 0;
    fake::Read read = state.reads.front();
    state.reads.pop_front();
    // The entry is already off the queue, so a refusal happens once and the next call goes on with
    // what follows.
    if (read.refusal != 0) return read.refusal;
    // With size 4 and "abcdefghij" queued, "efghij" goes back to the front and "abcd" is
    // delivered. The rest has to be taken before resize cuts it off.
    if (read.bytes.size() > size) {  // the rest comes with the next read
        state.reads.push_front({read.bytes.substr(size)});
        read.bytes.resize(size);
    }
    std::memcpy(buffer, read.bytes.data(), read.bytes.size());
    delivered = static_cast<std::uint32_t>(read.bytes.size());
    return 0;
}

// Each call adds one piece to state.handOvers, refused or not, so the indexes in failHandOver
// count attempts from 0.
Result WriteStream(Handle, const void* bytes, std::uint32_t size) {
    const int index = static_cast<int>(state.handOvers.size());
    state.handOvers.emplace_back(static_cast<const char*>(bytes), size);
    const auto failure = state.failHandOver.find(index);
    if (failure == state.failHandOver.end()) return 0;
    // Takes the place of the bytes, so that a test sees where in the output the refused piece
    // would have been.
    state.handOvers.back() = "[refused]";
    return failure->second;
}

void WriteStandardError(const char* bytes, std::uint32_t size) { state.standardError.append(bytes, size); }

// Locks are granted at once, so there is never a wait to give notice of.
Result LockForReading(Handle, const char*) { return 0; }
void SetLockWaitNotice(void (*)(const char*)) {}

// A missing file is reported before openCode is looked at. Opening starts the reading from the
// beginning again.
Result OpenExistingFile(const char*, Handle& file) {
    if (!state.file) return CodeFileNotFound;
    if (state.openCode != 0) return state.openCode;
    filePosition = 0;
    file = FileHandle;
    return 0;
}

Result FilePosition(Handle, std::uint64_t& position) {
    position = filePosition;
    return 0;
}

// A missing file has size 0 here and is no failure.
Result FileSize(Handle, std::uint64_t& size) {
    size = state.file ? state.file->size() : 0;
    return 0;
}

Result WriteFile(Handle, const void*, std::uint32_t, std::uint32_t& accepted) {
    accepted = 0;
    return CodeAccessDenied;  // nothing but a save writes here
}

Result CloseFile(Handle) { return 0; }

// The words tell the reason given with the code from a code without one.
void SystemErrorText(std::int32_t code, std::int32_t reason, char* text, std::uint32_t size) {
    // Code 5 alone gives "system error 5"; with reason 4242 it gives "system error 5 (reason
    // 4242)".
    if (reason == 0) {
        std::snprintf(text, size, "system error %d", static_cast<int>(code));
        return;
    }
    std::snprintf(text, size, "system error %d (reason %d)", static_cast<int>(code), reason);
}

// A byte is its own unit, so 0xE9 gives 0x00E9; two or more bytes are never one character,
// whatever state.utf8 says.
bool DecodeCharacter(const unsigned char* bytes, int count, std::uint16_t& unit) {
    if (count != 1) return false;  // a single-byte character set
    unit = bytes[0];
    return true;
}

// UTF-8 when the test asks for a multibyte character set.
int WholeCharacterLength(const unsigned char* bytes, int count) {
    // Without UTF-8 each byte is a whole character, so nothing is held back.
    if (!state.utf8) return count;
    int whole = 0;
    while (whole < count) {
        const unsigned char lead = bytes[whole];
        // The length follows from the first byte. One that cannot begin a longer character, such
        // as 0x80 or 0xFF, counts as a character of one byte, so the loop moves on.
        int length = lead >= 0xC2 && lead <= 0xDF   ? 2
                     : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                    : 1;
        // Looks only at the bytes that are there. One that does not continue the character makes
        // the first byte count alone, and the new length also ends this loop.
        for (int i = 1; i < length && whole + i < count; ++i)
            if ((bytes[whole + i] & 0xC0) != 0x80) length = 1;
        // The last character is cut off by the end of the buffer. For 'a' followed by 0xC3 the
        // count is 2, but 1 + 2 goes past it, so the result is 1.
        if (whole + length > count) break;
        whole += length;
    }
    return whole;
}

bool ExecutableDirectory(char*, std::uint32_t) { return false; }
void ExecutableName(char* buffer, std::uint32_t size) {
    // strncpy writes no end when the name fills the buffer, so the last byte is set by hand: size
    // 3 gives "pr". The size must not be 0.
    std::strncpy(buffer, "prac", size);
    buffer[size - 1] = '\0';
}

std::uintptr_t ImageBase() { return 0; }

}  // namespace platform

// The save's system over the one directory: "prac.dat" is state.file
// (state.registerIsDevice: a device), and what the save makes beside it is
// in state.beside. Each call is logged, may be failed by its index, and
// lets a test act before it.
namespace platform::save_system {

namespace {

// The four files of a save, told apart by FileOf and Content. OldHandle is the register itself.
constexpr Handle OldHandle = 8;
constexpr Handle AsideHandle = 9;
constexpr Handle JournalHandle = 10;
constexpr Handle StepBackHandle = 11;
// Made from the layer's own suffixes, so the names looked up in state.beside follow a change to
// them.
const std::string JournalName = std::string("prac.dat") + JournalSuffix;
const std::string StepBackName = std::string("prac.dat") + StepBackSuffix;
constexpr std::int32_t FakeReason = 4242;  // a system's reason, to see it travel

// Where WriteNext goes on writing. It is kept within Files by MakeState in OpenReplaced, which has
// to run before StateOf is used.
struct FakeState {
    std::uint64_t oldPosition = 0, asidePosition = 0;
};

// Logs the call; true when the test fails it.
bool Fails(Files& files, const char* name, bool changes) {
    // The call's place among all logged calls, from 0. It is taken before the test's function
    // runs, which may change the state or even name this very index as one to fail.
    const int index = static_cast<int>(state.saveCalls.size());
    if (state.beforeSaveCall) state.beforeSaveCall(index, name);
    state.saveCalls.push_back({name, state.held, changes});
    if (state.failSaveCalls.count(index) == 0) return false;
    // Tells a test which call failed: the one with index 3 leaves reason 1003.
    files.reason = 1000 + index;
    return true;
}
// For calls that cannot report a failure. They take up an index all the same, so they count when a
// test works out which call to fail.
void Logged(const char* name, bool changes) {
    const int index = static_cast<int>(state.saveCalls.size());
    if (state.beforeSaveCall) state.beforeSaveCall(index, name);
    state.saveCalls.push_back({name, state.held, changes});
}

// Under Windows' rules the temporary part is added to the register's name; otherwise it is the
// whole name. TemporaryStem gives the stem to match.
std::string NameOf(const Files& files, const char* temporary) {
    return state.windowsRules ? std::string(files.name) + temporary : std::string(temporary);
}
std::string TemporaryName(const Files& files) { return NameOf(files, files.temporary); }
std::string StepBackTemporaryName(const Files& files) { return NameOf(files, files.stepBackTemporary); }

// The names used in state.disk for a file's content, which stay the same whatever temporary name
// it has; a Create entry ties the two together.
std::string FileOf(Handle file) {
    return file == AsideHandle      ? "temporary"
           : file == JournalHandle  ? "journal"
           : file == StepBackHandle ? "stepback"
                                    : "register";
}

// The name the step back is linked under while it is made, if any.
std::string linkedName;

// A change to the register's file reaches its other names.
void RegisterChanged() {
    // Names of one file are kept here as separate copies, so a change made in place has to be
    // copied to each of them.
    if (state.stepBackIsRegister && state.beside.count(StepBackName) != 0) state.beside[StepBackName] = *state.file;
    if (!linkedName.empty() && state.beside.count(linkedName) != 0) state.beside[linkedName] = *state.file;
}

// Callers come here after their refusals, so a call that failed leaves no entry.
void Disk(fake::DiskOp::Kind kind, std::string file, std::string to = "", std::uint64_t offset = 0,
          std::string bytes = "") {
    state.disk.push_back({kind, std::move(file), std::move(to), offset, std::move(bytes)});
}

// Looking up a name in state.beside makes an empty entry if there is none, so the file should have
// been created or opened first. The register needs state.file to be set.
std::string& Content(Handle file, const Files& files) {
    if (file == AsideHandle) return state.beside[TemporaryName(files)];
    if (file == JournalHandle) return state.beside[JournalName];
    if (file == StepBackHandle) return state.beside[StepBackTemporaryName(files)];
    return *state.file;
}

// Lets a test tell the calls by file: "Sync" becomes "SyncJournal" or "SyncStepBack", and stays
// "Sync" for the register and the file written aside. The pointer holds until the next call of
// Named.
const char* Named(const char* call, Handle file) {
    static std::string named;
    named = std::string(call) + (file == JournalHandle ? "Journal" : file == StepBackHandle ? "StepBack" : "");
    return named.c_str();
}

// Used and moved by WriteNext alone; ReadAt and WriteAt are given their offset.
std::uint64_t& Position(Files& files, Handle file) {
    FakeState& fake = StateOf<FakeState>(files);
    return file == AsideHandle ? fake.asidePosition : fake.oldPosition;
}

}  // namespace

void TemporaryStem(const Files& files, const char*& stem, std::size_t& longestName) {
    Logged("TemporaryStem", false);
    // An empty stem and no length to keep to under Windows' rules, as NameOf puts the register's
    // name in front itself.
    stem = state.windowsRules ? "" : files.name;
    longestName = state.windowsRules ? 0 : 255;
}

void RandomForNames(unsigned char* bytes, int count) {
    Logged("RandomForNames", false);
    // Not random, so that a test knows the names beforehand: with 3 bytes the first call gives 0,
    // 1, 2 and the second 7, 8, 9. Names still differ from one call to the next.
    for (int i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(state.randomCalls * 7 + i);
    ++state.randomCalls;
}

std::int32_t OpenReplaced(Files& files) {
    MakeState<FakeState>(files);
    // Forgets a link that an earlier save left unplaced.
    linkedName.clear();
    if (Fails(files, "OpenReplaced", false)) return state.failSaveCode;
    // Sets the reason and returns the code, in one statement by the comma.
    if (state.replaceCode != 0) return files.reason = FakeReason, state.replaceCode;
    state.replacementOpen = true;
    // Having no register yet is a success: files.old is not set, and the save counts as open.
    if (!state.file) return 0;
    // The step back may be another name of the very file being replaced, so writing to the
    // register in place would change it too.
    files.stepBackIsOld = state.stepBackIsRegister && state.beside.count(StepBackName) != 0;
    files.old = OldHandle;
    files.regular = !state.registerIsDevice;
    files.links = state.registerLinks;
    // A device has no size to speak of, so 0 is given.
    files.oldSize = files.regular ? state.file->size() : 0;
    return 0;
}

bool CanWriteAside(const Files& files) {
    // Fails notes its reason in Files, which is const here; the cast requires that the caller's
    // own object is not.
    Files& logged = const_cast<Files&>(files);
    if (Fails(logged, "CanWriteAside", false)) return false;
    return state.windowsRules || state.directoryReadable;
}

std::int32_t HoldInterruptions(Files& files) {
    if (Fails(files, "HoldInterruptions", false)) return state.failSaveCode;
    // Set after the call is logged, so its own entry still shows the interruptions as not held.
    // ReleaseInterruptions likewise is logged as held.
    state.held = true;
    return 0;
}

void ReleaseInterruptions(Files&) {
    Logged("ReleaseInterruptions", false);
    state.held = false;
}

std::int32_t CheckSizeLimit(Files& files) {
    if (Fails(files, "CheckSizeLimit", false)) return state.failSaveCode;
    if (state.windowsRules) return 0;
    // The limit itself is allowed: with a limit of 100, a size of 100 passes and 101 is refused.
    return files.size > state.sizeLimit ? files.reason = FakeReason, CodeFileTooLarge : 0;
}

std::int32_t CreateTemporary(Files& files) {
    if (Fails(files, "CreateTemporary", true)) return state.failSaveCode;
    const std::string name = TemporaryName(files);
    // The 255 is the same longest name that TemporaryStem gives out.
    if (name.size() > (state.windowsRules ? 32767u : 255u)) return CodeNameTooLong;
    // The register is not in state.beside, so its name has to be compared by itself.
    if (state.beside.count(name) != 0 || name == "prac.dat") return CodeFileExists;
    if (!state.takesNewFiles) return CodeAccessDenied;
    state.beside[name] = "";
    StateOf<FakeState>(files).asidePosition = 0;
    files.aside = AsideHandle;
    // The real name goes first and then the name FileOf uses, so that later entries for
    // "temporary" can be traced to it.
    Disk(fake::DiskOp::Create, name, "temporary");
    return 0;
}

bool CarryOver(Files& files, Handle file) {
    // Windows' ReplaceFileW carries all to the file written aside; a copy is given it by the layer.
    const bool carries = state.carriesOver || (state.windowsRules && file == AsideHandle);
    // Fails stands first so that the call is logged even when nothing can be carried over.
    if (Fails(files, Named("CarryOver", file), true) || !carries) return false;
    Disk(fake::DiskOp::Mode, FileOf(file));
    return true;
}

std::int32_t GiveNewFileItsMode(Files& files) {
    if (Fails(files, "GiveNewFileItsMode", true)) return state.failSaveCode;
    Disk(fake::DiskOp::Mode, "temporary");
    return 0;
}

std::int32_t CloseTemporary(Files& files) {
    const bool failed = Fails(files, "CloseTemporary", false);
    files.aside = NoHandle;  // closed, whatever the close says
    return failed ? state.failSaveCode : 0;
}

std::int32_t PutInPlace(Files& files, bool keep) {
    if (Fails(files, "PutInPlace", true)) return state.failSaveCode;
    // With keep, a register that is already there must not be replaced. Whether the system can
    // promise that is answered before the register is looked for.
    if (keep && state.noExclusiveRename) return CodeNotSupported;
    if (keep && state.file) return files.reason = FakeReason, CodeFileExists;
    const auto temporary = state.beside.find(TemporaryName(files));
    if (temporary == state.beside.end()) return CodeFileNotFound;
    // Logged before the entry is erased, as its name is read from it.
    Disk(fake::DiskOp::Rename, temporary->first, "prac.dat");
    // RegisterChanged is not called: a step back linked to the old file keeps the old content, as
    // it does when a new file takes over a name.
    state.file = temporary->second;
    state.beside.erase(temporary);
    state.stepBackIsRegister = false;  // "prac.dat" names another file now
    return 0;
}

std::int32_t SyncPlacing(Files& files) {
    if (Fails(files, "SyncPlacing", false)) return state.failSaveCode;
    // Noted apart from Sync, which is about a file's content: a rename lasts through a crash only
    // once the directory is synced.
    Disk(fake::DiskOp::SyncDirectory, "");
    return 0;
}

void RemoveTemporary(Files& files) {
    // Whether anything will change has to be worked out before the removal, since the log entry
    // comes first.
    Logged("RemoveTemporary",
           (files.temporary[0] != '\0' && state.beside.count(TemporaryName(files)) != 0) ||
               (files.stepBackTemporary[0] != '\0' && state.beside.count(StepBackTemporaryName(files)) != 0));
    files.aside = NoHandle;
    if (files.temporary[0] != '\0' && state.beside.erase(TemporaryName(files)) != 0)
        Disk(fake::DiskOp::Remove, TemporaryName(files));
    // Cleared only now, because TemporaryName reads it above. With the name gone, a second call
    // removes nothing.
    files.temporary[0] = '\0';
    files.stepBack = NoHandle;
    if (files.stepBackTemporary[0] != '\0' && state.beside.erase(StepBackTemporaryName(files)) != 0)
        Disk(fake::DiskOp::Remove, StepBackTemporaryName(files));
    files.stepBackTemporary[0] = '\0';
    linkedName.clear();
}

// Nothing is set aside; the call is there to be logged and failed.
std::int32_t Reserve(Files& files, std::uint32_t) { return Fails(files, "Reserve", false) ? state.failSaveCode : 0; }

std::int32_t PrepareDevice(Files& files) { return Fails(files, "PrepareDevice", false) ? state.failSaveCode : 0; }

std::int32_t ReadAt(Files& files, Handle file, std::uint64_t offset, void* buffer, std::uint32_t size,
                    std::uint32_t& done) {
    done = 0;
    if (Fails(files, "ReadAt", false)) return state.failSaveCode;
    const std::string& content = Content(file, files);
    // Reading at or past the end succeeds with nothing done. With 10 bytes, offset 8 and size 4, 2
    // bytes are read.
    if (offset < content.size()) {
        done = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, content.size() - offset));
        std::memcpy(buffer, content.data() + offset, done);
    }
    return 0;
}

std::int32_t WriteAt(Files& files, Handle file, std::uint64_t offset, const void* bytes, std::uint32_t size) {
    if (Fails(files, Named("WriteAt", file), true)) return state.failSaveCode;
    std::string& content = Content(file, files);
    // A gap is filled with zeros: writing 2 bytes at offset 6 of a 4-byte file makes it 8 bytes,
    // with zeros at 4 and 5. Bytes already there are written over, not moved.
    if (content.size() < offset + size) content.resize(offset + size, '\0');
    content.replace(offset, size, static_cast<const char*>(bytes), size);
    if (file == OldHandle) RegisterChanged();
    Disk(fake::DiskOp::Write, FileOf(file), "", offset, std::string(static_cast<const char*>(bytes), size));
    return 0;
}

std::int32_t WriteNext(Files& files, Handle file, const void* bytes, std::uint32_t size, std::uint32_t& accepted) {
    accepted = 0;
    if (Fails(files, "WriteNext", true)) return state.failSaveCode;
    // Counts only writes that Fails let through, so the indexes in failFileWrite differ from those
    // in failSaveCalls.
    const int index = state.fileWrites++;
    const auto failure = state.failFileWrite.find(index);
    if (failure != state.failFileWrite.end() && failure->second != 0) return files.reason = FakeReason, failure->second;
    if (failure != state.failFileWrite.end()) size /= 2;  // code 0: a short write
    // After a short write the caller has to send the rest: of 10 bytes 5 are accepted, and the
    // position moves by 5.
    accepted = size;
    if (file == OldHandle && !files.regular) return 0;  // a device takes it all, keeps nothing
    std::string& content = Content(file, files);
    std::uint64_t& position = Position(files, file);
    if (content.size() < position + size) content.resize(position + size, '\0');
    content.replace(position, size, static_cast<const char*>(bytes), size);
    if (file == OldHandle) RegisterChanged();
    Disk(fake::DiskOp::Write, FileOf(file), "", position, std::string(static_cast<const char*>(bytes), size));
    position += size;
    // A copy of what has been written aside so far, which stays when the temporary is renamed or
    // removed.
    if (file == AsideHandle) state.pending = content;
    return 0;
}

std::int32_t Truncate(Files& files, Handle file, std::uint64_t size) {
    if (Fails(files, "Truncate", true)) return state.failSaveCode;
    // Also lengthens a file, with zeros. The positions of WriteNext stay where they were.
    Content(file, files).resize(size, '\0');
    if (file == OldHandle) RegisterChanged();
    Disk(fake::DiskOp::Truncate, FileOf(file), "", size);
    return 0;
}

std::int32_t Sync(Files& files, Handle file) {
    if (Fails(files, Named("Sync", file), false)) return state.failSaveCode;
    // Copied before it is cleared, as the code is still to be returned. The sync that fails leaves
    // no Sync entry in state.disk.
    if (state.commitCode != 0) {
        const std::int32_t code = state.commitCode;
        state.commitCode = 0;  // the first sync alone
        return files.reason = FakeReason, code;
    }
    Disk(fake::DiskOp::Sync, FileOf(file));
    return 0;
}

void CloseReplaced(Files& files) {
    Logged("CloseReplaced", false);
    files.old = NoHandle;
    // Only the handle is dropped; the journal itself stays until RemoveJournal.
    files.journal = NoHandle;
    state.replacementOpen = false;
}

std::int32_t LinkStepBack(Files& files) {
    if (Fails(files, "LinkStepBack", true)) return state.failSaveCode;
    if (!state.linksFiles) return CodeNotSupported;
    const std::string name = StepBackTemporaryName(files);
    if (state.beside.count(name) != 0) return CodeFileExists;
    if (!state.takesNewFiles) return CodeAccessDenied;
    // A copy stands for the link, and linkedName makes RegisterChanged keep it equal to the
    // register.
    state.beside[name] = *state.file;
    linkedName = name;
    Disk(fake::DiskOp::Link, "prac.dat", name);
    return 0;
}

// Makes an empty file to copy into. Unlike LinkStepBack it leaves linkedName alone, so
// PlaceStepBack does not take the copy for the register.
std::int32_t CreateStepBack(Files& files) {
    if (Fails(files, "CreateStepBack", true)) return state.failSaveCode;
    const std::string name = StepBackTemporaryName(files);
    if (state.beside.count(name) != 0) return CodeFileExists;
    if (!state.takesNewFiles || (!state.windowsRules && !state.directoryReadable)) return CodeAccessDenied;
    state.beside[name] = "";
    files.stepBack = StepBackHandle;
    Disk(fake::DiskOp::Create, name, "stepback");
    return 0;
}

std::int32_t CloseStepBack(Files& files) {
    const bool failed = Fails(files, "CloseStepBack", false);
    // The handle is gone even when the close reports a failure.
    files.stepBack = NoHandle;
    return failed ? state.failSaveCode : 0;
}

std::int32_t PlaceStepBack(Files& files) {
    if (Fails(files, "PlaceStepBack", true)) return state.failSaveCode;
    // A step back that is not the save's own is not written over.
    if (state.stepBackForeign && state.beside.count(StepBackName) != 0) return CodeAccessDenied;
    const std::string name = StepBackTemporaryName(files);
    const auto made = state.beside.find(name);
    if (made == state.beside.end()) return CodeFileNotFound;
    state.beside[StepBackName] = made->second;
    state.beside.erase(name);
    // True only for a name made by LinkStepBack, so it has to be compared before linkedName is
    // cleared.
    state.stepBackIsRegister = name == linkedName;
    linkedName.clear();
    Disk(fake::DiskOp::Rename, name, StepBackName);
    return 0;
}

std::int32_t RemoveStepBack(Files& files) {
    if (Fails(files, "RemoveStepBack", true)) return state.failSaveCode;
    // Nothing to remove is a success and leaves no entry in state.disk.
    if (state.beside.count(StepBackName) == 0) return 0;
    if (state.stepBackForeign) return CodeFileExists;
    state.beside.erase(StepBackName);
    state.stepBackIsRegister = false;
    Disk(fake::DiskOp::Remove, StepBackName);
    return 0;
}

void RemoveStepBackTemporary(Files& files) {
    // Taken before the name is cleared below. The file written aside is left alone, unlike in
    // RemoveTemporary.
    const std::string name = StepBackTemporaryName(files);
    Logged("RemoveStepBackTemporary", files.stepBackTemporary[0] != '\0' && state.beside.count(name) != 0);
    files.stepBack = NoHandle;
    if (files.stepBackTemporary[0] != '\0' && state.beside.erase(name) != 0) Disk(fake::DiskOp::Remove, name);
    files.stepBackTemporary[0] = '\0';
    linkedName.clear();
}

Result OpenStepBack(const char*, Handle&, FileKind&) { return CodeFileNotFound; }

std::int32_t CreateJournal(Files& files) {
    if (Fails(files, "CreateJournal", true)) return state.failSaveCode;
    if (state.beside.count(JournalName) != 0) return CodeFileExists;
    if (!state.takesNewFiles || (!state.windowsRules && !state.directoryReadable)) return CodeAccessDenied;
    state.beside[JournalName] = "";
    files.journal = JournalHandle;
    Disk(fake::DiskOp::Create, JournalName, "journal");
    return 0;
}

std::int32_t OpenJournal(Files& files, JournalFound& found) {
    found = JournalFound::None;
    if (Fails(files, "OpenJournal", false)) return state.failSaveCode;
    if (state.beside.count(JournalName) == 0) return 0;
    // A foreign journal is reported but not opened; having none at all is a success with None.
    found = state.journalForeign ? JournalFound::Foreign : JournalFound::Usable;
    if (found == JournalFound::Usable) files.journal = JournalHandle;
    return 0;
}

std::int32_t RemoveJournal(Files& files) {
    // Dropped before the call can fail, so after a failure the journal is closed but still there.
    files.journal = NoHandle;
    if (Fails(files, "RemoveJournal", true)) return state.failSaveCode;
    state.beside.erase(JournalName);
    Disk(fake::DiskOp::Remove, JournalName);
    return 0;
}

void ReplacedIdentity(const Files&, std::uint64_t (&identity)[2]) {
    identity[0] = 0;
    identity[1] = state.registerIdentity;
}

bool NameBeside(const char*, const char* suffix, char* path, std::size_t size) {
    const std::string name = std::string("prac.dat") + suffix;
    // The path is written whether or not the file exists, cut to size; only the result tells if it
    // is there.
    if (size > 0) std::snprintf(path, size, "%s", name.c_str());
    return state.beside.count(name) != 0;
}

std::int32_t ListBeside(const char*, void (*found)(const Entry& entry, void* context), void* context) {
    // Under Windows' rules the largest size_t stands for no limit.
    const std::size_t longest = state.windowsRules ? static_cast<std::size_t>(-1) : 255;
    if (state.file) found({"", "prac.dat", longest, "prac.dat"}, context);
    // The names point into state.beside, so the function called must not remove the entry it is
    // given.
    for (const auto& [name, content] : state.beside) found({"", "prac.dat", longest, name.c_str()}, context);
    return 0;
}

}  // namespace platform::save_system

// What pracdat needs: the locale's character set is UTF-8 (or as a test sets it), ISO-8859-1
// stands for any single-byte one; files, editors and temporary files are
// refused (the end-to-end tests run the real ones).
namespace platform {

namespace {

// The spelling must match exactly; "utf-8" is left to the C library's conversion.
bool Latin1(const char* charset) { return std::strcmp(charset, "ISO-8859-1") == 0; }
bool Utf8(const char* charset) { return std::strcmp(charset, "UTF-8") == 0; }

}  // namespace

Result OpenFileForReading(const char*, bool, Handle&, FileKind&) { return CodeFileNotFound; }
Result CreateScratchFile(const char*, Scratch&, Handle&) { return CodeAccessDenied; }
Result OpenScratchFile(const Scratch&, Handle&) { return CodeFileNotFound; }
void ReleaseScratch(Scratch&, bool) {}
void KeepScratchOnEnd(const char*) {}
std::uint32_t EnvironmentValue(const char*, char*, std::uint32_t) { return 0; }
bool CommandLineText(char*, std::uint32_t, std::uint32_t& length) {
    length = 0;
    return false;
}
const char* DefaultEditor() { return "editor"; }
Result RunEditor(const char*, const char*, int&, bool&) { return CodeAccessDenied; }
bool EndingSignalWaits() { return false; }
void AskingUser(bool) {}
void LetSignalsIn() {}

void ChooseLanguage(const char*, const char*, const BuiltInCatalog*, std::uint32_t) {}
const char* Translate(const char* text) { return text; }
const char* TranslatePlural(const char* singular, const char* plural, std::uint64_t n) {
    // Zero takes the plural, as in English.
    return n == 1 ? singular : plural;
}

bool LocaleCharset(char* name, std::uint32_t size) {
    std::snprintf(name, size, "%s", fake::state.localeCharset.c_str());
    return !fake::state.localeCharset.empty();
}

bool TypedCharset(char* name, std::uint32_t size) { return LocaleCharset(name, size); }
bool DecimalComma() { return false; }
bool TextCharset(char* name, std::uint32_t size) { return LocaleCharset(name, size); }
bool StreamIsConsole(Stream) { return false; }
Result WriteText(Stream stream, const char* utf8, std::uint32_t size) {
    if (stream == Stream::Error) {
        fake::state.standardError.append(utf8, size);
    } else {
        // Counts as a piece among those of WriteStream and so moves their indexes on, but
        // failHandOver is not asked.
        fake::state.handOvers.emplace_back(utf8, size);
    }
    return 0;
}

#ifndef _WIN32
namespace {
// Any other set by the C library's own conversion, so that sets that tell
// themselves apart by their letters (CP852, CP1250) are tried here too.
bool ByLibrary(const char* to, const char* from, const char* in, std::size_t size, std::string& out) {
    // iconv_open takes the target set first and the source second.
    const iconv_t conversion = iconv_open(to, from);
    if (conversion == reinterpret_cast<iconv_t>(-1)) return false;
    // Four bytes of output for each byte of input, and four more so that there is room even when
    // the input is empty.
    out.assign(size * 4 + 4, '\0');
    char* input = const_cast<char*>(in);
    char* output = out.data();
    std::size_t outLeft = out.size();
    // iconv counts size down as it reads, so anything left over means that the text was not
    // converted whole.
    const bool whole = iconv(conversion, &input, &size, &output, &outLeft) != static_cast<std::size_t>(-1) && size == 0;
    iconv_close(conversion);
    out.resize(out.size() - outLeft);
    return whole;
}
}  // namespace
#endif

bool CharsetKnown(const char* charset) {
    if (*charset == '\0' || Latin1(charset) || Utf8(charset)) return true;
#ifndef _WIN32
    std::string out;
    // Converts nothing: it only finds out whether iconv knows the set.
    return ByLibrary("UTF-8", charset, "", 0, out);
#else
    return false;
#endif
}

bool DecodeText(const char* charset, const unsigned char* bytes, std::uint32_t count, std::uint32_t* codePoints,
                std::uint32_t capacity, std::uint32_t& decoded) {
    decoded = 0;
    if (*charset == '\0') charset = fake::state.localeCharset.c_str();
    if (Latin1(charset)) {
        // A Latin-1 byte is its own code point. With 5 bytes and room for 3, 3 are decoded and the
        // result is false.
        for (; decoded < count && decoded < capacity; ++decoded) codePoints[decoded] = bytes[decoded];
        return decoded == count;
    }
    std::vector<std::uint32_t> points;
    std::string utf8(reinterpret_cast<const char*>(bytes), count);
#ifndef _WIN32
    if (!Utf8(charset) &&
        (*charset == '\0' || !ByLibrary("UTF-8", charset, reinterpret_cast<const char*>(bytes), count, utf8)))
        return false;
#else
    if (!Utf8(charset)) return false;
#endif
    // Here all or nothing: text that is malformed or too long leaves decoded at 0.
    if (!pracdat::DecodeUtf8(utf8, points) || points.size() > capacity) return false;
    for (const std::uint32_t point : points) codePoints[decoded++] = point;
    return true;
}

bool EncodeText(const char* charset, const std::uint32_t* codePoints, std::uint32_t count, unsigned char* bytes,
                std::uint32_t capacity, std::uint32_t& encoded) {
    encoded = 0;
    if (*charset == '\0') charset = fake::state.localeCharset.c_str();
    std::string out;
    if (Latin1(charset)) {
        for (std::uint32_t i = 0; i < count; ++i) {
            // Latin-1 ends at 0xFF, so a euro sign, 0x20AC, makes the whole text fail.
            if (codePoints[i] > 0xFF) return false;
            out += static_cast<char>(codePoints[i]);
        }
    } else if (Utf8(charset)) {
        out = pracdat::EncodeUtf8(std::vector<std::uint32_t>(codePoints, codePoints + count));
    } else {
#ifndef _WIN32
        const std::string utf8 = pracdat::EncodeUtf8(std::vector<std::uint32_t>(codePoints, codePoints + count));
        if (*charset == '\0' || !ByLibrary(charset, "UTF-8", utf8.data(), utf8.size(), out)) return false;
#else
        return false;
#endif
    }
    // Tested before copying, so a text too long leaves the buffer untouched and encoded at 0.
    if (out.size() > capacity) return false;
    std::memcpy(bytes, out.data(), out.size());
    encoded = static_cast<std::uint32_t>(out.size());
    return true;
}

}  // namespace platform
