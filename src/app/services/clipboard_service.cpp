/*
 * Carries clipboard and update requests to the native side over named method channels. Each
 * clipboard call sends its arguments as a map, waits for the answer and accepts it only in the
 * expected type. Platform errors become false or no value, or are swallowed for the update calls,
 * while other exceptions pass through to the caller.
 */
#include "app/services/clipboard_service.h"

#include <QVariantMap>

namespace sw {

ClipboardService::ClipboardService(MethodChannels& channels)
    : _channels(channels)
{}

QCoro::Task<bool> ClipboardService::copyToFileMaker(QString xml, ClipboardFormat format)
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("xml"), xml);
    arguments.insert(QStringLiteral("format"), QString::fromLatin1(toString(format).data()));
    try {
        const QVariant answer = co_await _channels.invokeMethod(kChannel, QStringLiteral("copyToFileMaker"), arguments);
        // The type is checked before the value because QVariant::toBool() also converts other
        // types: the number 1 would otherwise count as a successful copy.
        co_return answer.typeId() == QMetaType::Bool&& answer.toBool();
    } catch (const PlatformException&) {
        co_return false;
    }
}

QCoro::Task<bool> ClipboardService::copyPlainText(QString text)
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("text"), text);
    try {
        const QVariant answer = co_await _channels.invokeMethod(kChannel, QStringLiteral("copyPlainText"), arguments);
        co_return answer.typeId() == QMetaType::Bool&& answer.toBool();
    } catch (const PlatformException&) {
        co_return false;
    }
}

QCoro::Task<std::optional<QString>> ClipboardService::readFromFileMaker()
{
    try {
        const QVariant answer = co_await _channels.invokeMethod(kChannel, QStringLiteral("readFromFileMaker"));
        // An empty string is still a value here; only an answer of another type, such as null,
        // becomes nullopt.
        if (answer.typeId() == QMetaType::QString) {
            co_return answer.toString();
        }
        co_return std::nullopt;
    } catch (const PlatformException&) {
        co_return std::nullopt;
    }
}

namespace {

// The method name is taken by value so that it lives in the coroutine's frame across the wait. The
// channels are only referenced and must outlive the call.
QCoro::Task<void> callIgnoringErrors(MethodChannels& channels, QString method)
{
    try {
        co_await channels.invokeMethod(SparkleService::kChannel, method);
    } catch (const PlatformException&) {
        // The native side shows its own windows; an error there changes nothing here.
    }
}

} // namespace

QCoro::Task<void> SparkleService::checkForUpdates(MethodChannels& channels)
{
    co_await callIgnoringErrors(channels, QStringLiteral("checkForUpdates"));
}

QCoro::Task<void> SparkleService::checkInBackground(MethodChannels& channels)
{
    co_await callIgnoringErrors(channels, QStringLiteral("checkInBackground"));
}

} // namespace sw
