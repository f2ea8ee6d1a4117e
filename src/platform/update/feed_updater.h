#pragma once

#include "core/update/appcast.h"
#include "platform/update/updater.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QUrl>

#include <functional>
#include <memory>

namespace sw {

/// What the person sees of a check they asked for.
class UpdateUi
{
public:
    enum class Choice
    {
        install,
        later,
        skip,
    };

    virtual ~UpdateUi() = default;

    /// Offers an update (release notes, Install / Later / Skip this version) and answers the choice.
    virtual Choice offer(const AppcastItem& item, const QString& currentVersion) = 0;
    virtual void upToDate(const QString& currentVersion) = 0;
    virtual void failed(const QString& message) = 0;
    /// `total` is -1 when unknown.
    virtual void downloadProgress(qint64 received, qint64 total) = 0;
    virtual void downloadFinished() = 0;
};

struct FeedUpdaterSettings
{
    QUrl feedUrl;
    QString publicKey;      ///< base64 Ed25519 public key the updates are signed with; empty: nothing installs
    QString currentVersion; ///< this build's version, compared with the feed's `sparkle:version`
    QString systemVersion;  ///< the system's version, for `sparkle:minimumSystemVersion` (empty: not checked)
    QString downloadFolder; ///< where a verified update is written before it is handed over
    bool automaticChecks = true;
    int timeoutMs = 30000;
    qint64 maxDownloadBytes = qint64(2) * 1024 * 1024 * 1024;
};

/// Reads an appcast feed over HTTPS, compares versions as the macOS framework does, and for a check the user
/// asked for offers the update; an accepted update is downloaded, checked against the feed's length and its
/// Ed25519 signature, written to the download folder and handed to `install`. Nothing unverified is ever handed
/// over. Plain http is accepted only from this machine (tests).
class FeedUpdater final : public Updater
{
public:
    /// Hands a verified update file to the system's installer; false when that cannot start.
    using Installer = std::function<bool(const QString& path)>;

    FeedUpdater(FeedUpdaterSettings settings, UpdaterDelegate& delegate, UpdateUi& ui, Installer install);

    bool canCheckForUpdates() const override { return !_busy; }

    bool automaticallyChecksForUpdates() const override { return _settings.automaticChecks; }

    QString feedUrl() const override { return _settings.feedUrl.toString(); }

    void checkForUpdates() override;
    void checkInBackground() override;

    /// The check itself, for callers that wait for it (tests, the command line).
    QCoro::Task<void> check(bool userInitiated);

    /// The version the person chose to skip (a background check passes it over).
    static QString skippedVersion();
    static void setSkippedVersion(const QString& version);

private:
    QCoro::Task<void> install(AppcastItem item);
    void fail(bool userInitiated, const QString& message);

    FeedUpdaterSettings _settings;
    UpdaterDelegate& _delegate;
    UpdateUi& _ui;
    Installer _install;
    QNetworkAccessManager _network;
    bool _busy = false;
    std::shared_ptr<char> _alive = std::make_shared<char>(); // last: gone first, before the network
};

/// Whether an address may be fetched: https anywhere, http only on this machine.
bool isAllowedUpdateUrl(const QUrl& url);

} // namespace sw
