/*
 * Decides the interface language once at construction and afterwards changes it only on request. A
 * stored choice wins over the system's language and marks the language as chosen.
 */
#include "app/providers/locale_notifier.h"

#include <QSettings>

namespace sw {

namespace {

bool supported(const QString& code)
{
    return code == QLatin1String("en") || code == QLatin1String("es");
}

} // namespace

LocaleNotifier::LocaleNotifier(QString systemLocaleName, QObject* parent)
    : QObject(parent)
{
    // A store that cannot be read answers nothing: the system's language decides, as on a first start.
    const QSettings settings;
    const QString stored = settings.value(kKey).toString();
    if (!stored.isEmpty()) {
        _code = stored.toStdString();
        _chosen = true;
        return;
    }
    // Cuts the name at the first "_" or "-": "es_MX" gives "es", which is kept, while "de_DE"
    // gives "de", which falls back to "en".
    const QString system = systemLocaleName.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
    _code = supported(system) ? system.toStdString() : std::string("en");
}

void LocaleNotifier::setLocale(const std::string& code)
{
    const QString value = QString::fromStdString(code);
    if (!supported(value)) {
        return;
    }
    _code = code;
    _chosen = true;
    emit stateChanged();
    QSettings settings;
    settings.setValue(kKey, value);
    settings.sync();
}

} // namespace sw
