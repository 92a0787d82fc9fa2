// What `pracdat check` finds in a register: everything that prac would not
// have written, and whether prac stops on it.
#pragma once

#include <string>
#include <vector>

#include "pracdat/register_file.h"

namespace pracdat {

struct Finding {
    std::size_t record;  // counted from 1
    std::string what;    // what is wrong, and what prac does about it
    bool pracStops;
};

std::vector<Finding> FindingsOf(const Register& content);

// What a salary that is not a number does to prac, in the words check uses.
std::string NotANumberWords();

}  // namespace pracdat
