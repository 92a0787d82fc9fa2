// The salary extremes and the sort by salary with its exchange lines.
#pragma once

#include <cstdint>

#include "register/worker.h"

namespace prac {

// The first slot among 1 to `count` with the highest salary; 1 below two workers.
std::int32_t HighestSalaryIndex(const roster::TWorkerTable& workers, std::int32_t count);
// The first slot among 1 to `count` with the lowest salary; 1 below two workers.
std::int32_t LowestSalaryIndex(const roster::TWorkerTable& workers, std::int32_t count);
// Exchange sort by ascending salary, passes until one exchanges nothing.
void SortBySalary(roster::TWorkerTable& workers, std::int32_t count);

}  // namespace prac
