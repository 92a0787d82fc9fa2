// Workers for the tables of pracdat's unit tests, their bytes in a register,
// and the problems of a reading as the tables write them ("LINE field: what").
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pracdat/exchange.h"
#include "register/worker.h"

inline roster::TWorker Worker(const std::string& name, std::int32_t age, double salary) {
    roster::TWorker worker{};
    worker.Name.Length = static_cast<std::uint8_t>(name.size());
    std::memcpy(worker.Name.Chars, name.data(), name.size());
    worker.Age = age;
    worker.Salary = salary;
    return worker;
}

inline std::string Bytes(const std::vector<roster::TWorker>& workers) {
    return std::string(reinterpret_cast<const char*>(workers.data()), workers.size() * sizeof(roster::TWorker));
}

inline std::vector<std::string> Seen(const std::vector<pracdat::Problem>& problems) {
    std::vector<std::string> seen;
    for (const pracdat::Problem& problem : problems)
        seen.push_back(std::to_string(problem.line) + " " + problem.field + ": " + problem.what);
    return seen;
}
