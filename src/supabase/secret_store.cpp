/*
 * Keeps each secret in a file of its own, named after its key. Reads treat a file that is missing,
 * unreadable or too large as no secret, and writes go through a temporary file that takes the old
 * one's place on commit.
 */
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

// Other characters become underscores, so "a/b:1" gives the file "a_b_1" and a slash does not lead
// into a subfolder.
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

QCoro::Task<std::optional<std::string>> FileSecretStore::read(std::string key)
{
    QFile file(pathOf(key));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSecretBytes) {
        co_return std::nullopt;
    }
    co_return file.readAll().toStdString();
}

QCoro::Task<bool> FileSecretStore::write(std::string key, std::string value)
{
    if (!QDir().mkpath(_folder)) {
        co_return false;
    }
    // Applied at each write, so a folder that already existed with wider permissions is narrowed
    // too.
    QFile::setPermissions(_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(pathOf(key));
    if (!file.open(QIODevice::WriteOnly)) {
        co_return false;
    }
    // The temporary file is narrowed before the secret goes in, and replaces the old one whole.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        co_return false;
    }
    file.write(value.data(), static_cast<qint64>(value.size()));
    // QSaveFile remembers a failed write and commit() then returns false, which is why the result
    // of write() above is not checked.
    co_return file.commit();
}

QCoro::Task<void> FileSecretStore::remove(std::string key)
{
    QFile::remove(pathOf(key));
    co_return;
}

} // namespace sw::supabase
