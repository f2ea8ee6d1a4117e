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

/// Parses `text` as exactly one JSON value, by its length: a NUL byte anywhere (which the JSON reader alone would
/// take for the end of the input, ignoring what follows) or anything but white space after the value is an error.
/// Throws JsonTextError.
nlohmann::ordered_json parseJsonText(std::string_view text);

} // namespace sw
