/*
 * Holds one backend state for the whole process, signals its changes and words it for the user.
 * EmbeddedBackend reports through set(), and unreachableMessage() reads the same instance.
 */
#include "app/config/local_backend_status.h"

#include <QCoreApplication>

namespace sw {

LocalBackendStatus& LocalBackendStatus::instance()
{
    static LocalBackendStatus status;
    return status;
}

void LocalBackendStatus::set(Health health, const QString& lastError)
{
    if (health == _health && lastError == _lastError) {
        return;
    }
    // Both fields are stored before the signal, so a directly connected slot sees the new state.
    _health = health;
    _lastError = lastError;
    emit changed();
}

std::optional<QString> LocalBackendStatus::unreachableMessage()
{
    const LocalBackendStatus& status = instance();
    switch (status._health) {
    case Health::none:
        return std::nullopt;
    case Health::stopped: {
        QString reason = status._lastError.trimmed();
        // The sentence brings its own full stop, so "port in use." loses its last character. A
        // reason of dots alone becomes empty and gets the fallback text.
        while (reason.endsWith(QLatin1Char('.'))) {
            reason.chop(1);
        }
        if (reason.isEmpty()) {
            reason = QCoreApplication::translate("LocalBackendStatus", "it ended without a message");
        }
        return QCoreApplication::translate("LocalBackendStatus", "The local backend stopped: %1. Restart Stepwright.")
            .arg(reason);
    }
    case Health::running:
    case Health::restarting:
        // Running but not reached: it has just ended, and its restart is on the way.
        break;
    }
    return QCoreApplication::translate("LocalBackendStatus", "The local backend is restarting…");
}

} // namespace sw
