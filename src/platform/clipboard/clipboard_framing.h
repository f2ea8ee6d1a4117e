#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sw {

/// FileMaker for Windows keeps each clipboard object as a 4-byte little-endian byte count followed by that many
/// bytes of UTF-8 XML. These two functions are that framing, both ways, free of any platform type.

/// The block for `utf8`; nothing when the text is too long for a 32-bit count.
std::optional<std::string> frameClipboardBlock(std::string_view utf8);

/// The text a block holds; nothing when the block is shorter than its count field or its count claims more bytes
/// than the block has (never a read past the end). Bytes after the counted text are ignored.
std::optional<std::string_view> unframeClipboardBlock(const unsigned char* data, std::size_t size);

} // namespace sw
