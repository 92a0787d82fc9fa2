#include "prac/salary_order.h"

#include <cstring>

#include "prac/output.h"
#include "prac/error_exit.h"
#include "prac/io_error.h"

namespace prac {

using namespace roster;

namespace {

// Salaries compare as exact doubles; comparing a NaN is an invalid operation.
bool SalaryGreater(double left, double right) {
    if (left > right) return true;
    if (left <= right) return false;
    RaiseInvalidOp();  // neither: one of them is a NaN
}

// The sort's inner step, built into it: one call less for each of up to
// 4950 exchanges.
PRAC_ALWAYS_INLINE void ExchangeWorkers(TWorker& first, TWorker& second) {
    WriteItems(TextItem("Zamena "), NameField(first.Name), TextItem(" - "), NameField(second.Name), TextItem("\r\n"));
    EndStatement();
    CheckIo();
    TWorker temporary;
    std::memcpy(&temporary, &first, sizeof temporary);
    std::memcpy(&first, &second, sizeof first);
    std::memcpy(&second, &temporary, sizeof second);
}

}  // namespace

std::int32_t HighestSalaryIndex(const TWorkerTable& workers, std::int32_t count) {
    std::int32_t best = 1;
    double bestSalary = workers[0].Salary;
    for (std::int32_t i = 2; i <= Bounded(count); ++i) {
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

void SortBySalary(TWorkerTable& workers, std::int32_t count) {
    // Passes until one exchanges nothing. A pass stops where the one before
    // made its last exchange: past it the table is already in order, and
    // the full pass would only compare there. The exchanges, their order,
    // and the first pass, which meets any NaN, are those of the full passes.
    std::int32_t end = Bounded(count);  // pairs j, j + 1 for j < end
    while (end > 1) {
        std::int32_t last = 0;
        for (std::int32_t j = 1; j < end; ++j) {
            if (SalaryGreater(workers[j - 1].Salary, workers[j].Salary)) {
                ExchangeWorkers(workers[j - 1], workers[j]);
                last = j;
            }
        }
        end = last;
    }
}

}  // namespace prac
