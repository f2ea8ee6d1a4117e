// The updater off Apple platforms: our feed reader with its windows, configured when the program is built.

#include "feed_updater.h"
#include "update_dialog.h"

#include <QOperatingSystemVersion>
#include <QStandardPaths>
#include <QSysInfo>

namespace sw {
namespace {

/// The feed updater together with the windows it shows.
class SystemUpdater final : public Updater
{
public:
    explicit SystemUpdater(UpdaterDelegate& delegate)
        : _updater(settings(), delegate, _ui, openWithSystemInstaller)
    {}

    bool canCheckForUpdates() const override { return _updater.canCheckForUpdates(); }

    bool automaticallyChecksForUpdates() const override { return _updater.automaticallyChecksForUpdates(); }

    QString feedUrl() const override { return _updater.feedUrl(); }

    void checkForUpdates() override { _updater.checkForUpdates(); }

    void checkInBackground() override { _updater.checkInBackground(); }

private:
    static FeedUpdaterSettings settings()
    {
        FeedUpdaterSettings s;
        s.feedUrl = QUrl(QStringLiteral(STEPWRIGHT_UPDATE_FEED_URL));
        s.publicKey = QStringLiteral(STEPWRIGHT_UPDATE_PUBLIC_KEY);
        s.currentVersion = QStringLiteral(STEPWRIGHT_VERSION);
        s.systemVersion = QSysInfo::productVersion();
        s.downloadFolder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/updates");
        return s;
    }

    DialogUpdateUi _ui; // before the updater, which refers to it
    FeedUpdater _updater;
};

} // namespace

std::unique_ptr<Updater> makeSystemUpdater(UpdaterDelegate& delegate)
{
    return std::make_unique<SystemUpdater>(delegate);
}

} // namespace sw
