#pragma once

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

namespace sw {

/// The bytes of a QByteArray as a view (valid while the array lives and is not changed).
inline std::string_view viewOf(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

/// UTF-8 text as a QString.
inline QString textOf(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace sw
