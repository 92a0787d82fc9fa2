/*
 * Builds a temporary file's suffix and checks names against the same pattern, so both must agree
 * on ending and random length.
 */
#include "save/temporary_names.h"

#include <cstring>

namespace platform::temporary {

namespace {
constexpr char TemporaryEnd[] = ".tmp";

bool LetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
}  // namespace

void TemporarySuffix(const unsigned char* random, char (&suffix)[SuffixLength + 1]) {
    suffix[0] = '.';
    LettersFrom(random, RandomLength, suffix + 1);
    // Copies the terminating zero too, which ends the suffix.
    std::memcpy(suffix + 1 + RandomLength, TemporaryEnd, sizeof TemporaryEnd);
}

bool IsTemporaryOf(const char* target, std::size_t maxStem, const char* name) {
    std::size_t stem = std::strlen(target);
    if (stem > maxStem) stem = maxStem;
    // Equal stems mean `name` has no zero before name[stem], so that read stays inside it.
    if (std::strncmp(name, target, stem) != 0 || name[stem] != '.') return false;
    const char* random = name + stem + 1;
    // A name cut short fails here at its zero, before anything beyond is read.
    for (int i = 0; i < RandomLength; ++i)
        if (!LetterOrDigit(random[i])) return false;
    return std::strcmp(random + RandomLength, TemporaryEnd) == 0;
}

}  // namespace platform::temporary
