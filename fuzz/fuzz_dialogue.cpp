// The whole run fed arbitrary standard input, with or without a register.
// First byte: bit 0 set means "prac.dat" exists (two records).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

#include "prac/run.h"
#include "support/fake_platform.h"
#include "support/run_capture.h"

namespace {

const std::regex ReportForm(
    "Exception (EInOutError|EOverflow|EInvalidOp) in module prac at [0-9A-F]{8}\\.\r\n"
    "[^\r\n]*\\.\r\n\r\n");

std::string TwoRecords() {
    std::string bytes(80, '\0');
    bytes[0] = 3;
    bytes.replace(1, 3, "Eva");
    bytes[40] = 4;
    bytes.replace(41, 4, "Adam");
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fake::Reset();
    const bool withRegister = (data[0] & 1) != 0;
    if (withRegister) fake::state.file = TwoRecords();
    fake::state.reads.push_back({std::string(reinterpret_cast<const char*>(data + 1), size - 1), 0});
    const auto status = RunPiece([] { prac::Run(); });
    if (!status || (*status != 0 && *status != 1)) std::abort();  // the run always ends the process
    if (*status == 1 && !std::regex_match(fake::state.standardError, ReportForm)) std::abort();
    if (*status == 0 && !fake::state.standardError.empty()) std::abort();
    // The register is the old one or whole records, never more than 100.
    if (fake::state.file) {
        const std::string& file = *fake::state.file;
        if (file != TwoRecords() && (file.size() % 40 != 0 || file.size() > 4000)) std::abort();
    } else if (withRegister) {
        std::abort();  // a register is never removed
    }
    // A run that fails, the end of input included, leaves the register as it was.
    if (*status == 1 && fake::state.file != (withRegister ? std::optional<std::string>(TwoRecords()) : std::nullopt))
        std::abort();
    if (fake::state.replacementOpen) std::abort();
    return 0;
}
