#include "pracdat/register_file.h"

#include <cstring>

#include "platform/platform.h"
#include "pracdat/output.h"
#include "storage/records.h"

namespace pracdat {

std::int32_t ReadWholeFile(const std::string& name, std::string& bytes) {
    bytes.clear();
    if (name == "-") return ReadStandardInput(bytes);
    platform::Handle file = 0;
    std::int32_t code = platform::OpenFileForReading(name.c_str(), file);
    if (code != 0) return code;
    char block[65536];
    for (;;) {
        std::uint32_t delivered = 0;
        code = platform::ReadFile(file, block, sizeof block, delivered);
        if (code != 0 || delivered == 0) break;
        bytes.append(block, delivered);
    }
    const std::int32_t closed = platform::CloseFile(file);
    return code != 0 ? code : closed;
}

std::int32_t ReadRegister(const std::string& name, Register& content) {
    std::string bytes;
    const std::int32_t code = ReadWholeFile(name, bytes);
    if (code != 0) return code;
    const std::size_t count = bytes.size() / RecordSize;
    content.records.resize(count);
    if (count > 0) std::memcpy(content.records.data(), bytes.data(), count * RecordSize);
    content.trailing = bytes.substr(count * RecordSize);
    return 0;
}

std::size_t LoadedCount(const Register& content) {
    const auto limit = static_cast<std::size_t>(MaxWorkers);
    return content.records.size() < limit ? content.records.size() : limit;
}

}  // namespace pracdat
