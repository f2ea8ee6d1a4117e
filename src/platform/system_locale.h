#pragma once

#include <string>

namespace sw {

/// The operating system's locale name as it decides numbers ("de_DE.UTF-8", "es-AR", ...), asked afresh at each
/// call; empty when the system names none. One implementation per operating system.
std::string systemLocaleName();

/// Whether the system's region writes decimals with a comma (the converter's decimal rule).
bool systemUsesCommaDecimal();

} // namespace sw
