/*
 * Converts names between the bytes a register holds and text, by way of Unicode code points:
 * decode from one character set, encode into the other. Decode and Encode do this for every
 * function here, with buffers of fixed size. Without a named register set, conversions to and from
 * the locale just copy the bytes; where RegisterCharset finds no set at all, names pass as bytes
 * too.
 */
#include "pracdat/names.h"

#include "platform/platform.h"
#include "pracdat/utf8.h"

namespace pracdat {

namespace {

const char* const Locale = "";
// Far more than any name needs: longer texts are refused, never cut.
constexpr std::uint32_t MaxText = 1024;

// The text receives what was decoded even when the result is false, so callers must look at the
// result first.
bool Decode(const char* charset, const std::string& bytes, std::vector<std::uint32_t>& text) {
    if (bytes.size() > MaxText) return false;
    std::uint32_t points[MaxText];
    std::uint32_t count = 0;
    const bool whole = platform::DecodeText(charset, reinterpret_cast<const unsigned char*>(bytes.data()),
                                            static_cast<std::uint32_t>(bytes.size()), points, MaxText, count);
    text.assign(points, points + count);
    return whole;
}

bool Encode(const char* charset, const std::vector<std::uint32_t>& text, std::string& bytes) {
    if (text.size() > MaxText) return false;
    // Room for four bytes per code point, 4096 in all; EncodeText is told this limit.
    unsigned char out[4 * MaxText];
    std::uint32_t count = 0;
    const bool whole =
        platform::EncodeText(charset, text.data(), static_cast<std::uint32_t>(text.size()), out, sizeof out, count);
    bytes.assign(reinterpret_cast<const char*>(out), count);
    return whole;
}

}  // namespace

std::string LocaleCharsetName() {
    char name[64];
    return platform::LocaleCharset(name, sizeof name) ? std::string(name) : std::string();
}

std::string RegisterCharset(const Charsets& charsets) {
    if (charsets.Converting()) return charsets.registerCharset;
    char name[64];
    return platform::TypedCharset(name, sizeof name) ? std::string(name) : std::string();
}

bool NameFromText(const Charsets& charsets, const std::string& field, bool utf8, std::string& name) {
    if (!utf8) return NameFromLocale(charsets, field, name);
    std::vector<std::uint32_t> points;
    if (!DecodeUtf8(field, points)) return false;
    const std::string set = RegisterCharset(charsets);
    if (set.empty()) {
        name = field;  // the C locale: the text's own bytes
        return true;
    }
    return Encode(set.c_str(), points, name);
}

bool NameToText(const Charsets& charsets, const std::string& name, bool utf8, std::string& field) {
    if (!utf8) return NameToLocale(charsets, name, field);
    std::vector<std::uint32_t> points;
    const std::string set = RegisterCharset(charsets);
    if (set.empty()) {
        // Assigned before the check, so field is filled even when the bytes are no UTF-8 and the
        // result is false.
        field = name;  // the C locale: bytes, which must be the text's
        return DecodeUtf8(name, points);
    }
    if (!Decode(set.c_str(), name, points)) return false;
    field = EncodeUtf8(points);
    return true;
}

bool NameToLocale(const Charsets& charsets, const std::string& name, std::string& text) {
    if (!charsets.Converting()) {
        text = name;
        return true;
    }
    std::vector<std::uint32_t> points;
    // When the decoding fails, Encode is not called and text keeps its old value.
    return Decode(charsets.registerCharset.c_str(), name, points) && Encode(Locale, points, text);
}

bool NameFromLocale(const Charsets& charsets, const std::string& text, std::string& name) {
    if (!charsets.Converting()) {
        name = text;
        return true;
    }
    std::vector<std::uint32_t> points;
    return Decode(Locale, text, points) && Encode(charsets.registerCharset.c_str(), points, name);
}

std::string NameForDisplay(const Charsets& charsets, const std::string& name, std::size_t& characters) {
    // The answer for the early return below, where each byte counts as a character; otherwise
    // replaced at the end.
    characters = name.size();
    const std::string set = RegisterCharset(charsets);
    if (set.empty()) return name;  // bytes: the C locale
    // Whole if the name is text in its set; else byte by byte, as in a
    // single-byte set, each byte that is no character shown as '?'.
    std::vector<std::uint32_t> points;
    if (!Decode(set.c_str(), name, points)) {
        points.clear();
        for (const char byte : name) {
            std::vector<std::uint32_t> one;
            // Exactly one code point per byte, whatever the byte decodes to, so a name of five
            // bytes shown this way counts five characters.
            points.push_back(Decode(set.c_str(), std::string(1, byte), one) && one.size() == 1 ? one[0] : '?');
        }
    }
    characters = points.size();
    return EncodeUtf8(points);
}

bool NameToCodePoints(const Charsets& charsets, const std::string& name, std::vector<std::uint32_t>& text) {
    return Decode(RegisterCharset(charsets).c_str(), name, text);
}

bool NameFromCodePoints(const Charsets& charsets, const std::vector<std::uint32_t>& text, std::string& name) {
    return Encode(RegisterCharset(charsets).c_str(), text, name);
}

}  // namespace pracdat
