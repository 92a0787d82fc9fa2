#include "prac/worker_line.h"

#include <cstring>

#include "prac/output.h"
#include "prac/error_exit.h"
#include "prac/io_error.h"
#include "numeric/salary_text.h"
#include "register/worker_text.h"

namespace prac {

using namespace numeric;
using namespace roster;

namespace {

static_assert(sizeof(WorkerLine::text) >= LongestBeforeSalary + OutputSlack,
              "an item's fixed-size copy of OutputSlack bytes reads inside the line");

// An item of the line up to the salary, which begins at most at
// LongestBeforeSalary: the line has room for its fixed-size copy. (After a
// long salary it has not, so the line end goes out as its own literal.)
OutputItem Item(const WorkerLine& line, int item) {
    return {line.text + line.Begin(item), line.ends[item] - line.Begin(item), OutputSlack};
}

}  // namespace

void PrintWorker(const TWorkerTable& workers, std::int32_t slot) {
    const TWorker& worker = workers[slot - 1];
    WorkerLine line;
    FormatWorkerLine(slot, worker, line);
    WriteItems(Item(line, SlotItem), Item(line, SlotEndItem));
    EndStatement();
    CheckIo();
    WriteItems(Item(line, NameLabelItem), Item(line, NameItem));
    EndStatement();
    CheckIo();
    WriteItems(Item(line, AgeLabelItem), Item(line, AgeItem));
    EndStatement();
    CheckIo();
    // Taking a signalling NaN for output is an invalid operation, and it is
    // taken before the label goes out.
    if (IsSignallingNaN(worker.Salary)) RaiseInvalidOp();
    WriteItems(Item(line, SalaryLabelItem), Item(line, SalaryItem), TextItem("\r\n"));
    EndStatement();
    CheckIo();
}

}  // namespace prac
