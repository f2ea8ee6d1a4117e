/*
 * Builds and reads the count with shifts, so the block is the same whatever the machine's byte
 * order; neither direction checks that the text is UTF-8.
 */
#include "platform/clipboard/clipboard_framing.h"

#include <cstdint>
#include <limits>

namespace sw {

std::optional<std::string> frameClipboardBlock(std::string_view utf8)
{
    // Keeps four bytes back, so that count and text together stay within 32 bits.
    if (utf8.size() > std::numeric_limits<std::uint32_t>::max() - 4u) {
        return std::nullopt;
    }
    const auto count = static_cast<std::uint32_t>(utf8.size());
    std::string block;
    block.reserve(4 + utf8.size());
    // Lowest byte first: 258 bytes of text give 02 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
        block += static_cast<char>((count >> shift) & 0xFFu);
    }
    block.append(utf8);
    return block;
}

std::optional<std::string_view> unframeClipboardBlock(const unsigned char* data, std::size_t size)
{
    if (data == nullptr || size < 4) {
        return std::nullopt;
    }
    std::uint32_t count = 0;
    for (int i = 3; i >= 0; --i) {
        count = (count << 8) | data[i];
    }
    // Compared without adding to the count, so a count near the limit cannot wrap around.
    if (count > size - 4) {
        return std::nullopt;
    }
    // A view into `data`, not a copy: it is valid only while the caller keeps that memory.
    return std::string_view(reinterpret_cast<const char*>(data + 4), count);
}

} // namespace sw
