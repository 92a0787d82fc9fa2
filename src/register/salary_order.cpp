/*
 * Finds the highest and lowest salary and sorts the table in place, ascending, with a printed line
 * for each exchange. Every comparison goes through SalaryGreater, so a NaN raises the invalid
 * operation as soon as it is compared, and each loop holds its count to the table.
 */
#include "register/salary_order.h"

#include <cmath>
#include <cstring>

#include "console/output.h"
#include "failure/error_exit.h"
#include "failure/io_error.h"

namespace {

// Salaries compare as exact doubles; comparing a NaN is an invalid operation.
bool SalaryGreater(double left, double right) {
    if (std::isunordered(left, right)) RaiseInvalidOp();
    return left > right;
}

std::int32_t Bounded(std::int32_t count) { return count < MaxWorkers ? count : MaxWorkers; }

}  // namespace

std::int32_t HighestSalaryIndex(const TWorkerTable& workers, std::int32_t count) {
    std::int32_t best = 1;
    // Slot 1 is taken without a comparison, so a count of 0 or 1 gives 1, even for a NaN.
    double bestSalary = workers[0].Salary;
    for (std::int32_t i = 2; i <= Bounded(count); ++i) {
        // Strictly greater, so among equal salaries the lowest slot stays.
        if (SalaryGreater(workers[i - 1].Salary, bestSalary)) {
            best = i;
            bestSalary = workers[i - 1].Salary;
        }
    }
    return best;
}

std::int32_t LowestSalaryIndex(const TWorkerTable& workers, std::int32_t count) {
    std::int32_t best = 1;
    double bestSalary = workers[0].Salary;
    for (std::int32_t i = 2; i <= Bounded(count); ++i) {
        if (SalaryGreater(bestSalary, workers[i - 1].Salary)) {
            best = i;
            bestSalary = workers[i - 1].Salary;
        }
    }
    return best;
}

void SwapWorkers(TWorker& first, TWorker& second) {
    WriteText("Zamena ");
    WriteName(first.Name);
    WriteText(" - ");
    WriteName(second.Name);
    WriteLineEnd();
    // The output is checked before either record moves.
    CheckIo();
    TWorker temporary;
    // The whole image is copied, gaps included, as they belong to the 40-byte record.
    std::memcpy(&temporary, &first, sizeof temporary);
    std::memcpy(&first, &second, sizeof first);
    std::memcpy(&second, &temporary, sizeof second);
}

void SortBySalary(TWorkerTable& workers, std::int32_t count) {
    bool exchanged;
    // Passes repeat until one makes no exchange: 3, 1, 2 becomes 1, 2, 3 in the first pass and the
    // second ends the loop. Exchanging equal salaries would keep it running for ever.
    do {
        exchanged = false;
        // j < count rather than j <= count - 1: the most negative count has no count - 1.
        for (std::int32_t j = 1; j < Bounded(count); ++j) {
            if (SalaryGreater(workers[j - 1].Salary, workers[j].Salary)) {
                SwapWorkers(workers[j - 1], workers[j]);
                exchanged = true;
            }
        }
    } while (exchanged);
}
