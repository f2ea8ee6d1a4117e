/*
 * Returns addresses fixed at build time: each macro must be a string literal, as QStringLiteral
 * requires, so changing one needs a rebuild.
 */
#include "app/config/deployment.h"

namespace sw {

QString Deployment::supportEmail()
{
    return QStringLiteral(STEPWRIGHT_SUPPORT_EMAIL);
}

QString Deployment::checkoutPage(const QString& pack)
{
    if (pack == QLatin1String("micro")) {
        return QStringLiteral(STEPWRIGHT_CHECKOUT_MICRO);
    }
    if (pack == QLatin1String("starter")) {
        return QStringLiteral(STEPWRIGHT_CHECKOUT_STARTER);
    }
    if (pack == QLatin1String("builder")) {
        return QStringLiteral(STEPWRIGHT_CHECKOUT_BUILDER);
    }
    if (pack == QLatin1String("power")) {
        return QStringLiteral(STEPWRIGHT_CHECKOUT_POWER);
    }
    // Keys are matched exactly, so "Micro" also ends here.
    return {};
}

} // namespace sw
