#include "prac/run.h"

#include "prac/input.h"
#include "prac/output.h"
#include "prac/worker_line.h"
#include "prac/error_exit.h"
#include "platform/platform.h"
#include "prac/salary_order.h"
#include "prac/worker_file.h"

namespace prac {

using namespace roster;

TWorkerTable Workers = {};
std::int32_t WorkerCount = 0;

namespace {

template <std::uint32_t Size>
void WriteLine(const char (&text)[Size]) {
    WriteText(text);
    WriteLineEnd();
    CheckIo();
}

void EmptyLine() {
    WriteLineEnd();
    CheckIo();
}

void ListWorkers() {
    const std::int32_t count = Bounded(WorkerCount);
    for (std::int32_t i = 1; i <= count; ++i) PrintWorker(Workers, i);
}

}  // namespace

// Floating point needs no set-up: salaries are compared as doubles with an
// explicit NaN check, and all extended arithmetic is exact integer code
// that rounds to nearest itself.
void Run() {
    // What standard output holds goes out before any error report.
    SetOutputFlush(FlushStandardOutput);
    LoadOrEnterWorkers(Workers, WorkerCount);
    ListWorkers();
    WriteLine("Zaznam s nejvetsim platem:");
    PrintWorker(Workers, HighestSalaryIndex(Workers, WorkerCount));
    WriteLine("Zaznam s nejmesim platem:");
    PrintWorker(Workers, LowestSalaryIndex(Workers, WorkerCount));
    EmptyLine();
    WriteLine("Razeni:");
    SortBySalary(Workers, WorkerCount);
    EmptyLine();
    WriteLine("Serazene:");
    ListWorkers();
    SkipLine();  // the wait for Enter
    CheckIo();
    // A failure of this last hand-over is not reported.
    FlushStandardOutput();
    platform::ExitProcess(0);
}

}  // namespace prac
