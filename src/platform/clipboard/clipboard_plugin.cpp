/*
 * Turns calls on the clipboard channel into pasteboard reads and writes. registerWith installs a
 * handler that passes each call to handle, which checks the arguments, picks the operation by
 * method name and wraps the outcome as a result. Text crosses from Qt's UTF-16 to UTF-8 on the way
 * out and back on the way in. FileMaker copies pass stricter checks than plain text before the
 * pasteboard is touched.
 */
#include "platform/clipboard/clipboard_plugin.h"

#include "core/text/utf16.h"
#include "core/xml/xml_validator.h"
#include "platform/clipboard/clipboard_types.h"
#include "platform/host_text.h"

#include <QVariantMap>

namespace sw {
namespace {

/// The member `key` of a map argument when it is a text; nothing for another argument or type.
std::optional<QString> textMember(const QVariant& arguments, const QString& key)
{
    if (arguments.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    const QVariantMap map = arguments.toMap();
    const auto it = map.constFind(key);
    // The type must be a string exactly: a number is turned down here, although QVariant could
    // convert it.
    if (it == map.constEnd() || it->typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return it->toString();
}

/// UTF-8 of a text, or nothing when it holds a lone surrogate (which UTF-8 cannot carry).
std::optional<QByteArray> utf8Of(const QString& text)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate needs a low one right after it. D83D DE00 passes as one character;
            // D83D followed by "a", or at the end of the text, is refused.
            if (i + 1 >= size || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
                return std::nullopt;
            }
            // Steps over the low half, which the next round would otherwise take for a lone one.
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return std::nullopt;
        }
    }
    return text.toUtf8();
}

} // namespace

void ClipboardPlugin::registerWith(MethodChannels& channels, Pasteboard& pasteboard)
{
    // Shared with the handler's closure, which keeps the plugin alive for as long as the handler
    // is. The plugin holds only a reference to the pasteboard, so main removes the handler before
    // its pasteboard goes away.
    auto plugin = std::make_shared<ClipboardPlugin>(pasteboard);
    channels.setHandler(kChannel, [plugin](QString method, QVariant arguments) -> QCoro::Task<MethodResult> {
        co_return plugin->handle(method, arguments);
    });
}

MethodResult ClipboardPlugin::handle(const QString& method, const QVariant& arguments)
{
    if (method == QLatin1String("copyToFileMaker")) {
        const std::optional<QString> xml = textMember(arguments, QStringLiteral("xml"));
        if (!xml) {
            return MethodResult::error(QStringLiteral("INVALID_ARGS"), QStringLiteral("XML string required"));
        }
        // "steps" when absent or not a text.
        const QString format = textMember(arguments, QStringLiteral("format")).value_or(QStringLiteral("steps"));
        // A refused copy is a normal result holding false; the error result is kept for a missing
        // or wrongly typed "xml".
        return MethodResult::of(copyToFileMaker(*xml, format));
    }
    if (method == QLatin1String("copyPlainText")) {
        const std::optional<QString> text = textMember(arguments, QStringLiteral("text"));
        if (!text) {
            return MethodResult::error(QStringLiteral("INVALID_ARGS"), QStringLiteral("Text string required"));
        }
        // Named, because viewOf only looks at these bytes and they must last through setText. A
        // lone surrogate does not stop a plain-text copy as it does a FileMaker one.
        const QByteArray bytes = text->toUtf8();
        _pasteboard.setText(viewOf(bytes));
        return MethodResult::of(true);
    }
    if (method == QLatin1String("readFromFileMaker")) {
        const std::optional<QString> text = readFromFileMaker();
        // Finding no FileMaker XML is not an error: the caller gets an empty QVariant.
        return MethodResult::of(text ? QVariant(*text) : QVariant());
    }
    return MethodResult::notImplemented();
}

bool ClipboardPlugin::copyToFileMaker(const QString& xml, const QString& format)
{
    const std::optional<QByteArray> bytes = utf8Of(xml);
    // Both checks come before the write, since writeItem replaces everything on the pasteboard.
    // XML that declares a DOCTYPE is refused as well.
    if (!bytes || declaresDoctype(viewOf(*bytes))) {
        return false; // the pasteboard is left as it was
    }
    const QByteArray formatName = format.toUtf8();
    // An unknown format gives index 0, script steps, so the lookup stays inside the table.
    const FileMakerType& type = kFileMakerTypes[fileMakerTypeIndex(viewOf(formatName))];
    return _pasteboard.writeItem(type.pasteboardType, viewOf(*bytes));
}

std::optional<QString> ClipboardPlugin::readFromFileMaker()
{
    // The table's order decides when several types are present. A type whose bytes are not valid
    // UTF-8 is passed over and the search goes on.
    for (const FileMakerType& type : kFileMakerTypes) {
        const std::optional<std::string> bytes = _pasteboard.data(type.pasteboardType);
        if (bytes && isValidUtf8(*bytes)) {
            return textOf(*bytes);
        }
    }
    const std::optional<std::string> text = _pasteboard.text();
    // Plain text counts only with the marker in it, at whatever position, so ordinary copied text
    // is not returned as FileMaker XML.
    if (text && text->find(kSnippetMarker) != std::string::npos) {
        return textOf(*text);
    }
    return std::nullopt;
}

} // namespace sw
