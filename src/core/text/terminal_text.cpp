/*
 * Walks the text once, copying ordinary bytes into a new string and spelling terminal controls out
 * as ASCII.
 */
#include "core/text/terminal_text.h"

#include <cstdio>

namespace sw {

std::string escapeTerminalControls(std::string_view text)
{
    std::string safe;
    safe.reserve(text.size());
    char code[8];
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) {
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            safe += code;
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80
                   && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // In UTF-8 a C1 control is C2 plus a byte equal to its code point, so the second byte
            // alone gives the number.
            std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned char>(text[i + 1]));
            safe += code;
            ++i;
        } else {
            safe += static_cast<char>(byte);
        }
    }
    return safe;
}

} // namespace sw
