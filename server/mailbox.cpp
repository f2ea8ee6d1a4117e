#include "mailbox.h"

#include "server_context.h"

#include <QDir>
#include <QFile>

#include <atomic>

namespace sw::server {

Mailbox::Mailbox(const QString& dataDir)
    : _folder(QDir(dataDir).filePath(QStringLiteral("mail")))
{}

QString Mailbox::send(const std::string& to, const std::string& subject, const std::string& body) const
{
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
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        return {};
    }
    const std::string text = "To: " + to + "\nSubject: " + subject + "\nDate: " + timestamp() + "\n\n" + body;
    file.write(QByteArray::fromStdString(text));
    return file.fileName();
}

} // namespace sw::server
