// Random names that nobody can guess: letters and digits from random
// bytes, for a save's temporary files and pracdat's scratch directories.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::temporary {

constexpr int RandomLength = 12;
// ".<12 letters and digits>.tmp", after the target's name: the form of a
// save's temporary file, which a reader on Windows looks for too.
constexpr std::size_t SuffixLength = 1 + RandomLength + 4;

// Letters and digits from `count` random bytes. (Inline: the save's names
// are made above the platform, whichever platform a program links.)
inline void LettersFrom(const unsigned char* random, int count, char* letters) {
    constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < count; ++i) letters[i] = Alphabet[random[i] % (sizeof Alphabet - 1)];
}
// Stand-ins for random bytes, where the system has no random source: a
// clock reading and the process mixed, different at every call.
void MixedBytes(std::uint64_t reading, unsigned char* bytes, int count);

}  // namespace platform::temporary
