// Character sets on Windows, as code pages: the user's (ANSI, OEM, the
// console's), sets by name, text converted between them and Unicode, and
// text for a person, as characters on a console.
#include "platform/windows_internal.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace platform {

using namespace windows;

namespace {

// The code page of text for a stream that is no console: the console's,
// where the process has one, so that `pracdat ... | more` reads right
// there; else the ANSI code page, as files of text are.
UINT TextCodePage() {
    const UINT console = GetConsoleOutputCP();
    return console != 0 ? console : ansiCodePage;
}

// Room for a conversion's units: on the stack for a name, from the
// process's heap for a whole text, as the rest of the layer allocates
// nothing of the C++ runtime. `data` is null when the heap has no room.
template <typename Unit>
struct ConversionBuffer {
    Unit local[2048];
    Unit* data;
    std::uint64_t size;
    explicit ConversionBuffer(std::uint64_t units) : size(units) {
        data = units <= 2048
                   ? local
                   : static_cast<Unit*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(units * sizeof(Unit))));
    }
    ~ConversionBuffer() {
        if (data != nullptr && data != local) HeapFree(GetProcessHeap(), 0, data);
    }
    ConversionBuffer(const ConversionBuffer&) = delete;
    ConversionBuffer& operator=(const ConversionBuffer&) = delete;
};
using UnitBuffer = ConversionBuffer<wchar_t>;

bool SameName(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 32) : *a;
        const char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 32) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

bool NumberAfter(const char* name, const char* prefix, unsigned& number) {
    const std::size_t length = std::strlen(prefix);
    if (std::strlen(name) <= length) return false;
    char head[16] = {};
    std::memcpy(head, name, length < sizeof head - 1 ? length : sizeof head - 1);
    if (!SameName(head, prefix)) return false;
    number = 0;
    for (const char* digit = name + length; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9' || number > 100000) return false;
        number = number * 10 + static_cast<unsigned>(*digit - '0');
    }
    return true;
}

// The code page of a character set's name.
UINT CodePageOf(const char* charset) {
    if (*charset == '\0') return ansiCodePage;
    if (SameName(charset, "UTF-8") || SameName(charset, "UTF8")) return CP_UTF8;
    if (SameName(charset, "ASCII") || SameName(charset, "US-ASCII")) return 20127;
    if (SameName(charset, "LATIN1")) return 28591;
    if (SameName(charset, "LATIN2")) return 28592;
    if (SameName(charset, "KOI8-R")) return 20866;
    unsigned number = 0;
    if (NumberAfter(charset, "ISO-8859-", number) || NumberAfter(charset, "ISO8859-", number))
        return number >= 1 && number <= 16 ? 28590 + number : 0;
    static const char* const prefixes[] = {"CP", "WINDOWS-", "IBM", "MS"};
    for (const char* prefix : prefixes)
        if (NumberAfter(charset, prefix, number)) return number;
    return 0;
}

bool CodePageName(UINT page, char* name, std::uint32_t size) {
    if (page == CP_UTF8) {
        std::snprintf(name, size, "UTF-8");
    } else {
        std::snprintf(name, size, "CP%u", page);
    }
    return true;
}

}  // namespace

bool TypedCharset(char* name, std::uint32_t size) {
    // What prac stores is what the console delivers: its input code page.
    const UINT console = GetConsoleCP();
    return CodePageName(console != 0 ? console : GetOEMCP(), name, size);
}

bool LocaleCharset(char* name, std::uint32_t size) { return CodePageName(ansiCodePage, name, size); }

bool DecimalComma() {
    wchar_t mark[8] = {}, list[8] = {};
    const bool comma =
        GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, mark, 8) > 0 && mark[0] == L',' && mark[1] == L'\0';
    const bool semicolon =
        GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SLIST, list, 8) > 0 && list[0] == L';' && list[1] == L'\0';
    return comma || semicolon;
}

bool TextCharset(char* name, std::uint32_t size) { return CodePageName(TextCodePage(), name, size); }

bool CharsetKnown(const char* charset) {
    const UINT page = CodePageOf(charset);
    return page != 0 && IsValidCodePage(page);
}

bool DecodeText(const char* charset, const unsigned char* bytes, std::uint32_t count, std::uint32_t* codePoints,
                std::uint32_t capacity, std::uint32_t& decoded) {
    decoded = 0;
    if (count == 0) return true;
    // A name's units fit on the stack; a whole text's are as many as its bytes at most.
    UnitBuffer units(count);
    if (units.data == nullptr) return false;
    const int length =
        MultiByteToWideChar(CodePageOf(charset), MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes),
                            static_cast<int>(count), units.data, static_cast<int>(units.size));
    if (length <= 0) return false;
    for (int i = 0; i < length; ++i) {
        std::uint32_t point = units.data[i];
        if (point >= 0xD800 && point <= 0xDBFF && i + 1 < length && units.data[i + 1] >= 0xDC00 &&
            units.data[i + 1] <= 0xDFFF)
            point = 0x10000 + ((point - 0xD800) << 10) + (units.data[++i] - 0xDC00u);
        if (decoded == capacity) return false;
        codePoints[decoded++] = point;
    }
    return true;
}

bool EncodeText(const char* charset, const std::uint32_t* codePoints, std::uint32_t count, unsigned char* bytes,
                std::uint32_t capacity, std::uint32_t& encoded) {
    encoded = 0;
    if (count == 0) return true;
    UnitBuffer units(2ull * count);  // a surrogate pair at most for each
    if (units.data == nullptr) return false;
    int length = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t point = codePoints[i];
        if (point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        if (point >= 0x10000) {
            units.data[length++] = static_cast<wchar_t>(0xD800 + ((point - 0x10000) >> 10));
            units.data[length++] = static_cast<wchar_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            units.data[length++] = static_cast<wchar_t>(point);
        }
    }
    const UINT page = CodePageOf(charset);
    BOOL lossy = FALSE;
    const bool utf8 = page == CP_UTF8;
    const int written = WideCharToMultiByte(page, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, units.data,
                                            length, reinterpret_cast<char*>(bytes), static_cast<int>(capacity), nullptr,
                                            utf8 ? nullptr : &lossy);
    if (written <= 0 || lossy) return false;
    encoded = static_cast<std::uint32_t>(written);
    return true;
}

namespace {

HANDLE StandardHandle(Stream stream) {
    return GetStdHandle(stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

}  // namespace

bool StreamIsConsole(Stream stream) { return IsConsole(StandardHandle(stream)); }

Result WriteText(Stream stream, const char* utf8, std::uint32_t size) {
    const HANDLE handle = StandardHandle(stream);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return CodeInvalidHandle;
    if (size == 0) return 0;
    // Text that is no UTF-8 is read as the locale's: the ANSI code page.
    UnitBuffer wide(size);
    if (wide.data == nullptr) return CodeNotEnoughMemory;
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, static_cast<int>(size), wide.data,
                                     static_cast<int>(size));
    if (length <= 0)
        length = MultiByteToWideChar(ansiCodePage, 0, utf8, static_cast<int>(size), wide.data, static_cast<int>(size));
    if (length <= 0) return LastCode();
    if (IsConsole(handle)) {
        for (int at = 0; at < length;) {
            DWORD written = 0;
            if (!sys.writeConsole(handle, wide.data + at, static_cast<DWORD>(length - at), &written)) return LastCode();
            if (written == 0) return CodeWriteFault;
            at += static_cast<int>(written);
        }
        return 0;
    }
    const UINT page = TextCodePage();
    const int bytes = WideCharToMultiByte(page, 0, wide.data, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return LastCode();
    ConversionBuffer<char> text(static_cast<std::uint64_t>(bytes));
    if (text.data == nullptr) return CodeNotEnoughMemory;
    WideCharToMultiByte(page, 0, wide.data, length, text.data, bytes, nullptr, nullptr);
    return WriteStream(FromHandle(handle), text.data, static_cast<std::uint32_t>(bytes));
}

}  // namespace platform
