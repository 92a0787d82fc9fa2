// A message catalog as msgfmt writes it (a .mo image), read without
// gettext: for Windows, whose programs carry their catalogs built in.
// Nothing here asks the system anything.
#pragma once

#include <cstdint>

namespace messages {

// The translation of `original` in the image: its forms, each ended by a
// NUL, `size` bytes in all; nullptr when the image has none, or is no
// catalog.
const char* Lookup(const unsigned char* image, std::uint32_t imageSize, const char* original, std::uint32_t& size);

// Which form serves the number n, by the image's Plural-Forms; English's
// rule (form 0 for 1, else form 1) when it has none, or none that reads.
std::uint32_t PluralForm(const unsigned char* image, std::uint32_t imageSize, std::uint64_t n);

// Form `form` of a translation from Lookup; the first when it has fewer.
const char* Form(const char* forms, std::uint32_t size, std::uint32_t form);

}  // namespace messages
