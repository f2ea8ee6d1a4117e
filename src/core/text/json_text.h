#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

namespace sw {

/// JSON text that is not one whole JSON value; the message says what and where, without the JSON library's
/// internal prefix ("syntax error while parsing value - invalid literal; last read: 'x'").
class JsonTextError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// Fails with a JsonTextError when `text` holds a NUL byte, which JSON text never does (inside a string it must be
/// escaped) and which the JSON reader alone would take for the end of the input.
void refuseNulByte(std::string_view text);

/// The JsonTextError for an error of the JSON library, its message without the library's internal prefix.
JsonTextError jsonTextError(const std::exception& libraryError);

/// How deeply arrays and objects may nest in JSON that comes from outside (request bodies, realtime frames, model
/// and server answers). Deeper text is refused before a tree is built, since copying, comparing or writing such a
/// tree recurses once per level.
inline constexpr int kMaxJsonDepth = 256;

/// Whether no array or object in `text` nests deeper than `maxDepth` levels. Counts brackets outside strings in
/// one pass without building anything; exact for every text the JSON reader accepts, and cheap for any other.
bool jsonDepthWithin(std::string_view text, int maxDepth = kMaxJsonDepth);

/// Whether `text` holds at most `maxItems` values in its arrays and objects, counted in one pass (an opening
/// bracket or a comma outside strings each count one) before anything is parsed: a small message that lists a
/// hundred thousand empty objects is refused without building them.
bool jsonItemsWithin(std::string_view text, std::size_t maxItems);

/// JSON from outside as a tree, or a discarded value (`is_discarded()`) when it is not JSON or nests deeper than
/// kMaxJsonDepth. Never throws.
template <class JsonT = nlohmann::ordered_json>
JsonT parseOutsideJson(std::string_view text)
{
    if (!jsonDepthWithin(text)) {
        return JsonT(JsonT::value_t::discarded);
    }
    return JsonT::parse(text.begin(), text.end(), nullptr, false);
}

/// Parses `text` as exactly one JSON value, by its length: a NUL byte anywhere (which the JSON reader alone would
/// take for the end of the input, ignoring what follows), anything but white space after the value, or nesting
/// deeper than kMaxJsonDepth is an error. Throws JsonTextError.
nlohmann::ordered_json parseJsonText(std::string_view text);

} // namespace sw
