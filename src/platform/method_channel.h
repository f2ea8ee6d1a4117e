#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>

namespace sw {

/// What a native handler answers: a value (a map, text, a boolean or null), an error with code, message and
/// details, or "not implemented".
struct MethodResult
{
    enum class Kind
    {
        success,
        error,
        notImplemented,
    };

    Kind kind = Kind::success;
    QVariant value;
    QString code;
    QString message;
    QVariant details;

    static MethodResult of(QVariant value) { return {Kind::success, std::move(value), {}, {}, {}}; }

    static MethodResult error(QString code, QString message, QVariant details = {})
    {
        return {Kind::error, {}, std::move(code), std::move(message), std::move(details)};
    }

    static MethodResult notImplemented() { return {Kind::notImplemented, {}, {}, {}, {}}; }
};

/// An error answer of the native side.
class PlatformException : public std::runtime_error
{
public:
    PlatformException(QString code, QString message, QVariant details);

    QString code;
    QString message;
    QVariant details;
};

/// No native handler for the channel, or the handler does not implement the method.
class MissingPluginException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The channels between the application and its host, in one process: the host's bridges register a handler per
/// channel name; the application's services call methods on them. Values are copied across; answers are values.
class MethodChannels
{
public:
    using Handler = std::function<QCoro::Task<MethodResult>(QString method, QVariant arguments)>;

    /// The process's channels (the host registers here; services call here unless given others).
    static MethodChannels& global();

    void setHandler(const QString& channel, Handler handler);
    void removeHandler(const QString& channel);

    /// The answer's value; an error answer is a PlatformException, no handler or "not implemented" a
    /// MissingPluginException.
    QCoro::Task<QVariant> invokeMethod(QString channel, QString method, QVariant arguments = {});

private:
    std::map<QString, Handler> _handlers;
};

} // namespace sw
