#pragma once

#include "supabase/supabase_error.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <utility>
#include <variant>

namespace sw::supabase {

/// What a call to the backend ended with: its value, or the error the backend (or the way to it) gave. Screens and
/// the command line read it instead of catching.
template <typename T>
class [[nodiscard]] Result
{
public:
    Result(T value)
        : _outcome(std::in_place_index<0>, std::move(value))
    {}

    Result(SupabaseError error)
        : _outcome(std::in_place_index<1>, std::move(error))
    {}

    bool ok() const { return _outcome.index() == 0; }

    const T& value() const& { return std::get<0>(_outcome); }

    T&& value() && { return std::get<0>(std::move(_outcome)); }

    const SupabaseError& error() const { return std::get<1>(_outcome); }

    /// The value, or the error thrown: for callers whose own interface reports failures by throwing.
    T orThrow() &&
    {
        if (!ok()) {
            throw error();
        }
        return std::get<0>(std::move(_outcome));
    }

private:
    std::variant<T, SupabaseError> _outcome;
};

template <>
class [[nodiscard]] Result<void>
{
public:
    Result() = default;

    Result(SupabaseError error)
        : _error(std::move(error))
    {}

    bool ok() const { return !_error; }

    const SupabaseError& error() const { return *_error; }

private:
    std::optional<SupabaseError> _error;
};

/// The error an unexpected exception stands for: status 0 with its text.
inline SupabaseError unexpectedError(const std::exception& e)
{
    return SupabaseError(0, "unexpected", e.what());
}

/// Awaits a task that reports failure by throwing and gives its outcome as a result.
template <typename T>
QCoro::Task<Result<T>> resultOf(QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            co_return Result<void>();
        } else {
            co_return Result<T>(co_await std::move(task));
        }
    } catch (const SupabaseError& e) {
        co_return Result<T>(e);
    } catch (const std::exception& e) {
        co_return Result<T>(unexpectedError(e));
    }
}

} // namespace sw::supabase
