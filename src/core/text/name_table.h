#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace sw {

/// The names of an enumeration's values, as they are sent and stored: one table per enumeration, read both ways.
template <class Enum, std::size_t N>
using NameTable = std::array<std::pair<Enum, std::string_view>, N>;

/// The name of `value` in `table`, or `fallback` for a value the table does not list.
template <class Enum, std::size_t N>
constexpr std::string_view nameIn(const NameTable<Enum, N>& table, Enum value, std::string_view fallback = {})
{
    for (const auto& [known, name] : table) {
        if (known == value) {
            return name;
        }
    }
    return fallback;
}

/// The value named `name` exactly in `table`, or nothing.
template <class Enum, std::size_t N>
constexpr std::optional<Enum> valueIn(const NameTable<Enum, N>& table, std::string_view name)
{
    for (const auto& [value, known] : table) {
        if (known == name) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace sw
