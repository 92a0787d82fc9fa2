// pracdat's own codes beside the system's (platform.h): bit 29 marks an
// application's code, which the system never gives. Their words are in
// output.cpp, with the system's.
#pragma once

#include <cstdint>

namespace pracdat {

constexpr std::int32_t CodeNamedPipe = 0x20000001;      // a named pipe given as a register
constexpr std::int32_t CodeNotAFile = 0x20000002;       // a socket or the like given as a register
constexpr std::int32_t CodeTooLarge = 0x20000003;       // an input larger than any register's text
constexpr std::int32_t CodeChanged = 0x20000004;        // the register changed while it was edited
constexpr std::int32_t CodeCharsetChange = 0x20000005;  // a save would put names of two sets in one register
constexpr std::int32_t CodeAppeared = 0x20000006;       // a register made by another program while one was saved
constexpr std::int32_t CodeNotARegister = 0x20000007;   // a file to be replaced is plainly no register
constexpr std::int32_t CodeEmptying = 0x20000008;       // a save would empty a register unasked

}  // namespace pracdat
