#pragma once

#include <string>

namespace sw {

/// Decodes the bytes of an export file to UTF-8 text. After the byte-order mark FF FE the bytes are UTF-16
/// little-endian (a trailing odd byte is ignored, an unpaired surrogate becomes U+FFFD); anything else is UTF-8
/// with each malformed sequence replaced by U+FFFD. The bytes are taken over: well-formed UTF-8 is returned
/// without a copy, and the raw bytes are freed before the function returns.
std::string decodeExportBytes(std::string bytes);

} // namespace sw
