/*
 * Builds a temporary file's ending from random bytes and recognises one by the same alphabet,
 * length and ending, so both sides must change together.
 */
#include "platform/temporary_names.h"

#include <cstring>

namespace platform::temporary {

namespace {
constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int AlphabetSize = sizeof Alphabet - 1;
constexpr char TemporaryEnd[] = ".tmp";
}  // namespace

void LettersFrom(const unsigned char* random, int count, char* letters) {
    for (int i = 0; i < count; ++i) letters[i] = Alphabet[random[i] % AlphabetSize];
}

void MixedBytes(std::uint64_t reading, unsigned char* bytes, int count) {
    // Carried over between calls, so that an equal reading need not repeat the bytes.
    static std::uint64_t mix = 0;
    mix ^= reading;
    for (int i = 0; i < count; ++i) {
        mix = mix * 6364136223846793005u + 1442695040888963407u;
        bytes[i] = static_cast<unsigned char>(mix >> 56);
    }
}

void TemporarySuffix(const unsigned char* random, char (&suffix)[SuffixLength + 1]) {
    suffix[0] = '.';
    LettersFrom(random, RandomLength, suffix + 1);
    // Copies the closing zero too: 1 + 12 + 5 bytes fill the suffix exactly.
    std::memcpy(suffix + 1 + RandomLength, TemporaryEnd, sizeof TemporaryEnd);
}

bool IsTemporaryOf(const char* target, std::size_t maxStem, const char* name) {
    std::size_t stem = std::strlen(target);
    if (stem > maxStem) stem = maxStem;
    if (std::strncmp(name, target, stem) != 0 || name[stem] != '.') return false;
    const char* random = name + stem + 1;
    // Zero is tested first: strchr would find it at the end of Alphabet, and the loop would run
    // past a short name.
    for (int i = 0; i < RandomLength; ++i)
        if (random[i] == '\0' || std::strchr(Alphabet, random[i]) == nullptr) return false;
    return std::strcmp(random + RandomLength, TemporaryEnd) == 0;
}

}  // namespace platform::temporary
