/*
 * Connects the application's method channel to one process-wide updater and listens to that
 * updater's events. A request arrives in handle(), which starts a check and answers at once; the
 * outcome comes back later through the delegate methods. A background check arms g_showUIOnUpdate,
 * and the next outcome disarms it: a found update then queues a visible check, the other outcomes
 * just log.
 */
#include "platform/update/sparkle_plugin.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

namespace sw {
namespace {

// Shared by the process, as the framework's controller is.
std::unique_ptr<Updater> g_controller;
std::shared_ptr<SparklePlugin> g_plugin;
bool g_showUIOnUpdate = false;

void log(const QString& line)
{
    qInfo().noquote() << QStringLiteral("[Sparkle] ") + line;
}

} // namespace

void SparklePlugin::registerWith(MethodChannels& channels, const UpdaterFactory& makeUpdater)
{
    auto plugin = std::make_shared<SparklePlugin>();
    // The handler shares ownership of the plugin, so the channel can still be called after
    // shutdown(). Replacing an earlier handler drops its share, but g_plugin keeps the old plugin
    // alive until the old controller is gone.
    channels.setHandler(kChannel, [plugin](QString method, QVariant arguments) -> QCoro::Task<MethodResult> {
        co_return plugin->handle(method, arguments);
    });
    log(QStringLiteral("Initializing updater controller..."));
    g_controller.reset(); // the earlier controller goes before its delegate does
    g_plugin = plugin;
    g_controller = makeUpdater(*plugin);
    if (!g_controller) {
        return;
    }
    log(QStringLiteral("Controller created. canCheck=%1 autoCheck=%2")
            .arg(g_controller->canCheckForUpdates() ? 1 : 0)
            .arg(g_controller->automaticallyChecksForUpdates() ? 1 : 0));
    if (const QString feed = g_controller->feedUrl(); !feed.isEmpty()) {
        log(QStringLiteral("feedURL=%1").arg(feed));
    }
}

void SparklePlugin::shutdown()
{
    g_controller.reset();
    g_plugin.reset();
    g_showUIOnUpdate = false;
}

Updater* SparklePlugin::updaterController()
{
    return g_controller.get();
}

bool SparklePlugin::showUIOnUpdate()
{
    return g_showUIOnUpdate;
}

MethodResult SparklePlugin::handle(const QString& method, const QVariant&)
{
    if (method == QLatin1String("checkForUpdates")) {
        log(QStringLiteral("Check for updates requested by the application"));
        if (g_controller) {
            g_controller->checkForUpdates();
        }
        // Success with a null value says only that the request was taken, not how the check ended;
        // it is also the answer when there is no controller.
        return MethodResult::of(QVariant());
    }
    if (method == QLatin1String("checkInBackground")) {
        log(QStringLiteral("Background check requested by the application"));
        if (g_controller) {
            // Set before the call because a check can end inside it, for instance when the feed
            // address is refused: aborted() then clears the flag, and setting it afterwards would
            // leave it armed.
            g_showUIOnUpdate = true;
            g_controller->checkInBackground();
        }
        return MethodResult::of(QVariant());
    }
    if (method == QLatin1String("canCheckForUpdates")) {
        const bool can = g_controller && g_controller->canCheckForUpdates();
        log(QStringLiteral("canCheckForUpdates = %1").arg(can ? 1 : 0));
        return MethodResult::of(can);
    }
    return MethodResult::notImplemented();
}

void SparklePlugin::feedLoaded(int itemCount)
{
    log(QStringLiteral("Appcast loaded with %1 items").arg(itemCount));
}

void SparklePlugin::updateFound(const QString& displayVersion, const QString& buildVersion)
{
    log(QStringLiteral("Found update: %1 (build %2)").arg(displayVersion, buildVersion));
    if (!g_showUIOnUpdate) {
        return;
    }
    // Cleared first, because the visible check reports updateFound() again and would otherwise
    // queue yet another check.
    g_showUIOnUpdate = false;
    log(QStringLiteral("Showing update UI via checkForUpdates"));
    // The event arrives while the background check still counts as busy, and a direct
    // checkForUpdates() would return without doing anything. The zero timer waits until that check
    // has unwound; the controller is looked up again then, as shutdown() may have come in between.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        if (g_controller) {
            g_controller->checkForUpdates();
        }
    });
}

void SparklePlugin::noUpdateFound(const QString& reason)
{
    log(QStringLiteral("No update found: %1").arg(reason));
    // Left armed, the flag would make a later check that finds an update queue a second one.
    g_showUIOnUpdate = false;
}

void SparklePlugin::aborted(const QString& error)
{
    log(QStringLiteral("Aborted with error: %1").arg(error));
    g_showUIOnUpdate = false;
}

} // namespace sw
