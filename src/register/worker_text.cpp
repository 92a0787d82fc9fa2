#include "register/worker_text.h"

#include <cstring>

namespace {

struct Line {
    char (&text)[MaxWorkerLine];
    std::uint32_t length = 0;

    void Append(const char* bytes, std::uint32_t count, int width = 0) {
        for (int blanks = width - static_cast<int>(count); blanks > 0; --blanks) text[length++] = ' ';
        std::memcpy(text + length, bytes, count);
        length += count;
    }
    template <std::uint32_t Size>
    void Append(const char (&literal)[Size]) {
        Append(literal, Size - 1);
    }
    void AppendInteger(std::int32_t value, int width) {
        char digits[12];
        std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value)
                                            : static_cast<std::uint32_t>(value);
        int start = sizeof digits;
        do {
            digits[--start] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) digits[--start] = '-';
        Append(digits + start, static_cast<std::uint32_t>(static_cast<int>(sizeof digits) - start), width);
    }
};

}  // namespace

std::uint32_t FormatWorkerLine(std::int32_t slot, const TWorker& worker, char (&line)[MaxWorkerLine]) {
    Line out{line};
    out.AppendInteger(slot, 0);
    out.Append(SlotEnd);
    out.Append(NameLabel);
    out.Append(reinterpret_cast<const char*>(worker.Name.Chars),
               static_cast<std::uint32_t>(UsableNameLength(worker.Name)), NameWidth);
    out.Append(AgeLabel);
    out.AppendInteger(worker.Age, AgeWidth);
    out.Append(SalaryLabel);
    char salary[MaxRealText];
    out.Append(salary, FormatReal(worker.Salary, SalaryWidth, SalaryDecimals, salary));
    out.Append("\r\n");
    return out.length;
}
