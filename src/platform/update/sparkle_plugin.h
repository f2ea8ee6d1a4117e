#pragma once

#include "platform/method_channel.h"
#include "platform/update/updater.h"

#include <functional>
#include <memory>

namespace sw {

/// The native half of the update bridge: serves "com.stepwright/sparkle" (checkForUpdates, checkInBackground,
/// canCheckForUpdates) and is the updater's delegate, so that a background check that finds an update shows the
/// offer, once. Logs to the system log with the prefix "[Sparkle] ".
class SparklePlugin final : public UpdaterDelegate
{
public:
    static inline const QString kChannel = QStringLiteral("com.stepwright/sparkle");

    using UpdaterFactory = std::function<std::unique_ptr<Updater>(UpdaterDelegate&)>;

    /// Makes the channel's handler and creates the updater controller with `makeUpdater` (replacing an earlier one).
    static void registerWith(MethodChannels& channels, const UpdaterFactory& makeUpdater);

    /// Drops the controller (at quit, and between tests).
    static void shutdown();

    /// The controller, or null before registration.
    static Updater* updaterController();

    /// Whether a found update shows the offer (set by a background check, consumed by the next event).
    static bool showUIOnUpdate();

    MethodResult handle(const QString& method, const QVariant& arguments);

    void feedLoaded(int itemCount) override;
    void updateFound(const QString& displayVersion, const QString& buildVersion) override;
    void noUpdateFound(const QString& reason) override;
    void aborted(const QString& error) override;
};

} // namespace sw
