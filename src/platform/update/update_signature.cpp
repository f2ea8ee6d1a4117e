/*
 * Decodes the key and the signature from base64 into fixed-size buffers and lets libsodium verify
 * the detached signature over the bytes. Each failure on the way, including that of the library's
 * own start, gives false.
 */
#include "platform/update/update_signature.h"

#include <array>
#include <sodium.h>

namespace sw {
namespace {

/// Decodes standard base64 into exactly `out.size()` bytes; false for anything else.
template <std::size_t N>
bool decodeExactly(std::string_view base64, std::array<unsigned char, N>& out)
{
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(),
                          out.size(),
                          base64.data(),
                          base64.size(),
                          " \t\r\n",
                          &length,
                          &end,
                          sodium_base64_VARIANT_ORIGINAL)
        != 0) {
        return false;
    }
    // With an end pointer, libsodium stops at the first foreign character and still returns 0, so
    // the end must be compared. The length check refuses short input, whose missing bytes would
    // stay zero: a 32-byte key needs 44 base64 characters, padding included.
    return length == N && end == base64.data() + base64.size();
}

} // namespace

bool verifyUpdateSignature(std::string_view bytes, std::string_view signatureBase64, std::string_view publicKeyBase64)
{
    // Returns 1 when the library is already initialized, so only a negative result is a failure
    // and repeated calls are fine.
    if (sodium_init() < 0) {
        return false;
    }
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    if (!decodeExactly(publicKeyBase64, key) || !decodeExactly(signatureBase64, signature)) {
        return false;
    }
    return crypto_sign_verify_detached(
               signature.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), key.data())
           == 0;
}

} // namespace sw
