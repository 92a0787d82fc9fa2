#include "register/worker_text.h"

#include <cstring>

namespace roster {

using namespace numeric;

namespace {

constexpr int AgeWidth = 5;
constexpr int SalaryWidth = 10;
constexpr int SalaryDecimals = 2;

// Fixed-size copies and blanks, cheaper than exact ones: the text has room
// past any item for them, and the next item writes over what runs past.
struct LineWriter {
    WorkerLine& line;
    std::uint32_t length = 0;
    int item = 0;

    void End() { line.ends[item++] = length; }
    template <std::uint32_t Size>
    void Put(const char (&literal)[Size]) {
        std::memcpy(line.text + length, literal, Size - 1);
        length += Size - 1;
        End();
    }
    // Blanks up to `width` (at most NameWidth) before an item of `count` bytes.
    void Pad(std::uint32_t count, int width) {
        std::memset(line.text + length, ' ', NameWidth);
        if (width > static_cast<int>(count)) length += static_cast<std::uint32_t>(width) - count;
    }
    void PutName(const TShortName& name) {
        const auto count = static_cast<std::uint32_t>(UsableNameLength(name));
        Pad(count, NameWidth);
        std::memcpy(line.text + length, name.Chars, MaxNameLength);
        length += count;
        End();
    }
    void PutInteger(std::int32_t value, int width) {
        constexpr int Last = 12;  // the digits end here; a fixed 12 bytes are copied
        char digits[2 * Last];
        const char* start = IntegerText(value, digits + Last);
        const auto count = static_cast<std::uint32_t>(digits + Last - start);
        Pad(count, width);
        std::memcpy(line.text + length, start, Last);
        length += count;
        End();
    }
    void PutSalary(double salary) {
        length += FormatReal(salary, SalaryWidth, SalaryDecimals, line.text + length);
        End();
    }
};

}  // namespace

void FormatWorkerLine(std::int32_t slot, const TWorker& worker, WorkerLine& line) {
    LineWriter writer{line};
    writer.PutInteger(slot, 0);
    writer.Put(": ");
    writer.Put("  jmeno: ");
    writer.PutName(worker.Name);
    writer.Put("  vek: ");
    writer.PutInteger(worker.Age, AgeWidth);
    writer.Put("  plat: ");
    writer.PutSalary(worker.Salary);
    writer.Put("\r\n");
}

}  // namespace roster
