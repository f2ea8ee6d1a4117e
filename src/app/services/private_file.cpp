#include "app/services/private_file.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace sw {

bool writePrivateFile(const QString& path, const QByteArray& data, QString* error)
{
    auto failed = [error](const QString& why) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    const QFileInfo target(path);
    if (target.isDir() && !target.isSymLink()) {
        return failed(QStringLiteral("it is a folder"));
    }
    // A temporary file is made readable by its owner only before anything goes in.
    QTemporaryFile file(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!file.open()) {
        return failed(file.errorString());
    }
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        return failed(file.errorString());
    }
    if (file.write(data) != data.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        return failed(file.errorString());
    }
    // rename() replaces the name itself: a link there is replaced, its target left alone.
    if (std::rename(QFile::encodeName(file.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData())
        != 0) {
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    }
    file.setAutoRemove(false);
    return true;
}

} // namespace sw
