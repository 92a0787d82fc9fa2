// What a character typed at a POSIX system is: one of the locale's
// character set (taken once, the one place that sets it).
#include <clocale>
#include <cstdlib>
#include <cwchar>

#include "platform/platform.h"
#include "platform/posix_internal.h"

namespace platform {

using namespace posix;

// The character set comes from the environment, which no run changes;
// taken at the first need, it costs nothing to runs that never decode.
// (A library call: the files it reads are the C library's business.)
void posix::TakeLocale() {
    static bool localeTaken = false;
    if (!localeTaken) {
        std::setlocale(LC_CTYPE, "");
        localeTaken = true;
    }
}

bool DecodeCharacter(const unsigned char* bytes, int count, std::uint16_t& unit) {
    // Every character set a locale can have here takes a first byte below
    // 128 as that ASCII character alone: the locale need not be read for it.
    if (count == 1 && bytes[0] < 0x80) {
        unit = bytes[0];
        return true;
    }
    TakeLocale();
    if (MB_CUR_MAX == 1) {  // a single-byte character set: every byte is a character
        if (count != 1) return false;
        unit = bytes[0];
        return true;
    }
    std::mbstate_t state{};
    wchar_t character = 0;
    const std::size_t used =
        std::mbrtowc(&character, reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count), &state);
    const bool whole = used == static_cast<std::size_t>(count) || (used == 0 && count == 1);
    const auto value = static_cast<std::uint32_t>(character);
    if (!whole || value > 0xFFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    unit = static_cast<std::uint16_t>(value);
    return true;
}

int WholeCharacterLength(const unsigned char* bytes, int count) {
    // Without a byte from 128 up, every byte is a character of its own.
    bool ascii = true;
    for (int i = 0; i < count; ++i) ascii = ascii && bytes[i] < 0x80;
    if (ascii) return count;
    TakeLocale();
    if (MB_CUR_MAX == 1) return count;
    int whole = 0;
    std::mbstate_t state{};
    while (whole < count) {
        const std::size_t used = std::mbrtowc(nullptr, reinterpret_cast<const char*>(bytes + whole),
                                              static_cast<std::size_t>(count - whole), &state);
        if (used == static_cast<std::size_t>(-2)) break;  // the bytes end inside a character
        if (used == static_cast<std::size_t>(-1)) {       // no character: a byte of its own
            state = std::mbstate_t{};
            ++whole;
        } else {
            whole += used == 0 ? 1 : static_cast<int>(used);
        }
    }
    return whole;
}

}  // namespace platform
