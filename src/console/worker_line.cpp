#include "console/worker_line.h"

#include "console/output.h"
#include "numeric/salary_text.h"
#include "failure/error_exit.h"
#include "failure/io_error.h"
#include "register/worker_text.h"

void PrintWorker(const TWorkerTable& workers, std::int32_t slot) {
    const TWorker& worker = workers[slot - 1];
    WriteInteger(slot);
    WriteText(SlotEnd);
    EndStatement();
    CheckIo();
    WriteText(NameLabel);
    WriteName(worker.Name, NameWidth);
    EndStatement();
    CheckIo();
    WriteText(AgeLabel);
    WriteInteger(worker.Age, AgeWidth);
    EndStatement();
    CheckIo();
    // Taking a signalling NaN for output is an invalid operation, and it is
    // taken before the label goes out.
    const double salary = worker.Salary;
    if (IsSignallingNaN(salary)) RaiseInvalidOp();
    WriteText(SalaryLabel);
    WriteReal(salary, SalaryWidth, SalaryDecimals);
    WriteLineEnd();
    CheckIo();
}
