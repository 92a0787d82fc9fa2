// Character sets on a POSIX system: the locale's, sets by name through
// iconv, the locale's decimal mark, and text for a person in the set the
// reader expects.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix_internal.h"

namespace platform {

using namespace posix;

namespace {

// Code points as the host stores a 32-bit number.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr const char* CodePoints = "UTF-32BE";
#else
constexpr const char* CodePoints = "UTF-32LE";
#endif

const char* CharsetName(const char* charset) {
    if (*charset != '\0') return charset;
    TakeLocale();
    return nl_langinfo(CODESET);
}

// Converts all of `input`; false when any of it does not convert.
bool Convert(const char* to, const char* from, const char* input, std::size_t inputSize, char* output,
             std::size_t outputSize, std::size_t& written) {
    const iconv_t conversion = iconv_open(to, from);
    if (conversion == reinterpret_cast<iconv_t>(-1)) return false;
    char* in = const_cast<char*>(input);
    char* out = output;
    std::size_t outLeft = outputSize;
    bool whole = iconv(conversion, &in, &inputSize, &out, &outLeft) != static_cast<std::size_t>(-1) && inputSize == 0;
    // Ends any shift state: stateful sets owe the closing sequence.
    whole = whole && iconv(conversion, nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(conversion);
    written = outputSize - outLeft;
    return whole;
}

bool IsUtf8(const char* charset) { return strcasecmp(charset, "UTF-8") == 0 || strcasecmp(charset, "UTF8") == 0; }

}  // namespace

bool LocaleCharset(char* name, std::uint32_t size) {
    const char* codeset = CharsetName("");
    const char* locale = std::setlocale(LC_CTYPE, nullptr);
    // The C locale calls its set ASCII, and means bytes.
    if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0) return false;
    std::snprintf(name, size, "%s", codeset);
    return true;
}

bool TypedCharset(char* name, std::uint32_t size) { return LocaleCharset(name, size); }

bool DecimalComma() {
    // The environment's numbers alone, without making them the process's:
    // the C library's own conversions stay in the C locale's.
    const locale_t numbers = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (numbers == static_cast<locale_t>(nullptr)) return false;
    const char* mark = nl_langinfo_l(RADIXCHAR, numbers);
    const bool comma = mark != nullptr && std::strcmp(mark, ",") == 0;
    freelocale(numbers);
    return comma;
}

bool TextCharset(char* name, std::uint32_t size) { return LocaleCharset(name, size); }

void posix::LocaleToUtf8(char* text, std::uint32_t size) {
    char charset[64];
    if (!LocaleCharset(charset, sizeof charset) || IsUtf8(charset)) return;
    char converted[1024];
    std::size_t written = 0;
    if (Convert("UTF-8", charset, text, std::strlen(text), converted, sizeof converted - 1, written))
        std::snprintf(text, size, "%.*s", static_cast<int>(written), converted);
}

bool CharsetKnown(const char* charset) {
    const iconv_t conversion = iconv_open(CodePoints, CharsetName(charset));
    if (conversion == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(conversion);
    return true;
}

bool DecodeText(const char* charset, const unsigned char* bytes, std::uint32_t count, std::uint32_t* codePoints,
                std::uint32_t capacity, std::uint32_t& decoded) {
    std::size_t written = 0;
    const bool whole = Convert(CodePoints, CharsetName(charset), reinterpret_cast<const char*>(bytes), count,
                               reinterpret_cast<char*>(codePoints), capacity * 4u, written);
    decoded = static_cast<std::uint32_t>(written / 4);
    return whole;
}

bool EncodeText(const char* charset, const std::uint32_t* codePoints, std::uint32_t count, unsigned char* bytes,
                std::uint32_t capacity, std::uint32_t& encoded) {
    std::size_t written = 0;
    const bool whole = Convert(CharsetName(charset), CodePoints, reinterpret_cast<const char*>(codePoints), count * 4u,
                               reinterpret_cast<char*>(bytes), capacity, written);
    encoded = static_cast<std::uint32_t>(written);
    return whole;
}

bool StreamIsConsole(Stream) { return false; }

std::uint32_t posix::TextForReader(const char* utf8, std::uint32_t size, char* out, std::uint32_t capacity) {
    char charset[64];
    const bool named = LocaleCharset(charset, sizeof charset);
    // Another set: what it lacks becomes its nearest or '?' (glibc's
    // //TRANSLIT); text that is no UTF-8 is the locale's already.
    if (named && !IsUtf8(charset) && size > 0) {
        char target[96];
        std::snprintf(target, sizeof target, "%s//TRANSLIT", charset);
        std::size_t written = 0;
        if (Convert(target, "UTF-8", utf8, size, out, capacity, written)) return static_cast<std::uint32_t>(written);
    }
    if (size > capacity) return 0;
    std::memcpy(out, utf8, size);
    return size;
}

Result WriteText(Stream stream, const char* utf8, std::uint32_t size) {
    const int descriptor = stream == Stream::Output ? STDOUT_FILENO : STDERR_FILENO;
    char charset[64];
    const bool named = LocaleCharset(charset, sizeof charset);
    if (!named || IsUtf8(charset) || size == 0 || size > 65536) return WriteStream(descriptor, utf8, size);
    static char converted[4 * 65536];
    const std::uint32_t written = TextForReader(utf8, size, converted, sizeof converted);
    return WriteStream(descriptor, written > 0 ? converted : utf8, written > 0 ? written : size);
}

}  // namespace platform
