#pragma once

#include <QCoreApplication>

namespace sw {

/// The names the preferences store goes under. The application and the command line set the same, so that both
/// read the language the user chose.
inline void setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Stepwright"));
    QCoreApplication::setApplicationName(QStringLiteral("Stepwright"));
}

} // namespace sw
