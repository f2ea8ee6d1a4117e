#include "core/text/export_decoding.h"

#include "core/text/utf16.h"

#include <cstdint>

namespace sw {

namespace {

std::string decodeUtf16Le(const std::string& bytes)
{
    const std::size_t units = (bytes.size() - 2) / 2;
    const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data()) + 2;
    auto unit = [raw](std::size_t k) -> char32_t { return static_cast<char32_t>(raw[2 * k] | (raw[2 * k + 1] << 8)); };

    // Walks the units once to size the text and once to write it, so that it is allocated exactly once.
    // An unpaired surrogate comes out as U+FFFD (three bytes, like any other unit from U+0800 on).
    auto walk = [&](auto&& emit) {
        for (std::size_t k = 0; k < units; ++k) {
            const char32_t u = unit(k);
            if (u < 0x80) {
                emit(u, 1);
            } else if (u < 0x800) {
                emit(u, 2);
            } else if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF) {
                emit(0x10000 + ((u - 0xD800) << 10) + (unit(k + 1) - 0xDC00), 4);
                ++k;
            } else {
                emit(u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u, 3);
            }
        }
    };
    std::size_t size = 0;
    walk([&](char32_t, std::size_t length) { size += length; });
    std::string text(size, '\0');
    char* out = text.data();
    walk([&](char32_t c, std::size_t length) {
        switch (length) {
        case 1:
            *out++ = static_cast<char>(c);
            break;
        case 2:
            *out++ = static_cast<char>(0xC0 | (c >> 6));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
            break;
        case 3:
            *out++ = static_cast<char>(0xE0 | (c >> 12));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
            break;
        default:
            *out++ = static_cast<char>(0xF0 | (c >> 18));
            *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
            break;
        }
    });
    return text;
}

std::string repairUtf8(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size() + 16);
    std::size_t i = 0;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const auto cont = [&](std::size_t k) { return k < bytes.size() && (byte(k) & 0xC0) == 0x80; };
    while (i < bytes.size()) {
        const unsigned char b0 = byte(i);
        if (b0 < 0x80) {
            text += static_cast<char>(b0);
            ++i;
            continue;
        }
        // The longest well-formed start of a sequence (its "maximal subpart") becomes one U+FFFD.
        std::size_t need = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            need = 1;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 2;
            lo = b0 == 0xE0 ? 0xA0 : 0x80;
            hi = b0 == 0xED ? 0x9F : 0xBF;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            need = 3;
            lo = b0 == 0xF0 ? 0x90 : 0x80;
            hi = b0 == 0xF4 ? 0x8F : 0xBF;
        } else {
            appendUtf8(text, 0xFFFD);
            ++i;
            continue;
        }
        std::size_t taken = 1;
        bool complete = true;
        for (std::size_t k = 0; k < need; ++k) {
            const std::size_t at = i + 1 + k;
            const bool ok = k == 0 ? (at < bytes.size() && byte(at) >= lo && byte(at) <= hi) : cont(at);
            if (!ok) {
                complete = false;
                break;
            }
            ++taken;
        }
        if (complete) {
            text.append(bytes, i, taken);
        } else {
            appendUtf8(text, 0xFFFD);
        }
        i += taken;
    }
    return text;
}

} // namespace

std::string decodeExportBytes(std::string bytes)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF
        && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::string text = decodeUtf16Le(bytes);
        std::string().swap(bytes);
        return text;
    }
    if (isValidUtf8(bytes)) {
        return bytes;
    }
    std::string text = repairUtf8(bytes);
    std::string().swap(bytes);
    return text;
}

} // namespace sw
