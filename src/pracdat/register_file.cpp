#include "pracdat/register_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/platform.h"
#include "pracdat/codes.h"
#include "save/save.h"

namespace pracdat {

using namespace roster;

namespace {

// Appends what the file gives, up to `limit` bytes in all.
platform::Result ReadUpTo(platform::Handle file, std::uint64_t limit, std::string& bytes) {
    char block[65536];
    while (bytes.size() < limit) {
        const std::uint64_t room = limit - bytes.size();
        std::uint32_t delivered = 0;
        const platform::Result code = platform::ReadStream(
            file, block, static_cast<std::uint32_t>(room < sizeof block ? room : sizeof block), delivered);
        if (code != 0) return code;
        if (delivered == 0) break;
        bytes.append(block, delivered);
    }
    return 0;
}

platform::Result Open(const std::string& name, bool waitForWriter, platform::Handle& file, platform::FileKind& kind) {
    if (name == "-") {
        kind = platform::FileKind::Other;  // a stream: whatever it is, it was given
        return platform::OpenStandardInput(file) ? 0 : platform::CodeInvalidHandle;
    }
    return platform::OpenFileForReading(name.c_str(), waitForWriter, file, kind);
}

void Close(const std::string& name, platform::Handle file) {
    if (name != "-") platform::CloseFile(file);
}

}  // namespace

platform::Result ReadRegister(const std::string& name, Register& content) {
    content = Register{};
    // A rewrite that a crash cut short is rolled back before anything is read.
    if (name != "-") {
        if (const platform::Result code = platform::RecoverRegister(name.c_str())) return code;
    }
    platform::Handle file = platform::NoHandle;
    platform::FileKind kind{};
    platform::Result code = Open(name, false, file, kind);
    if (code != 0) return code;
    if (name != "-" && (kind == platform::FileKind::NamedPipe || kind == platform::FileKind::Other)) {
        Close(name, file);
        return kind == platform::FileKind::NamedPipe ? CodeNamedPipe : CodeNotAFile;
    }
    std::uint64_t size = 0;
    // A reader's share of the lock: the old register or the new, never one half saved.
    if (kind == platform::FileKind::Regular) code = platform::LockForReading(file, name.c_str());
    if (code == 0 && kind == platform::FileKind::Regular) code = platform::FileSize(file, size);
    if (code == 0) code = ReadUpTo(file, MaxRegisterRead, content.head);
    Close(name, file);
    if (code != 0) return code;
    // A regular file says its size; a stream that ended early told it.
    content.sizeKnown = kind == platform::FileKind::Regular || content.head.size() < MaxRegisterRead;
    content.size = content.head.size() > size ? content.head.size() : size;
    content.records = RecordsOf(content.head);
    content.device = kind == platform::FileKind::Device;
    return 0;
}

std::int32_t ReadReplacedRegister(const platform::Save& save, Register& content, bool& existed) {
    content = Register{};
    content.head.assign(MaxRegisterRead, '\0');
    std::uint32_t delivered = 0;
    const std::int32_t code =
        platform::ReadReplaced(save, content.head.data(), MaxRegisterRead, delivered, content.size, existed);
    // Cut to what was delivered; at full length the buffer's zero bytes would be taken for
    // records.
    content.head.resize(code == 0 ? delivered : 0);
    // A device says no size: what it gave is all that is known.
    if (content.head.size() > content.size) content.size = content.head.size();
    content.records = RecordsOf(content.head);
    return code;
}

std::int32_t StillAsBefore(const platform::Save& save, void* context) {
    const RegisterAsFound& before = *static_cast<const RegisterAsFound*>(context);
    // Nothing may leave a save through here but a code: it is given up.
    try {
        Register& now = *before.found;
        bool existed = false;
        if (const std::int32_t code = ReadReplacedRegister(save, now, existed)) return code;
        const bool sizeAgrees = !before.content.sizeKnown || now.size == before.content.size || !existed;
        return existed == before.existed && now.head == before.content.head && sizeAgrees ? 0 : CodeChanged;
    } catch (const std::bad_alloc&) {
        return platform::CodeNotEnoughMemory;
    }
}

platform::Result ReadStepBack(const std::string& name, Register& content) {
    content = Register{};
    platform::Handle file = platform::NoHandle;
    platform::FileKind kind{};
    platform::Result code = platform::OpenStepBack(name.c_str(), file, kind);
    if (code != 0) return code;
    // A save makes a step back a plain file; what else holds its name is
    // not read, nor waited for.
    if (kind != platform::FileKind::Regular) {
        platform::CloseFile(file);
        return kind == platform::FileKind::NamedPipe ? CodeNamedPipe : CodeNotAFile;
    }
    std::uint64_t size = 0;
    code = platform::FileSize(file, size);
    if (code == 0) code = ReadUpTo(file, MaxRegisterRead, content.head);
    platform::CloseFile(file);
    if (code != 0) return code;
    content.size = content.head.size() > size ? content.head.size() : size;
    content.records = RecordsOf(content.head);
    return 0;
}

std::vector<TWorker> RecordsOf(const std::string& head) {
    // The division drops a part record at the end: a head of MaxRegisterRead bytes is 100 records
    // and one byte over, and gives 100.
    std::size_t count = head.size() / RecordSize;
    if (count > static_cast<std::size_t>(MaxWorkers)) count = MaxWorkers;
    std::vector<TWorker> records(count);
    if (count > 0) std::memcpy(records.data(), head.data(), count * RecordSize);
    for (TWorker& worker : records) RecordToHost(worker);
    return records;
}

Register RegisterOf(const std::vector<TWorker>& records) {
    Register content;
    for (const TWorker& worker : records) {
        const TWorker record = HostToRecord(worker);
        content.head.append(reinterpret_cast<const char*>(&record), RecordSize);
    }
    content.size = content.head.size();
    content.records = records;
    return content;
}

std::string NameOf(const TWorker& worker) {
    return std::string(reinterpret_cast<const char*>(worker.Name.Chars),
                       static_cast<std::size_t>(UsableNameLength(worker.Name)));
}

std::vector<std::string> NamesOf(const std::vector<TWorker>& records) {
    std::vector<std::string> names;
    for (const TWorker& worker : records) names.push_back(NameOf(worker));
    return names;
}

platform::Result ReadText(const std::string& name, std::string& bytes) {
    bytes.clear();
    platform::Handle file = platform::NoHandle;
    platform::FileKind kind{};
    platform::Result code = Open(name, true, file, kind);
    if (code != 0) return code;
    // A file says its size: one too large is refused unread, and one that
    // is not has room at once, rather than twice it while growing.
    std::uint64_t size = 0;
    if (kind == platform::FileKind::Regular && platform::FileSize(file, size) == 0) {
        if (size > MaxTextSize) {
            Close(name, file);
            return CodeTooLarge;
        }
        bytes.reserve(static_cast<std::size_t>(size + 1));
    }
    code = ReadUpTo(file, MaxTextSize + 1ull, bytes);
    Close(name, file);
    if (code == 0 && bytes.size() > MaxTextSize) code = CodeTooLarge;
    return code;
}

}  // namespace pracdat
