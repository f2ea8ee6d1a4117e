// The updater off Apple platforms: our feed reader with the windows the program gives it, configured when the
// program is built.

#include "platform/update/feed_updater.h"

#include <QDesktopServices>
#include <QOperatingSystemVersion>
#include <QStandardPaths>
#include <QSysInfo>

namespace sw {
namespace {

/// Windows for a program that has none to show (the command line): nothing is shown, nothing is installed.
class NoWindows final : public UpdateUi
{
public:
    Choice offer(const AppcastItem&, const QString&) override { return Choice::later; }

    void upToDate(const QString&) override {}

    void failed(const QString&) override {}

    void downloadProgress(qint64, qint64) override {}

    void downloadFinished() override {}
};

/// Hands a verified update to the system: opens the file with the program the system uses for it (the package
/// installer).
bool openWithSystemInstaller(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

/// The feed updater together with the windows it shows.
class SystemUpdater final : public Updater
{
public:
    SystemUpdater(UpdaterDelegate& delegate, UpdateUi* windows)
        : _updater(settings(), delegate, windows != nullptr ? *windows : _none, openWithSystemInstaller)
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

    NoWindows _none; // before the updater, which may refer to it
    FeedUpdater _updater;
};

} // namespace

std::unique_ptr<Updater> makeSystemUpdater(UpdaterDelegate& delegate, UpdateUi* windows)
{
    return std::make_unique<SystemUpdater>(delegate, windows);
}

} // namespace sw
