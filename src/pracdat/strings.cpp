/*
 * Stateless helpers that each build a new string, working byte by byte without regard to the
 * locale.
 */
#include "pracdat/strings.h"

namespace pracdat {

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const char byte : bytes) {
        // Where char is signed, a byte such as 0xE9 would otherwise give a negative index.
        const auto value = static_cast<unsigned char>(byte);
        text += digits[value >> 4];
        text += digits[value & 15];
    }
    return text;
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    // Blank or empty text ends here; substr would throw at npos.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string Excerpt(const std::string& text) {
    constexpr std::size_t Most = 40;
    if (text.size() <= Most) return text;
    // text[cut] is the first byte dropped: a two-byte character at 39 moves the cut back to 39.
    std::size_t cut = Most;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + "...";
}

std::string ShellWord(const std::string& word) {
#ifdef _WIN32
    return "\"" + word + "\"";
#else
    std::string quoted = "'";
    // A quote closes the quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
#endif
}

}  // namespace pracdat
