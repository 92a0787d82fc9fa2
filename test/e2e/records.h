// "prac.dat" records built byte by byte, independently of the program's types.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace e2e {

// The record is 40 bytes: length at 0, name from 1, age at 24 and salary bits at 32, both low byte
// first, with zeros elsewhere. A `length` of 0xFF stands for the name's own size, so 255 itself
// cannot be asked for here.
inline std::string Record(const std::string& name, std::int32_t age, double salary, std::uint8_t length = 0xFF) {
    std::string bytes(40, '\0');
    bytes[0] = static_cast<char>(length == 0xFF ? name.size() : length);
    bytes.replace(1, name.size(), name);
    const auto unsignedAge = static_cast<std::uint32_t>(age);
    for (std::size_t i = 0; i < 4; ++i) bytes[24 + i] = static_cast<char>(unsignedAge >> (8 * i));
    std::uint64_t bits;
    std::memcpy(&bits, &salary, sizeof bits);
    for (std::size_t i = 0; i < 8; ++i) bytes[32 + i] = static_cast<char>(bits >> (8 * i));
    return bytes;
}

// The age is fixed at 30; a caller wanting another patches bytes 24 to 27.
inline std::string RecordWithSalaryBits(const std::string& name, std::uint64_t bits) {
    double salary;
    std::memcpy(&salary, &bits, sizeof salary);
    return Record(name, 30, salary);
}

}  // namespace e2e
