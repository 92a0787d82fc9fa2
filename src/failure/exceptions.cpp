/*
 * Gives each exception its message text, held in a fixed buffer inside the object and cut to fit.
 * For input and output errors the text is derived from the numeric code, through a table or,
 * failing that, a generic form.
 */
#include "failure/exceptions.h"

#include <cstdio>
#include <cstring>

namespace {

const char* KnownMessage(std::int32_t code) {
    switch (code) {
    case 2: return "File not found";
    // The only file the program opens is the register.
    case 3: return "Invalid file name - prac.dat";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    default: return nullptr;
    }
}

// Cuts to size - 1 characters and always terminates, so size must be at least 1.
void CopyText(const char* text, char* buffer, std::uint32_t size) {
    std::size_t length = std::strlen(text);
    if (length >= size) length = size - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

}  // namespace

Exception::Exception(const char* className, const char* message, std::uintptr_t place)
    : className_(className), place_(place) {
    CopyText(message, message_, sizeof message_);
}

void IoErrorMessage(std::int32_t code, char* buffer, std::uint32_t size) {
    if (const char* known = KnownMessage(code)) {
        CopyText(known, buffer, size);
    } else {
        // Codes outside the table keep their number: 103 gives "I/O error 103".
        std::snprintf(buffer, size, "I/O error %d", static_cast<int>(code));
    }
}

// The base is built with an empty message first, because the buffer filled here belongs to it.
EInOutError::EInOutError(std::int32_t errorCode, std::uintptr_t place)
    : Exception("EInOutError", "", place), errorCode_(errorCode) {
    IoErrorMessage(errorCode, MessageBuffer(), MessageSize);
}
