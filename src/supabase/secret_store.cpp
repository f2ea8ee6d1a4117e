#include "supabase/secret_store.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace sw::supabase {

namespace {

constexpr qint64 kMaxSecretBytes = 1024 * 1024;

} // namespace

FileSecretStore::FileSecretStore(QString folder)
    : _folder(std::move(folder))
{}

QString FileSecretStore::pathOf(const std::string& key) const
{
    QString name;
    for (const QChar c : QString::fromStdString(key)) {
        name += c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.')
                    ? c
                    : QLatin1Char('_');
    }
    return QDir(_folder).filePath(name);
}

std::optional<std::string> FileSecretStore::read(const std::string& key)
{
    QFile file(pathOf(key));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSecretBytes) {
        return std::nullopt;
    }
    return file.readAll().toStdString();
}

bool FileSecretStore::write(const std::string& key, const std::string& value)
{
    if (!QDir().mkpath(_folder)) {
        return false;
    }
    QFile::setPermissions(_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(pathOf(key));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The temporary file is narrowed before the secret goes in, and replaces the old one whole.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return false;
    }
    file.write(value.data(), static_cast<qint64>(value.size()));
    return file.commit();
}

void FileSecretStore::remove(const std::string& key)
{
    QFile::remove(pathOf(key));
}

} // namespace sw::supabase
