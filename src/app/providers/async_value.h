#pragma once

#include <optional>
#include <string>

namespace sw {

/// The state of an asynchronous holder: loading, an error, or data. A reload keeps the previous data beside the
/// loading state, so screens can go on showing it.
template <typename T>
struct AsyncValue
{
    enum class Kind
    {
        loading,
        error,
        data,
    };

    Kind kind = Kind::loading;
    std::optional<T> value; ///< the data, or the previous data while loading or after an error
    std::string error;

    static AsyncValue loading(std::optional<T> previous = std::nullopt)
    {
        return {Kind::loading, std::move(previous), {}};
    }

    static AsyncValue failed(std::string message, std::optional<T> previous = std::nullopt)
    {
        return {Kind::error, std::move(previous), std::move(message)};
    }

    static AsyncValue of(T data) { return {Kind::data, std::move(data), {}}; }

    bool isLoading() const { return kind == Kind::loading; }

    bool hasError() const { return kind == Kind::error; }

    bool hasData() const { return kind == Kind::data; }
};

} // namespace sw
