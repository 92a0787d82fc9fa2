/*
 * Finds translated text in a message catalog held in memory and picks the plural form that fits a
 * number. Lookup opens the image, binary-searches the originals and returns a pointer into the
 * image itself, so the image must outlive the result. PluralForm fetches the header through that
 * same Lookup and runs its rule through Expression, which computes the value while it parses. A
 * caller hands the text and size from Lookup and the index from PluralForm to Form, which steps
 * through the NUL-ended forms. A damaged entry ends in nullptr, an unreadable rule in the English
 * one.
 */
#include "messages/catalog.h"

#include <cstring>

#include "numeric/number_forms.h"

namespace messages {

using namespace numeric;

namespace {

constexpr std::uint32_t Magic = 0x950412DE;

struct Image {
    const unsigned char* bytes;
    std::uint32_t size;
    bool swapped;  // written on a host of the other byte order

    // Builds the word byte by byte, so neither the alignment of the image nor the byte order of
    // the host matters. The offset is 64 bits wide so that at + 4 cannot wrap for the offsets used
    // here; a word that would pass the end reads as 0.
    std::uint32_t Word(std::uint64_t at) const {
        if (at + 4 > size) return 0;
        const unsigned char* p = bytes + at;
        return swapped ? std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3]
                       : std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
    }

    // String `index` of the table at `table`, NUL-ended within the image; nullptr otherwise.
    const char* String(std::uint32_t table, std::uint32_t index, std::uint32_t& length) const {
        // An entry is two words, length then offset, so entry 3 of a table at 28 starts at 28 + 3
        // * 8 = 52. The sum is taken in 64 bits because the table's position comes from the image
        // and could wrap 32.
        const std::uint64_t entry = std::uint64_t{table} + std::uint64_t{index} * 8;
        if (entry + 8 > size) return nullptr;
        length = Word(entry);
        const std::uint64_t offset = Word(entry + 4);
        // The length leaves out the closing NUL, and that byte must lie inside the image too,
        // hence >= and not >. This is what gives strcmp and strlen a sure end.
        if (offset + length >= size || bytes[offset + length] != 0) return nullptr;
        return reinterpret_cast<const char*>(bytes + offset);
    }
};

// Tries the magic number in one byte order, then in the other, and leaves the one that matched in
// `image` for later reads. The fields must be set before the first Word call, which depends on
// them.
bool Open(const unsigned char* bytes, std::uint32_t size, Image& image) {
    image = {bytes, size, false};
    if (bytes == nullptr || size < 28) return false;
    if (image.Word(0) != Magic) {
        image.swapped = true;
        if (image.Word(0) != Magic) return false;
    }
    return image.Word(4) >> 16 <= 1;  // major revisions 0 and 1 share this layout
}

// Plural-Forms' expression, the C subset that gettext reads, evaluated
// for one n: ?:, ||, &&, comparisons, + - * / %, !, parentheses.
class Expression {
public:
    // Each level calls the next tighter one, from Conditional down to Unary, and at_ moves forward
    // as tokens are taken. Errors do not stop the parse; they clear good_, which Evaluate checks
    // at the end. The text must be NUL-ended.
    Expression(const char* text, std::uint64_t n) : at_(text), n_(n) {}

    // Anything left over other than ';', a newline or the end means that the text was not
    // understood. "2; plural=" evaluates to 2. On false `value` has been written too, but means
    // nothing.
    bool Evaluate(std::uint64_t& value) {
        value = Conditional();
        Blanks();
        return good_ && (*at_ == ';' || *at_ == '\n' || *at_ == '\0');
    }

private:
    void Blanks() {
        while (*at_ == ' ' || *at_ == '\t') ++at_;
    }
    // Moves past the token only on a match, so a caller can try one operator after another at the
    // same place.
    bool Take(const char* token) {
        Blanks();
        const std::size_t length = std::strlen(token);
        if (std::strncmp(at_, token, length) != 0) return false;
        // "<" is not the start of "<=", nor "!" of "!=".
        if (length == 1 && (*token == '<' || *token == '>' || *token == '!') && at_[1] == '=') return false;
        at_ += length;
        return true;
    }
    // Both branches are parsed whichever is chosen, because their text must be consumed. The
    // recursion makes ?: nest to the right: in n==1 ? 0 : n<5 ? 1 : 2 with n = 3 the first
    // condition is 0, so the value is that of n<5 ? 1 : 2, which is 1.
    std::uint64_t Conditional() {
        const std::uint64_t condition = Or();
        if (!Take("?")) return condition;
        const std::uint64_t chosen = Conditional();
        if (!Take(":")) good_ = false;
        const std::uint64_t other = Conditional();
        return condition != 0 ? chosen : other;
    }
    // The right operand is always called for and joined with |, since a short-circuit would skip
    // its parsing and leave at_ in front of it. And does the same with &.
    std::uint64_t Or() {
        std::uint64_t value = And();
        while (Take("||")) value = (And() != 0) | (value != 0);
        return value;
    }
    std::uint64_t And() {
        std::uint64_t value = Equality();
        while (Take("&&")) value = (Equality() != 0) & (value != 0);
        return value;
    }
    std::uint64_t Equality() {
        std::uint64_t value = Relation();
        for (;;) {
            if (Take("=="))
                value = value == Relation();
            else if (Take("!="))
                value = value != Relation();
            else
                return value;
        }
    }
    std::uint64_t Relation() {
        std::uint64_t value = Sum();
        for (;;) {
            if (Take("<="))
                value = value <= Sum();
            else if (Take(">="))
                value = value >= Sum();
            else if (Take("<"))
                value = value < Sum();
            else if (Take(">"))
                value = value > Sum();
            else
                return value;
        }
    }
    // Unsigned arithmetic modulo 2^64: n - 1 for n = 0 is the largest 64-bit number, not -1.
    std::uint64_t Sum() {
        std::uint64_t value = Product();
        for (;;) {
            if (Take("+"))
                value += Product();
            else if (Take("-"))
                value -= Product();
            else
                return value;
        }
    }
    std::uint64_t Product() {
        std::uint64_t value = Unary();
        for (;;) {
            // Take consumes what it matches, so a later operator is tried only after the earlier
            // ones failed.
            const bool times = Take("*"), divide = !times && Take("/"), rest = !times && !divide && Take("%");
            if (!times && !divide && !rest) return value;
            const std::uint64_t by = Unary();
            if (times) {
                value *= by;
            } else if (by == 0) {
                // Dividing by zero would be undefined behaviour; the whole expression fails
                // instead, and PluralForm falls back to the English rule.
                good_ = false;
                return 0;
            } else {
                value = divide ? value / by : value % by;
            }
        }
    }
    // "!" binds to the operand right after it, so !n == 0 means (!n) == 0, as in C.
    std::uint64_t Unary() {
        if (Take("!")) return Unary() == 0;
        Blanks();
        if (*at_ == 'n') {
            ++at_;
            return n_;
        }
        if (IsDigit(*at_)) {
            std::uint64_t value = 0;
            while (IsDigit(*at_)) value = value * 10 + static_cast<std::uint64_t>(*at_++ - '0');
            return value;
        }
        if (Take("(")) {
            const std::uint64_t value = Conditional();
            if (!Take(")")) good_ = false;
            return value;
        }
        good_ = false;
        return 0;
    }

    const char* at_;
    std::uint64_t n_;
    bool good_ = true;
};

// The number after `key` in the header line that starts with `line`.
const char* Setting(const char* header, const char* line, const char* key) {
    // The line must begin the header or follow a newline, and the key must come before that line's
    // end. A search for "plural=" does not stop at "nplurals=", where an s stands before the
    // equals sign.
    const char* found = std::strstr(header, line);
    if (found == nullptr || (found != header && found[-1] != '\n')) return nullptr;
    const char* end = std::strchr(found, '\n');
    const char* value = std::strstr(found, key);
    return value != nullptr && (end == nullptr || value < end) ? value + std::strlen(key) : nullptr;
}

}  // namespace

// strcmp compares as unsigned bytes, the order the binary search relies on. `size` is written only
// on success, and an empty translation counts as none.
const char* Lookup(const unsigned char* bytes, std::uint32_t imageSize, const char* original, std::uint32_t& size) {
    Image image{};
    if (!Open(bytes, imageSize, image)) return nullptr;
    const std::uint32_t count = image.Word(8), originals = image.Word(12), translations = image.Word(16);
    // msgfmt sorts the originals by their bytes.
    std::uint32_t low = 0, high = count;
    // The original lies in [low, high) if it is there at all. The middle is formed without low +
    // high, which could wrap in 32 bits for a large count.
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        std::uint32_t length = 0;
        const char* candidate = image.String(originals, middle, length);
        if (candidate == nullptr) return nullptr;
        const int order = std::strcmp(original, candidate);  // a plural's key ends at its first NUL
        if (order == 0) {
            // The two tables run parallel: translation i belongs to original i.
            const char* translation = image.String(translations, middle, length);
            if (translation == nullptr || length == 0) return nullptr;
            size = length + 1;
            return translation;
        }
        if (order < 0) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return nullptr;
}

// With "nplurals=2; plural=n != 1;" n = 5 gives form 1 and n = 1 gives form 0. A form not below
// nplurals is refused like an unreadable rule, so the result never passes the count the catalog
// declares when its rule is used.
std::uint32_t PluralForm(const unsigned char* bytes, std::uint32_t imageSize, std::uint64_t n) {
    const std::uint32_t english = n == 1 ? 0 : 1;
    std::uint32_t size = 0;
    const char* header = Lookup(bytes, imageSize, "", size);
    if (header == nullptr) return english;
    const char* forms = Setting(header, "Plural-Forms:", "nplurals=");
    const char* rule = Setting(header, "Plural-Forms:", "plural=");
    if (forms == nullptr || rule == nullptr) return english;
    std::uint64_t count = 0, form = 0;
    if (!Expression(forms, 0).Evaluate(count) || !Expression(rule, n).Evaluate(form) || form >= count) return english;
    return static_cast<std::uint32_t>(form);
}

// For "day" and "days", each with its NUL, size is 9: form 1 starts at 4, while form 2 would start
// at 9, outside, so the first is returned. The size must include the last NUL, as the one from
// Lookup does.
const char* Form(const char* forms, std::uint32_t size, std::uint32_t form) {
    const char* at = forms;
    for (std::uint32_t i = 0; i < form; ++i) {
        const char* next = at + std::strlen(at) + 1;
        if (next >= forms + size) return forms;
        at = next;
    }
    return at;
}

}  // namespace messages
