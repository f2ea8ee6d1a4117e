/*
 * Reads typed values out of JSON objects, with member as the common lookup and fail as the common
 * way out. Absent and null count as the same thing: required reads throw, optional ones return
 * nothing or the fallback. A present value of the wrong type throws in both.
 */
#include "core/schema/json_reading.h"

namespace sw::json_reading {

void fail(std::string_view key, std::string_view expected)
{
    throw JsonReadError(JsonError::typeMismatch(std::string(key), std::string(expected)));
}

// The pointer refers into the object, so it is valid only while that object lives unchanged.
const SchemaJson* member(const SchemaJson& object, std::string_view key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

std::string string(const SchemaJson& object, std::string_view key)
{
    const SchemaJson* v = member(object, key);
    if (v == nullptr || !v->is_string()) {
        fail(key, "string");
    }
    return v->get<std::string>();
}

std::optional<std::string> optionalString(const SchemaJson& object, std::string_view key)
{
    const SchemaJson* v = member(object, key);
    if (v == nullptr) {
        return std::nullopt;
    }
    if (!v->is_string()) {
        fail(key, "string");
    }
    return v->get<std::string>();
}

std::optional<std::int64_t> optionalInteger(const SchemaJson& object, std::string_view key)
{
    const SchemaJson* v = member(object, key);
    if (v == nullptr) {
        return std::nullopt;
    }
    if (v->is_number_integer()) {
        return v->get<std::int64_t>();
    }
    if (v->is_number_unsigned() && v->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
        return static_cast<std::int64_t>(v->get<std::uint64_t>());
    }
    // A fraction, or a number in quotes, ends here. No return is needed after it because fail
    // always throws.
    fail(key, "integer");
}

bool boolean(const SchemaJson& object, std::string_view key, bool fallback)
{
    const SchemaJson* v = member(object, key);
    if (v == nullptr) {
        return fallback;
    }
    // The fallback does not cover a wrong type: 1 or "true" throws.
    if (!v->is_boolean()) {
        fail(key, "boolean");
    }
    return v->get<bool>();
}

// Returns a reference into the object, so don't pass a temporary and keep the result.
const SchemaJson& array(const SchemaJson& object, std::string_view key)
{
    const SchemaJson* v = member(object, key);
    if (v == nullptr || !v->is_array()) {
        fail(key, "array");
    }
    return *v;
}

std::vector<std::string> strings(const SchemaJson& object, std::string_view key)
{
    const SchemaJson& list = array(object, key);
    std::vector<std::string> items;
    items.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].is_string()) {
            // One bad element rejects the whole list, named by its zero-based index: the third of
            // "tags" is "tags[2]".
            fail(std::string(key) + "[" + std::to_string(i) + "]", "string");
        }
        items.push_back(list[i].get<std::string>());
    }
    return items;
}

} // namespace sw::json_reading
