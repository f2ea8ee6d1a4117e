#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sw {

/// Decodes the bytes of an export file to UTF-8 text. After the byte-order mark FF FE the bytes are UTF-16
/// little-endian (a trailing odd byte is ignored, an unpaired surrogate becomes U+FFFD); anything else is UTF-8
/// with each malformed sequence replaced by U+FFFD. The bytes are taken over: well-formed UTF-8 is returned
/// without a copy, and the raw bytes are freed before the function returns.
std::string decodeExportBytes(std::string bytes);

/// The same decoding fed a piece at a time, so that a file's bytes are never held whole beside its text: the
/// text of the pieces in order equals `decodeExportBytes` of their concatenation, however they are cut.
class ExportDecoder
{
public:
    /// Room for the text of an export of `bytes` bytes, so that the text is not copied as it grows.
    void reserveFor(std::size_t bytes);

    void add(std::string_view bytes);

    /// The text; the decoder starts again empty.
    std::string finish();

private:
    enum class Encoding
    {
        unknown,
        utf16,
        utf8,
    };

    void decodeUtf16(std::string_view bytes, bool last);
    void decodeUtf8(std::string_view bytes, bool last);

    Encoding _encoding = Encoding::unknown;
    std::size_t _reserve = 0;
    std::string _held; ///< bytes that wait for the next piece: the start, or a character cut in two
    std::string _text;
};

} // namespace sw
