// pracdat's message catalogs, built into the program for systems without
// gettext (the source is made from po/ at build time).
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace pracdat {

// The catalogs, `count` of them; none when the build had no msgfmt.
const platform::BuiltInCatalog* BuiltInCatalogs(std::uint32_t& count);

}  // namespace pracdat
