#pragma once

#include <QByteArray>
#include <QString>

namespace sw {

/// Writes `data` to `path` for its owner's eyes only (0600), whole or not at all: into a new file beside it, then
/// renamed over it. A symbolic link at `path` is replaced, never written through. On failure nothing at `path`
/// changed and `error` (when given) says why.
bool writePrivateFile(const QString& path, const QByteArray& data, QString* error = nullptr);

} // namespace sw
