#include "prac/worker_line.h"

#include <cstring>

#include "prac/output.h"
#include "prac/error_exit.h"
#include "prac/io_error.h"
#include "numeric/salary_text.h"
#include "register/worker_text.h"

namespace {

static_assert(sizeof(WorkerLine::text) >= LongestBeforeSalary + OutputSlack,
              "a statement's fixed-size copy of OutputSlack bytes reads inside the line");

// Items first to last (not included) of the line, then the statement end.
// In one piece when they go into the buffer without filling it; otherwise
// item by item, so that a hand-over falls where it would.
void WriteStatement(const WorkerLine& line, int first, int last) {
    const std::uint32_t begin = line.Begin(first), length = line.ends[last - 1] - begin;
    if (char* at = ReserveItems(length)) {
        // A fixed-size copy when the statement fits the slack (it always does
        // but for salaries near 2^120): what runs past lands in free room.
        if (length <= OutputSlack) {
            std::memcpy(at, line.text + begin, OutputSlack);
        } else {
            std::memcpy(at, line.text + begin, length);
        }
        CommitItems(length);
    } else {
        for (int item = first; item < last; ++item)
            AppendItem(0, line.text + line.Begin(item), line.ends[item] - line.Begin(item));
    }
    EndStatement();
}

}  // namespace

void PrintWorker(const TWorkerTable& workers, std::int32_t slot) {
    const TWorker& worker = workers[slot - 1];
    WorkerLine line;
    FormatWorkerLine(slot, worker, line);
    WriteStatement(line, SlotItem, NameLabelItem);
    CheckIo();
    WriteStatement(line, NameLabelItem, AgeLabelItem);
    CheckIo();
    WriteStatement(line, AgeLabelItem, SalaryLabelItem);
    CheckIo();
    // Taking a signalling NaN for output is an invalid operation, and it is
    // taken before the label goes out.
    if (IsSignallingNaN(worker.Salary)) RaiseInvalidOp();
    WriteStatement(line, SalaryLabelItem, WorkerLineItems);
    CheckIo();
}
