#pragma once

#include <string>
#include <string_view>

namespace sw {

/// Whether `signatureBase64` is the Ed25519 signature of `bytes` by the key `publicKeyBase64` (both standard
/// base64, as update feeds carry them). Any malformed key or signature is a "no".
bool verifyUpdateSignature(std::string_view bytes, std::string_view signatureBase64, std::string_view publicKeyBase64);

} // namespace sw
