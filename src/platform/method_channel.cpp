/*
 * Routes a call by channel name to its registered handler, awaits the MethodResult and turns it
 * into a returned value or an exception. Handlers must be registered before the call, on global()
 * or on another instance. The map has no lock, so registrations and calls belong on one thread.
 */
#include "platform/method_channel.h"

namespace sw {

// The base class is built first, so what() gets its "code: message" text before the parameters are
// moved into the members of the same names.
PlatformException::PlatformException(QString code, QString message, QVariant details)
    : std::runtime_error(QString(code + QStringLiteral(": ") + message).toStdString())
    , code(std::move(code))
    , message(std::move(message))
    , details(std::move(details))
{}

MethodChannels& MethodChannels::global()
{
    static MethodChannels channels;
    return channels;
}

void MethodChannels::setHandler(const QString& channel, Handler handler)
{
    _handlers[channel] = std::move(handler);
}

void MethodChannels::removeHandler(const QString& channel)
{
    _handlers.erase(channel);
}

QCoro::Task<QVariant> MethodChannels::invokeMethod(QString channel, QString method, QVariant arguments)
{
    const auto it = _handlers.find(channel);
    if (it == _handlers.end()) {
        throw MissingPluginException("No implementation found for method " + method.toStdString() + " on channel "
                                     + channel.toStdString());
    }
    const Handler handler = it->second; // a copy: the handler may be replaced while it runs
    const MethodResult result = co_await handler(method, arguments);
    switch (result.kind) {
    case MethodResult::Kind::success:
        co_return result.value;
    case MethodResult::Kind::error:
        throw PlatformException(result.code, result.message, result.details);
    case MethodResult::Kind::notImplemented:
        break;
    }
    // Reached for notImplemented, which a caller sees exactly as it sees a channel without a
    // handler.
    throw MissingPluginException("No implementation found for method " + method.toStdString() + " on channel "
                                 + channel.toStdString());
}

} // namespace sw
