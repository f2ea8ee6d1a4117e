// The pasteboard on Linux (and wherever Qt's clipboard is the system's): FileMaker's type names become MIME types
// of one QMimeData, beside text/plain. On X11 Qt offers such a name verbatim as a selection target, so another
// program reads it under the same name.

#include "platform/clipboard/pasteboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>

namespace sw {
namespace {

QString mimeName(std::string_view type)
{
    return QString::fromLatin1(type.data(), static_cast<qsizetype>(type.size()));
}

QByteArray bytesOf(std::string_view bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

class QtPasteboard final : public Pasteboard
{
public:
    bool writeItem(std::string_view type, std::string_view bytes) override
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard == nullptr) {
            return false;
        }
        auto* item = new QMimeData; // the clipboard owns it
        item->setData(mimeName(type), bytesOf(bytes));
        item->setData(QStringLiteral("text/plain;charset=utf-8"), bytesOf(bytes));
        item->setText(QString::fromUtf8(bytesOf(bytes)));
        clipboard->setMimeData(item);
        return true;
    }

    std::optional<std::string> data(std::string_view type) override
    {
        const QMimeData* item = current();
        const QString name = mimeName(type);
        if (item == nullptr || !item->hasFormat(name)) {
            return std::nullopt;
        }
        const QByteArray bytes = item->data(name);
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }

    std::optional<std::string> text() override
    {
        const QMimeData* item = current();
        if (item == nullptr || !item->hasText()) {
            return std::nullopt;
        }
        const QByteArray bytes = item->text().toUtf8();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }

    bool setText(std::string_view utf8) override
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard == nullptr) {
            return false;
        }
        clipboard->setText(QString::fromUtf8(bytesOf(utf8)));
        return true;
    }

private:
    static const QMimeData* current()
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        return clipboard == nullptr ? nullptr : clipboard->mimeData(); // may be null: nothing there
    }
};

} // namespace

#if !defined(__APPLE__) && !defined(_WIN32)
std::unique_ptr<Pasteboard> makeSystemPasteboard()
{
    return std::make_unique<QtPasteboard>();
}
#endif

std::unique_ptr<Pasteboard> makeQtPasteboard()
{
    return std::make_unique<QtPasteboard>();
}

} // namespace sw
