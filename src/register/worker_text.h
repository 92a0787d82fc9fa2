// The worker line as both programs show it: the slot number, ": ", then
// "  jmeno: " and the name right-aligned in 20, "  vek: " and the age in 5,
// "  plat: " and the salary in 10 with 2 decimals, then CR LF. Fields pad
// on the left with blanks and are never cut.
#pragma once

#include <cstdint>

#include "numeric/salary_text.h"
#include "register/worker.h"

namespace roster {

constexpr int NameWidth = 20;

// The line's items, in order; prac writes them as four statements.
enum WorkerLineItem {
    SlotItem,
    SlotEndItem,
    NameLabelItem,
    NameItem,
    AgeLabelItem,
    AgeItem,
    SalaryLabelItem,
    SalaryItem,
    LineEndItem,
    WorkerLineItems
};

// The longest a line can be before its salary: the slot number, ": ",
// "  jmeno: ", the name's field, "  vek: ", the longest age, "  plat: ".
constexpr std::uint32_t MaxIntegerText = 11;
constexpr std::uint32_t LongestBeforeSalary = MaxIntegerText + 2 + 9 + NameWidth + 7 + MaxIntegerText + 8;

struct WorkerLine {
    char text[96 + numeric::MaxRealText];
    std::uint32_t ends[WorkerLineItems];  // where each item's text ends

    std::uint32_t Begin(int item) const { return item == 0 ? 0 : ends[item - 1]; }
    std::uint32_t Length() const { return ends[LineEndItem]; }
};
// Room for the longest line, and for the fixed-size blanks and copies
// (NameWidth, 12 bytes of digits) that run past an item: the next item
// writes over them, or the line ends before them.
static_assert(sizeof(WorkerLine::text) >= LongestBeforeSalary + numeric::MaxRealText + 2, "the longest line fits");
static_assert(numeric::MaxRealText >= NameWidth && numeric::MaxRealText >= 12,
              "fixed-size copies before the salary stay inside");

// The line of one worker in slot `slot`. A NaN salary, of either kind,
// shows as "Nan".
void FormatWorkerLine(std::int32_t slot, const TWorker& worker, WorkerLine& line);

}  // namespace roster
