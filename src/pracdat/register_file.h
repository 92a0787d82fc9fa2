// Registers as pracdat reads them: whole, every byte, damaged ones too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "register/worker.h"

namespace pracdat {

struct Register {
    std::vector<TWorker> records;  // every whole record, past the 100th too
    std::string trailing;          // the bytes after the last whole record
};

// Reads a file whole; "-" is standard input. 0 or the system's code.
std::int32_t ReadWholeFile(const std::string& name, std::string& bytes);

// Reads a register; 0 or the system's code.
std::int32_t ReadRegister(const std::string& name, Register& content);

// The register's records as prac loads them: at most the first 100.
std::size_t LoadedCount(const Register& content);

}  // namespace pracdat
