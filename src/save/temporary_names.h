// The one rule by which a save's temporary files are named and found
// again: the register's name, then random letters and digits that nobody
// can guess.
#pragma once

#include <cstddef>

#include "platform/random_names.h"

namespace platform::temporary {

// The suffix of a temporary file, from RandomLength random bytes.
void TemporarySuffix(const unsigned char* random, char (&suffix)[SuffixLength + 1]);
// Whether `name` is a temporary file of a save of `target`, whose name
// temporary files keep no longer than `maxStem`.
bool IsTemporaryOf(const char* target, std::size_t maxStem, const char* name);

}  // namespace platform::temporary
