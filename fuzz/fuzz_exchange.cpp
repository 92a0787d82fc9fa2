// pracdat's readers fed arbitrary text, and its writers held to them.
// First byte: 0 or 1, the rest is read as CSV or JSON in the C locale (5 or
// 6: in a UTF-8 locale, where the text must be UTF-8 or carry a byte-order
// mark): a refusal needs a reason, and what is accepted goes out and comes
// back unchanged. 2 to 4, the rest is a register, cleaned to what prac
// writes: exported as CSV, CSV with ';' or JSON in the C locale, where names
// are bytes, it must read back byte for byte.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pracdat/commands.h"
#include "support/fake_platform.h"

using namespace roster;

namespace {

using pracdat::Charsets;
using pracdat::Format;
using pracdat::Problem;
using pracdat::Register;

std::string Bytes(const std::vector<TWorker>& workers) {
    return std::string(reinterpret_cast<const char*>(workers.data()), workers.size() * sizeof(TWorker));
}

// Out in `format` and back; false when anything differs.
bool ComesBack(const std::vector<TWorker>& workers, Format format, char separator) {
    Register content;
    content.records = workers;
    std::string text;
    std::vector<Problem> problems;
    if (!pracdat::ExportText(content, format, separator, Charsets{}, false, text, problems)) return false;
    std::vector<TWorker> again;
    std::vector<Problem> warnings;
    return pracdat::ReadWorkers(text, "-", format, Charsets{}, pracdat::LongNames::Refused, again, problems,
                                warnings) &&
           Bytes(again) == Bytes(workers);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fake::Reset();
    const int mode = data[0] % 7;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    fake::state.localeCharset = mode >= 5 ? "UTF-8" : "";
    if (mode < 2 || mode >= 5) {
        const Format format = mode % 5 == 0 ? Format::Csv : Format::Json;
        std::vector<TWorker> workers;
        std::vector<Problem> problems, warnings;
        if (!pracdat::ReadWorkers(text, "-", format, Charsets{}, pracdat::LongNames::Refused, workers, problems,
                                  warnings)) {
            if (problems.empty()) std::abort();
            return 0;
        }
        if (!ComesBack(workers, format, ',')) std::abort();
        return 0;
    }
    std::vector<TWorker> workers;
    for (std::size_t at = 0; at + sizeof(TWorker) <= text.size() && workers.size() < 100; at += sizeof(TWorker)) {
        TWorker worker{};
        std::memcpy(&worker, text.data() + at, sizeof worker);
        TWorker clean{};
        clean.Name.Length = static_cast<std::uint8_t>(worker.Name.Length % 21);
        std::memcpy(clean.Name.Chars, worker.Name.Chars, clean.Name.Length);
        clean.Age = worker.Age;
        clean.Salary = std::isfinite(worker.Salary) ? worker.Salary : 0;
        workers.push_back(clean);
    }
    const Format format = mode == 4 ? Format::Json : Format::Csv;
    if (!ComesBack(workers, format, mode == 3 ? ';' : ',')) std::abort();
    return 0;
}
