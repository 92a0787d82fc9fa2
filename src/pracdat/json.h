// JSON for scripts: an array with one object per worker,
//   {"name": "Novak", "age": 35, "salary": 25000.5}
// A name that is no text in its character set goes as its bytes in
// hexadecimal, "name_hex": "8a61"; a salary that is not finite as the
// string "nan", "inf" or "-inf".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pracdat/exchange.h"

namespace pracdat {

struct JsonWorker {
    bool nameIsText;  // name: UTF-8 text; otherwise the register's bytes
    std::string name;
    std::int32_t age;
    double salary;
};

std::string WriteJson(const std::vector<JsonWorker>& workers);

// The rows of a JSON text (UTF-8, a byte-order mark allowed). False, with
// the problems, when it is not such an array of workers.
bool ReadJson(const std::string& text, std::vector<Row>& rows, std::vector<Problem>& problems);

}  // namespace pracdat
