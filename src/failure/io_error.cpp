/*
 * Hands the pending code over exactly once: taking it clears it, so the exception then holds the
 * only copy.
 */
#include "failure/io_error.h"

#include "failure/error_exit.h"
#include "failure/exceptions.h"

std::int32_t IoError = 0;

void RaiseIoError(int) {
    const std::uintptr_t place = PRAC_RETURN_ADDRESS();
    RaiseException(EInOutError(TakeIoError(), place));
}

std::int32_t TakeIoError() {
    const std::int32_t code = IoError;
    IoError = 0;
    return code;
}
