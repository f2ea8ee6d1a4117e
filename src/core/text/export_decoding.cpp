#include "core/text/export_decoding.h"

#include "core/text/utf16.h"

#include <cstdint>

namespace sw {

namespace {

/// What a UTF-8 lead byte asks of the bytes after it: how many continuation bytes, and the range the first of
/// them must lie in (the rest lie in 80..BF). None (0) for a byte that starts no sequence.
struct Lead
{
    std::size_t need;
    unsigned char lo;
    unsigned char hi;
};

Lead leadOf(unsigned char b0)
{
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        return {1, 0x80, 0xBF};
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        return {2,
                static_cast<unsigned char>(b0 == 0xE0 ? 0xA0 : 0x80),
                static_cast<unsigned char>(b0 == 0xED ? 0x9F : 0xBF)};
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        return {3,
                static_cast<unsigned char>(b0 == 0xF0 ? 0x90 : 0x80),
                static_cast<unsigned char>(b0 == 0xF4 ? 0x8F : 0xBF)};
    }
    return {0, 0x80, 0xBF};
}

/// Appends UTF-8 with each malformed sequence replaced by U+FFFD.
void appendRepairedUtf8(std::string& text, std::string_view bytes)
{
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
        const auto [need, lo, hi] = leadOf(b0);
        if (need == 0) {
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
            text.append(bytes.substr(i, taken));
        } else {
            appendUtf8(text, 0xFFFD);
        }
        i += taken;
    }
}

/// How many bytes at the end of `bytes` start a sequence the next piece may complete (0 to 3).
std::size_t incompleteTail(std::string_view bytes)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const std::size_t at = bytes.size() - back;
        const unsigned char b0 = byte(at);
        if ((b0 & 0xC0) == 0x80) {
            continue; // a continuation: its lead is further back
        }
        const auto [need, lo, hi] = leadOf(b0);
        if (need < back) {
            return 0; // complete, or not the start of a sequence at all
        }
        // Held back only when what is there can still become the sequence.
        for (std::size_t k = at + 1; k < bytes.size(); ++k) {
            const bool ok = k == at + 1 ? byte(k) >= lo && byte(k) <= hi : (byte(k) & 0xC0) == 0x80;
            if (!ok) {
                return 0;
            }
        }
        return back;
    }
    return 0;
}

} // namespace

std::string decodeExportBytes(std::string bytes)
{
    const bool utf16 = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF
                       && static_cast<unsigned char>(bytes[1]) == 0xFE;
    if (!utf16 && isValidUtf8(bytes)) {
        return bytes;
    }
    ExportDecoder decoder;
    decoder.reserveFor(bytes.size());
    // In slices, so that what the decoder holds back and joins stays small.
    constexpr std::size_t kSlice = std::size_t(1) << 20;
    const std::string_view all(bytes);
    for (std::size_t at = 0; at < all.size(); at += kSlice) {
        decoder.add(all.substr(at, kSlice));
    }
    std::string().swap(bytes);
    return decoder.finish();
}

void ExportDecoder::reserveFor(std::size_t bytes)
{
    _reserve = bytes;
}

void ExportDecoder::add(std::string_view bytes)
{
    if (_encoding == Encoding::unknown) {
        _held.append(bytes);
        if (_held.size() < 2) {
            return;
        }
        const bool utf16 = static_cast<unsigned char>(_held[0]) == 0xFF && static_cast<unsigned char>(_held[1]) == 0xFE;
        _encoding = utf16 ? Encoding::utf16 : Encoding::utf8;
        // Mostly ASCII either way: half the bytes of UTF-16, all of UTF-8, and a little more.
        _text.reserve((utf16 ? _reserve / 2 : _reserve) + _reserve / 64 + 16);
        std::string start;
        start.swap(_held);
        add(std::string_view(start).substr(utf16 ? 2 : 0));
        return;
    }
    if (_encoding == Encoding::utf16) {
        decodeUtf16(bytes, false);
    } else {
        decodeUtf8(bytes, false);
    }
}

std::string ExportDecoder::finish()
{
    if (_encoding == Encoding::utf16) {
        decodeUtf16({}, true);
    } else {
        decodeUtf8({}, true); // also a text of fewer than two bytes, still held
    }
    std::string text;
    text.swap(_text);
    *this = ExportDecoder();
    return text;
}

void ExportDecoder::decodeUtf16(std::string_view bytes, bool last)
{
    // What was held (an odd byte, or a high surrogate waiting for its pair) goes first.
    std::string joined;
    if (!_held.empty()) {
        joined = _held;
        joined.append(bytes);
        _held.clear();
        bytes = joined;
    }
    const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t units = bytes.size() / 2;
    auto unit = [raw](std::size_t k) -> char32_t { return static_cast<char32_t>(raw[2 * k] | (raw[2 * k + 1] << 8)); };
    std::size_t k = 0;
    for (; k < units; ++k) {
        // A run of ASCII, the bulk of an export, is written at once.
        std::size_t run = k;
        while (run < units && raw[2 * run + 1] == 0 && raw[2 * run] < 0x80) {
            ++run;
        }
        if (run > k) {
            const std::size_t at = _text.size();
            _text.resize(at + (run - k));
            char* out = _text.data() + at;
            for (std::size_t i = k; i < run; ++i) {
                *out++ = static_cast<char>(raw[2 * i]);
            }
            k = run;
            if (k == units) {
                break;
            }
        }
        const char32_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (k + 1 < units) {
                const char32_t next = unit(k + 1);
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    appendUtf8(_text, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
                    ++k;
                    continue;
                }
            } else if (!last) {
                break; // its pair may be in the next piece
            }
            appendUtf8(_text, 0xFFFD);
        } else {
            appendUtf8(_text, u); // an unpaired low surrogate comes out as U+FFFD
        }
    }
    if (!last) {
        _held.assign(bytes.substr(2 * k)); // the high surrogate and an odd byte, if any
    }
    // Finished: a trailing odd byte is ignored.
}

void ExportDecoder::decodeUtf8(std::string_view bytes, bool last)
{
    std::string joined;
    if (!_held.empty()) {
        joined = _held;
        joined.append(bytes);
        _held.clear();
        bytes = joined;
    }
    const std::size_t tail = last ? 0 : incompleteTail(bytes);
    const std::string_view now = bytes.substr(0, bytes.size() - tail);
    if (isValidUtf8(now)) {
        _text.append(now);
    } else {
        appendRepairedUtf8(_text, now);
    }
    _held.assign(bytes.substr(bytes.size() - tail));
}

} // namespace sw
