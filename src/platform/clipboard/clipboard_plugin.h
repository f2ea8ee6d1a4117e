#pragma once

#include "platform/clipboard/pasteboard.h"
#include "platform/method_channel.h"

namespace sw {

/// The native half of the clipboard bridge: serves "com.velmora/clipboard" (copyToFileMaker, copyPlainText,
/// readFromFileMaker) over a pasteboard. Holds no state of its own; calls arrive on the main thread.
class ClipboardPlugin
{
public:
    static inline const QString kChannel = QStringLiteral("com.velmora/clipboard");

    explicit ClipboardPlugin(Pasteboard& pasteboard)
        : _pasteboard(pasteboard)
    {}

    /// Makes a plugin over `pasteboard` the channel's handler (the pasteboard must outlive the registration).
    static void registerWith(MethodChannels& channels, Pasteboard& pasteboard);

    /// Answers one call of the channel.
    MethodResult handle(const QString& method, const QVariant& arguments);

    /// Puts `xml` on the pasteboard under the type of `format`, and as plain text. False when the text cannot
    /// be written as UTF-8 or the pasteboard refuses it.
    bool copyToFileMaker(const QString& xml, const QString& format);

    /// FileMaker's XML on the pasteboard: the first of its types holding valid UTF-8, else a plain text holding
    /// "<fmxmlsnippet"; nothing otherwise.
    std::optional<QString> readFromFileMaker();

private:
    Pasteboard& _pasteboard;
};

} // namespace sw
