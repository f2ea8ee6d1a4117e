#pragma once

#include "core/schema/schema_model.h"

#include <string_view>

/// Typed reads of stored JSON for the schema records; every failure is a JsonReadError naming the key.
namespace sw::json_reading {

[[noreturn]] void fail(std::string_view key, std::string_view expected);

/// The object's member, or null when the key is absent or holds null.
const SchemaJson* member(const SchemaJson& object, std::string_view key);

std::string string(const SchemaJson& object, std::string_view key);
std::optional<std::string> optionalString(const SchemaJson& object, std::string_view key);
std::optional<std::int64_t> optionalInteger(const SchemaJson& object, std::string_view key);
bool boolean(const SchemaJson& object, std::string_view key, bool fallback);
const SchemaJson& array(const SchemaJson& object, std::string_view key);
std::vector<std::string> strings(const SchemaJson& object, std::string_view key);

/// Reads every element of a JSON array with T::fromJson; an error names the element ("fields[2].name: ...").
template <typename T>
std::vector<T> listOf(const SchemaJson& list, std::string_view key)
{
    std::vector<T> items;
    items.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].is_object()) {
            fail(std::string(key) + "[" + std::to_string(i) + "]", "object");
        }
        try {
            items.push_back(T::fromJson(list[i]));
        } catch (const JsonReadError& e) {
            throw JsonReadError(std::string(key) + "[" + std::to_string(i) + "]", e);
        }
    }
    return items;
}

} // namespace sw::json_reading
