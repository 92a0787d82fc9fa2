/*
 * Stretches one reading into `count` bytes with a linear congruential generator.
 */
#include "platform/random_names.h"

namespace platform::temporary {

void MixedBytes(std::uint64_t reading, unsigned char* bytes, int count) {
    static std::uint64_t mix = 0;
    mix ^= reading;
    for (int i = 0; i < count; ++i) {
        mix = mix * 6364136223846793005u + 1442695040888963407u;
        // The top byte, because the low bits repeat with much shorter periods.
        bytes[i] = static_cast<unsigned char>(mix >> 56);
    }
}

}  // namespace platform::temporary
