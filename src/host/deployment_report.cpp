/*
 * Gathers the report as a list of lines and joins them with newlines at the end, so the text has
 * no trailing newline and the caller adds its own. Without `verbose` it returns after the version
 * line, before any configuration is loaded.
 */
#include "host/deployment_report.h"

#include "app/config/deployment.h"
#include "app/config/supabase_config.h"
#include "app/services/auth_service.h"

#include <QStringList>

namespace sw {

QString deploymentReport(bool verbose)
{
    QStringList lines{QStringLiteral("Stepwright %1").arg(QStringLiteral(STEPWRIGHT_VERSION))};
    if (!verbose) {
        return lines.join(QLatin1Char('\n'));
    }
    // Must come before the reads of url() and anonKey() below: main answers --version before it
    // reaches its own loadAtStart call.
    SupabaseConfig::loadAtStart(QStringLiteral(":/.env"));
    const auto line = [&](const char* name, const QString& value) {
        // Both places are filled by one arg call, so a "%1" inside a value is printed as it is.
        lines << QStringLiteral("%1: %2").arg(QLatin1String(name), value.isEmpty() ? QStringLiteral("(none)") : value);
    };
    line("backend", SupabaseConfig::url());
    line("anonymous key", SupabaseConfig::anonKey());
    line("website", AuthService::websitePage(QStringLiteral("en"), QString()));
    line("password reset page", AuthService::resetPasswordPage());
    line("support", Deployment::supportEmail());
    for (const char* pack : {"micro", "starter", "builder", "power"}) {
        lines << QStringLiteral("checkout %1: %2")
                     .arg(QLatin1String(pack), Deployment::checkoutPage(QLatin1String(pack)));
    }
    line("update feed", QStringLiteral(STEPWRIGHT_UPDATE_FEED_URL));
    line("update public key", QStringLiteral(STEPWRIGHT_UPDATE_PUBLIC_KEY));
    return lines.join(QLatin1Char('\n'));
}

} // namespace sw
