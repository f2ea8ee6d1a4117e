/*
 * Stores each outgoing message as a text file and finds links again by reading those files.
 * Writing and searching share no index, only the folder and the layout: a first line starting with
 * "To: " and the link alone on its line. A separate process can therefore search what a running
 * server wrote.
 */
#include "mailbox.h"

#include "server_context.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <vector>

namespace sw::server {

Mailbox::Mailbox(const QString& dataDir)
    : _folder(QDir(dataDir).filePath(QStringLiteral("mail")))
{}

QString Mailbox::send(const std::string& to, const std::string& subject, const std::string& body) const
{
    // Shared by all mailboxes of the process and starting again with it; the seconds in the name
    // separate one run from the next.
    static std::atomic<int> serial{0};
    if (!QDir(_folder).exists()) {
        keepPrivate(_folder);
    }
    QString safe;
    for (const QChar c : QString::fromStdString(to)) {
        safe += c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('@') ? c : QLatin1Char('_');
    }
    const QString name = QStringLiteral("%1-%2-%3.txt").arg(nowSeconds()).arg(++serial).arg(safe.left(80));
    QFile file(QDir(_folder).filePath(name));
    // NewOnly refuses to overwrite a message, and the permissions are narrowed before any text is
    // written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        return {};
    }
    const std::string text = "To: " + to + "\nSubject: " + subject + "\nDate: " + timestamp() + "\n\n" + body;
    file.write(QByteArray::fromStdString(text));
    return file.fileName();
}

std::optional<std::string> Mailbox::newestLink(const std::string& to, const std::string& type) const
{
    const QByteArray address = QByteArray::fromStdString(to).trimmed().toLower();
    // The ampersands on both sides make the type match whole, so the link needs a parameter before
    // it and another after it.
    const QByteArray marker = "&type=" + QByteArray::fromStdString(type) + "&";
    std::vector<QFileInfo> messages;
    for (const QFileInfo& info : QDir(_folder).entryInfoList({QStringLiteral("*.txt")}, QDir::Files)) {
        messages.push_back(info);
    }
    // Newest first: by the time written, then by name (seconds and a serial) within one file-system tick.
    std::sort(messages.begin(), messages.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const auto at = a.lastModified(), bt = b.lastModified();
        return at != bt ? at > bt : a.fileName() > b.fileName();
    });
    for (const QFileInfo& info : messages) {
        QFile file(info.filePath());
        if (info.size() > 64 * 1024 || !file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray text = file.readAll();
        const QByteArray firstLine = text.left(text.indexOf('\n'));
        if (!firstLine.startsWith("To: ") || firstLine.mid(4).trimmed().toLower() != address) {
            continue;
        }
        for (const QByteArray& line : text.split('\n')) {
            const QByteArray link = line.trimmed();
            if ((link.startsWith("http://") || link.startsWith("https://")) && link.contains(marker)) {
                return link.toStdString();
            }
        }
    }
    return std::nullopt;
}

} // namespace sw::server
