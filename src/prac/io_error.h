// The one pending input/output error of the run. A failed console or file
// operation stores its code here and carries on; the CheckIo after the
// statement (error_exit.h) turns a pending code into the error exit. The
// codes are the platform layer's (platform.h).
#pragma once

#include <cstdint>

namespace prac {

// 0 when no error is pending; a later failure replaces an earlier one.
extern std::int32_t IoError;

// Takes the pending code (0 when none) and clears it.
std::int32_t TakeIoError();

}  // namespace prac
