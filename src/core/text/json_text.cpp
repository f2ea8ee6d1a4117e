#include "text/json_text.h"

#include <string>

namespace sw {

namespace {

/// The text of a JSON library error without its internal prefix ("[json.exception.parse_error.101] ").
std::string withoutLibraryPrefix(std::string_view text)
{
    if (text.starts_with("[json.exception.")) {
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
        throw JsonTextError("a NUL byte at byte " + std::to_string(nul + 1) + " (JSON text never holds one)");
    }
}

JsonTextError jsonTextError(const std::exception& libraryError)
{
    return JsonTextError(withoutLibraryPrefix(libraryError.what()));
}

nlohmann::ordered_json parseJsonText(std::string_view text)
{
    refuseNulByte(text);
    try {
        return nlohmann::ordered_json::parse(text.begin(), text.end());
    } catch (const nlohmann::ordered_json::exception& e) {
        throw jsonTextError(e);
    }
}

} // namespace sw
