/*
 * Holds one pending code, which taking resets to 0.
 */
#include "prac/io_error.h"

namespace prac {

std::int32_t IoError = 0;

std::int32_t TakeIoError() {
    const std::int32_t code = IoError;
    IoError = 0;
    return code;
}

}  // namespace prac
