#pragma once

#include "app/services/generator_service.h"
#include "platform/method_channel.h"

#include <optional>

namespace sw {

/// FileMaker's pasteboard through the host's clipboard channel. Error answers of the native side become false or
/// null; a missing bridge (MissingPluginException) reaches the caller.
class ClipboardService
{
public:
    static inline const QString kChannel = QStringLiteral("com.velmora/clipboard");

    explicit ClipboardService(MethodChannels& channels = MethodChannels::global());

    QCoro::Task<bool> copyToFileMaker(QString xml, ClipboardFormat format = ClipboardFormat::steps);
    QCoro::Task<std::optional<QString>> readFromFileMaker();

    /// Puts text on the pasteboard as plain text (for editors and mail, not FileMaker); false when it did not.
    QCoro::Task<bool> copyPlainText(QString text);

private:
    MethodChannels& _channels;
};

/// Awaits a clipboard call; without a clipboard bridge in this build the answer is `fallback` (nothing copied,
/// nothing read).
template <typename T>
QCoro::Task<T> withoutBridgeAs(QCoro::Task<T> call, T fallback)
{
    try {
        co_return co_await std::move(call);
    } catch (const MissingPluginException&) {
        co_return fallback;
    }
}

/// The host's update framework through the update channel; error answers are ignored.
class SparkleService
{
public:
    static inline const QString kChannel = QStringLiteral("com.stepwright/sparkle");

    static QCoro::Task<void> checkForUpdates(MethodChannels& channels = MethodChannels::global());
    static QCoro::Task<void> checkInBackground(MethodChannels& channels = MethodChannels::global());
};

} // namespace sw
