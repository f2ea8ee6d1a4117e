#pragma once

#include <string>
#include <string_view>

namespace sw {

/// Whether a locale name (de_DE, es-AR, de_DE.UTF-8, ...) names a region that writes decimals with a comma.
/// The region is the last part after splitting at "-" and "_" (an encoding suffix after "." or a modifier after
/// "@" is dropped first); a name without a region is false.
bool isCommaDecimalRegion(std::string_view localeName);

} // namespace sw
