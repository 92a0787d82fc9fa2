/*
 * Fills the fixed message buffer that each failure report carries. For an I/O error the code picks
 * the text: a bad path names the register file, a listed code gets its own words, and the rest
 * show their number.
 */
#include "prac/error_report.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "register/worker.h"

namespace prac {

using namespace roster;

namespace {

// prac's words for the codes it reports; any other is "I/O error N".
const char* KnownMessage(std::int32_t code) {
    switch (code) {
    case platform::CodeFileNotFound: return "File not found";
    case platform::CodeTooManyOpenFiles: return "Too many open files";
    case platform::CodeAccessDenied: return "File access denied";
    case platform::CodeReadBeyondEnd: return "Read beyond end of file";
    case platform::CodeShortWrite: return "Disk full";
    case platform::CodeInvalidNumber: return "Invalid numeric input";
    default: return nullptr;
    }
}

void CopyText(const char* text, char* buffer, std::uint32_t size) {
    std::size_t length = std::strlen(text);
    // Keeps room for the closing zero: a size of 64 copies at most 63 bytes. A size of 0 would
    // wrap round, so size must be at least 1.
    if (length >= size) length = size - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

}  // namespace

// The message is copied, but the class name is kept as a pointer and must outlive the report.
ErrorReport::ErrorReport(const char* className, const char* message, std::uintptr_t place)
    : className_(className), place_(place) {
    CopyText(message, message_, sizeof message_);
}

void IoErrorMessage(std::int32_t code, char* buffer, std::uint32_t size) {
    if (code == platform::CodePathNotFound) {
        // The only file the program opens is the register.
        std::snprintf(buffer, size, "Invalid file name - %s", WorkerFileName);
    } else if (const char* known = KnownMessage(code)) {
        CopyText(known, buffer, size);
    } else {
        std::snprintf(buffer, size, "I/O error %d", static_cast<int>(code));
    }
}

EInOutError::EInOutError(std::int32_t errorCode, std::uintptr_t place)
    : ErrorReport("EInOutError", "", place), errorCode_(errorCode) {
    // Overwrites the empty message given to the base, whose buffer exists by now.
    IoErrorMessage(errorCode, MessageBuffer(), MessageSize);
}

}  // namespace prac
