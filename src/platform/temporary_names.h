// The names of a save's temporary files and of pracdat's scratch
// directories: random letters and digits that nobody can guess, and the one
// rule by which a temporary file is named and found again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::temporary {

constexpr int RandomLength = 12;
// ".<12 letters and digits>.tmp", after the target's name.
constexpr std::size_t SuffixLength = 1 + RandomLength + 4;

// Letters and digits from `count` random bytes.
void LettersFrom(const unsigned char* random, int count, char* letters);
// Stand-ins for random bytes, where the system has no random source: a
// clock reading and the process mixed, different at every call.
void MixedBytes(std::uint64_t reading, unsigned char* bytes, int count);

// The suffix of a temporary file, from RandomLength random bytes.
void TemporarySuffix(const unsigned char* random, char (&suffix)[SuffixLength + 1]);
// Whether `name` is a temporary file of a save of `target`, whose name
// temporary files keep no longer than `maxStem`.
bool IsTemporaryOf(const char* target, std::size_t maxStem, const char* name);

}  // namespace platform::temporary
