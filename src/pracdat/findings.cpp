#include "pracdat/findings.h"

#include <cmath>
#include <cstring>

#include "numeric/salary_text.h"

namespace pracdat {

namespace {

bool AllZero(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

std::string Range(std::size_t from, std::size_t to) {
    return from == to ? "offset " + std::to_string(from)
                      : "offsets " + std::to_string(from) + " to " + std::to_string(to);
}

// The register's last slot, in words: "100th".
std::string Hundredth() { return std::to_string(MaxWorkers) + "th"; }

}  // namespace

std::vector<Finding> FindingsOf(const Register& content) {
    std::vector<Finding> findings;
    const std::size_t loaded = content.records.size();
    for (std::size_t i = 0; i < loaded; ++i) {
        const TWorker& worker = content.records[i];
        const std::size_t record = i + 1;
        std::uint8_t image[sizeof(TWorker)];
        std::memcpy(image, &worker, sizeof image);
        if (worker.Name.Length > MaxNameLength) {
            findings.push_back({Finding::Kind::Name, record, "the name's length byte is " + std::to_string(worker.Name.Length) +
                                            ", above 20; prac shows the first 20 bytes", false});
        } else if (!AllZero(image + 1 + worker.Name.Length, MaxNameLength - worker.Name.Length)) {
            findings.push_back({Finding::Kind::Name, record, "bytes after the name that prac would write as zeros (" +
                                            Range(1u + worker.Name.Length, 20) + "); prac ignores them",
                                false});
        }
        if (!AllZero(image + 21, 3))
            findings.push_back({Finding::Kind::Gap, record, "bytes in the gap at " + Range(21, 23) +
                                            " that prac would write as zeros; prac ignores them", false});
        if (!AllZero(image + 28, 4))
            findings.push_back({Finding::Kind::Gap, record, "bytes in the gap at " + Range(28, 31) +
                                            " that prac would write as zeros; prac ignores them", false});
        if (IsSignallingNaN(worker.Salary)) {
            findings.push_back({Finding::Kind::NotANumber, record, "the salary is a signalling NaN; prac stops with \"Invalid floating "
                                        "point operation\" when it lists it", true});
        } else if (IsNaN(worker.Salary)) {
            findings.push_back(loaded >= 2
                                   ? Finding{Finding::Kind::NotANumber, record, "the salary is not a number; prac stops with \"Invalid "
                                                     "floating point operation\" when it compares salaries", true}
                                   : Finding{Finding::Kind::NotANumber, record, "the salary is not a number; prac shows it as Nan", false});
        } else if (std::isinf(worker.Salary)) {
            findings.push_back({Finding::Kind::Infinite, record, std::string("the salary is ") + (worker.Salary > 0 ? "+Inf" : "-Inf") +
                                            "; prac shows it and sorts it to the " +
                                            (worker.Salary > 0 ? "end" : "start"),
                                false});
        }
    }
    const std::uint64_t whole = content.size / RecordSize;
    if (!content.sizeKnown) {
        findings.push_back({Finding::Kind::PastTheHundredth, loaded + 1,
                            "records past the " + Hundredth() + "; prac loads only the first " +
                                std::to_string(MaxWorkers),
                            false});
    } else if (whole > loaded) {
        const std::uint64_t past = whole - loaded;
        findings.push_back({Finding::Kind::PastTheHundredth, loaded + 1,
                            std::to_string(past) + (past == 1 ? " record" : " records") +
                                " past the " + Hundredth() + "; prac loads only the first " +
                                std::to_string(MaxWorkers),
                            false});
    }
    const std::uint64_t partial = content.size % RecordSize;
    if (content.sizeKnown && partial != 0)
        findings.push_back({Finding::Kind::Partial, static_cast<std::size_t>(whole + 1),
                            "a partial record of " + std::to_string(partial) + (partial == 1 ? " byte" : " bytes") +
                                " at the end; prac ignores it",
                            false});
    return findings;
}

}  // namespace pracdat
