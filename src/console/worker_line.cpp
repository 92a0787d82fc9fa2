#include "console/worker_line.h"

#include "console/output.h"
#include "numeric/salary_text.h"
#include "failure/error_exit.h"
#include "failure/io_error.h"

void PrintWorker(const TWorkerTable& workers, std::int32_t slot) {
    const TWorker& worker = workers[slot - 1];
    WriteInteger(slot);
    WriteText(": ");
    EndStatement();
    CheckIo();
    WriteText("  jmeno: ");
    WriteName(worker.Name, 20);
    EndStatement();
    CheckIo();
    WriteText("  vek: ");
    WriteInteger(worker.Age, 5);
    EndStatement();
    CheckIo();
    // Taking a signalling NaN for output is an invalid operation, and it is
    // taken before the label goes out.
    const double salary = worker.Salary;
    if (IsSignallingNaN(salary)) RaiseInvalidOp();
    WriteText("  plat: ");
    WriteReal(salary, 10, 2);
    WriteLineEnd();
    CheckIo();
}
