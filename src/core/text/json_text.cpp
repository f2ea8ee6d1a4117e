/*
 * Guards the JSON library with cheap scans of the raw text and rewords its errors. Parsing refuses
 * a NUL byte first, then excessive nesting, and only then builds a tree, so the library never
 * recurses into text that is too deep. The scans track strings and punctuation but not grammar,
 * which is left to the parser.
 */
#include "core/text/json_text.h"

#include <string>

namespace sw {

namespace {

/// The text of a JSON library error without its internal prefix ("[json.exception.parse_error.101] ").
std::string withoutLibraryPrefix(std::string_view text)
{
    if (text.starts_with("[json.exception.")) {
        // A text without the closing "] " is kept whole.
        if (const std::size_t end = text.find("] "); end != std::string_view::npos) {
            text.remove_prefix(end + 2);
        }
    }
    return std::string(text);
}

} // namespace

void refuseNulByte(std::string_view text)
{
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        // Positions are counted from 1, so a NUL at the very start is reported at byte 1.
        throw JsonTextError("a NUL byte at byte " + std::to_string(nul + 1) + " (JSON text never holds one)");
    }
}

JsonTextError jsonTextError(const std::exception& libraryError)
{
    return JsonTextError(withoutLibraryPrefix(libraryError.what()));
}

bool jsonDepthWithin(std::string_view text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i; // the escaped character cannot end the string
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // With `maxDepth` 2, "[[1]]" passes and the third bracket of "[[[1]]]" is refused.
            if (++depth > maxDepth) {
                return false;
            }
            break;
        case ']':
        case '}':
            // Kinds of bracket are not matched, and a stray closer can take the count below zero;
            // the parser refuses such text.
            --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

bool jsonItemsWithin(std::string_view text, std::size_t maxItems)
{
    // {"a":[1,2]} counts 3: two opening brackets and one comma. An empty array still counts 1.
    std::size_t items = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if ((c == '[' || c == '{' || c == ',') && ++items > maxItems) {
            return false;
        }
    }
    return true;
}

nlohmann::ordered_json parseJsonText(std::string_view text)
{
    refuseNulByte(text);
    if (!jsonDepthWithin(text)) {
        throw JsonTextError("arrays and objects nest deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    }
    try {
        return nlohmann::ordered_json::parse(text.begin(), text.end());
    } catch (const nlohmann::ordered_json::exception& e) {
        throw jsonTextError(e);
    }
}

} // namespace sw
