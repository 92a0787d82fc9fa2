/*
 * Asks for one worker's name, age and salary and writes each straight into the table; a pending
 * I/O code ends the run at the next check.
 */
#include "prac/entry.h"

#include "prac/input.h"
#include "prac/output.h"
#include "prac/error_exit.h"
#include "prac/io_error.h"

namespace prac {

using namespace numeric;
using namespace roster;

namespace {

// A finite salary too large for a double overflows as it is stored.
double StoreSalary(const Extended& value) {
    double salary = 0;
    if (!ToDouble(value, salary)) RaiseOverflow();
    return salary;
}

}  // namespace

void EnterWorker(TWorkerTable& workers, std::int32_t slot) {
    // Slots count from 1, so slot 1 is workers[0].
    TWorker& worker = workers[slot - 1];
    WriteText("Zadej zaznam cislo: ");
    WriteInteger(slot);
    WriteLineEnd();
    CheckIo();
    WriteText("  Zadej jmeno: ");
    EndStatement();
    CheckIo();
    ReadShortText(worker.Name, MaxNameLength);
    // Drops the rest of a name too long for its field, which ReadInteger would otherwise take as
    // the age.
    SkipLine();
    CheckIo();
    WriteText("  Zadej vek: ");
    EndStatement();
    CheckIo();
    worker.Age = ReadInteger();
    SkipLine();
    CheckIo();
    WriteText("  Zadej plat: ");
    EndStatement();
    CheckIo();
    worker.Salary = StoreSalary(ReadReal());
    SkipLine();
    CheckIo();
}

}  // namespace prac
