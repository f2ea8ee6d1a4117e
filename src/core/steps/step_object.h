#pragma once

#include "core/text/json_error.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sw {

using Json = nlohmann::ordered_json;

/// A conversion that cannot go on: the input has a value of the wrong JSON type at a named place,
/// e.g. "steps[2].steps[0].repetition: expected text, got number".
class ConversionError : public JsonError
{
public:
    using JsonError::JsonError;

    ConversionError(JsonError error)
        : JsonError(std::move(error))
    {}
};

/// The place of a value in the input, as a chain of nodes living on the converter's stack.
/// Rendering happens only when an error is reported, so walking the input allocates nothing.
struct JsonPath
{
    const JsonPath* parent = nullptr;
    std::string_view key; ///< member name; empty for a list element
    std::size_t index = 0;

    JsonPath member(std::string_view name) const { return JsonPath{this, name, 0}; }

    JsonPath element(std::size_t i) const { return JsonPath{this, {}, i}; }

    /// "steps[2].steps[0].repetition"; the root renders as the empty text.
    std::string render() const;
};

/// "text", "number", "boolean", "list", "object" or "null".
std::string_view jsonTypeName(const Json& value);

/// Throws the ConversionError for `value` at `path` when `expected` (a type name) was wanted.
[[noreturn]] void throwTypeError(const JsonPath& path, std::string_view expected, const Json& value);

/// Throws a ConversionError at `path` with a free text.
[[noreturn]] void throwConversionError(const JsonPath& path, std::string_view what);

/// Fails with a ConversionError at `path` when `text` holds a character that XML 1.0 cannot carry
/// ("steps[0].text: U+0001 cannot be written in FileMaker XML"). Every text the converter writes passes here.
void checkWritableText(std::string_view text, const JsonPath& path);

/// The text form of a value: text as it is, booleans "true"/"false", numbers in decimal, lists and objects as
/// compact JSON (refused beyond a small nesting depth so that no input can exhaust the stack). Checked with
/// checkWritableText.
std::string textForm(const Json& value, const JsonPath& path);

/// The text form of a value, viewing text values in place instead of copying them.
class TextForm
{
public:
    TextForm(const Json& value, const JsonPath& path);
    TextForm(const TextForm&) = delete;
    TextForm& operator=(const TextForm&) = delete;

    std::string_view view() const { return _view; }

private:
    std::string _owned;
    std::string_view _view;
};

/// Read access to one JSON object with the converter's rules. A filtered view treats members that are null or
/// the empty text as absent (step objects); an unfiltered view reads members as they are (branch objects,
/// script and custom-function objects, dialog input fields).
class JsonObjectView
{
public:
    /// Fails with a ConversionError when `value` is not an object.
    JsonObjectView(const Json& value, const JsonPath& path, bool filtered);

    const JsonPath& path() const { return _path; }

    const Json& json() const { return _object; }

    /// The member, or null when absent (or null / empty text in a filtered view).
    const Json* find(std::string_view key) const;

    bool has(std::string_view key) const { return find(key) != nullptr; }

    /// A text member; absent as above; another type, or a character XML cannot carry, fails.
    std::optional<std::string_view> text(std::string_view key) const;

    /// A text member even when it is empty, as FileMaker's copies give some elements (an empty path list).
    std::optional<std::string_view> textEvenEmpty(std::string_view key) const;

    std::string_view textOr(std::string_view key, std::string_view fallback) const
    {
        return text(key).value_or(fallback);
    }

    /// A text member that must be there: absent (as above) fails with "…key: is missing".
    std::string_view requiredText(std::string_view key) const;

    /// A boolean member; absent as above; another type fails.
    std::optional<bool> boolean(std::string_view key) const;

    bool booleanOr(std::string_view key, bool fallback) const { return boolean(key).value_or(fallback); }

    /// True only for the JSON boolean true; any other value (of any type) is off.
    bool isTrue(std::string_view key) const;

    /// A list member; absent as above (null counts as absent in both views); another type fails.
    const Json* list(std::string_view key) const;

    JsonPath memberPath(std::string_view key) const { return _path.member(key); }

private:
    const Json& _object;
    JsonPath _path;
    bool _filtered;
};

} // namespace sw
