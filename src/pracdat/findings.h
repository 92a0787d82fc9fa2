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

// Why a file is plainly not a register, or empty when it may be one. No
// register is text (a byte-order mark, JSON or the CSV header at its start),
// bytes without a single NUL (prac writes zeros between every record's
// fields), or a device. `strict`, for a file about to be replaced, also takes what breaks
// a register's frame for proof: a partial record, more than 100 records, a
// name's length byte above 20.
std::string NotARegister(const Register& content, bool strict);

}  // namespace pracdat
