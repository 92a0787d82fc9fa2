// What a character typed at Windows is: one of the ANSI code page (asked
// once, at start), in one byte or two.
#include "platform/windows_internal.h"

#include "platform/platform.h"

namespace platform {

using namespace windows;

bool DecodeCharacter(const unsigned char* bytes, int count, std::uint16_t& unit) {
    wchar_t character = 0;
    if (MultiByteToWideChar(ansiCodePage, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes), count, &character,
                            1) != 1)
        return false;
    unit = static_cast<std::uint16_t>(character);
    return true;
}

int WholeCharacterLength(const unsigned char* bytes, int count) {
    CPINFO info{};
    if (!GetCPInfo(ansiCodePage, &info) || info.MaxCharSize <= 1) return count;
    int whole = 0;
    while (whole < count) {
        int length = 1;
        const unsigned char lead = bytes[whole];
        if (ansiCodePage == CP_UTF8) {
            length = lead >= 0xC2 && lead <= 0xDF   ? 2
                     : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                    : 1;
            for (int i = 1; i < length && whole + i < count; ++i) {
                if ((bytes[whole + i] & 0xC0) != 0x80) length = 1;  // no character: a byte of its own
            }
        } else if (IsDBCSLeadByteEx(ansiCodePage, lead)) {
            length = 2;
        }
        if (whole + length > count) break;  // the bytes end inside a character
        whole += length;
    }
    return whole;
}

}  // namespace platform
