/*
 * Runs one update check at a time as a coroutine: it fetches and parses the feed, picks an entry,
 * tells the delegate and, if the user asked, goes on to the offer and install(). The installation
 * refuses what it can from the feed's data before it uses the network, then downloads into memory,
 * compares length and signature, writes the file and starts the installer. _busy spans both
 * coroutines, and _alive tells them after a wait whether the updater still exists.
 */
#include "platform/host_text.h"
#include "platform/update/feed_updater.h"
#include "platform/update/update_signature.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>

namespace sw {
namespace {

const QString kSkippedVersionKey = QStringLiteral("update/skipped_version");
constexpr qint64 kMaxFeedBytes = 4 * 1024 * 1024;

/// A body fetched whole, or the sentence that says why not.
struct Fetched
{
    QByteArray body;
    QString error;
};

/// The last path segment of a download, made safe as a file name.
QString fileNameFor(const QUrl& url)
{
    // The path is percent-decoded first, so "/dl/App%201.2.dmg" becomes "App_1.2.dmg". A path
    // ending in a slash gives "update", and ".bin" gives "update.bin", so the result is neither
    // empty nor hidden.
    QString name = QFileInfo(url.path()).fileName();
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) {
        name.prepend(QStringLiteral("update"));
    }
    return name;
}

} // namespace

bool isAllowedUpdateUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    if (url.scheme() == QLatin1String("https")) {
        return true;
    }
    if (url.scheme() != QLatin1String("http")) {
        return false;
    }
    const QHostAddress address(url.host());
    return url.host() == QLatin1String("localhost") || (!address.isNull() && address.isLoopback());
}

FeedUpdater::FeedUpdater(FeedUpdaterSettings settings, UpdaterDelegate& delegate, UpdateUi& ui, Installer install)
    : _settings(std::move(settings))
    , _delegate(delegate)
    , _ui(ui)
    , _install(std::move(install))
{}

void FeedUpdater::checkForUpdates()
{
    if (_busy) {
        return;
    }
    check(true); // runs on the event loop; its end is reported through the delegate and the windows
}

void FeedUpdater::checkInBackground()
{
    if (_busy) {
        return;
    }
    check(false);
}

QString FeedUpdater::skippedVersion()
{
    // A default QSettings finds its store through the application's organization and program
    // names, which must be set by then. With nothing stored, the result is an empty string.
    return QSettings().value(kSkippedVersionKey).toString();
}

void FeedUpdater::setSkippedVersion(const QString& version)
{
    QSettings().setValue(kSkippedVersionKey, version);
}

void FeedUpdater::fail(bool userInitiated, const QString& message)
{
    // The delegate hears of each failure, the windows only of those in a check the user asked for.
    // install() passes true throughout, as it is reached only from an accepted offer.
    _delegate.aborted(message);
    if (userInitiated) {
        _ui.failed(message);
    }
}

// Runs at once up to the first wait, so a refused feed address is reported before the caller has
// control back.
QCoro::Task<void> FeedUpdater::check(bool userInitiated)
{
    if (_busy) {
        co_return;
    }
    _busy = true;
    // The updater may go away while a request runs (the application quits): after each wait, nothing of it is
    // touched unless it is still there.
    const std::weak_ptr<char> alive = _alive;

    // Clears the busy flag on every way out, exceptions included. The flag is held by reference
    // into the updater, so it may be written only while the updater exists.
    struct Idle
    {
        std::weak_ptr<char> alive;
        bool& busy;

        ~Idle()
        {
            if (!alive.expired()) {
                busy = false;
            }
        }
    } idle{alive, _busy};

    if (!isAllowedUpdateUrl(_settings.feedUrl)) {
        fail(userInitiated, QStringLiteral("The update feed address must use https."));
        co_return;
    }
    QNetworkRequest request(_settings.feedUrl);
    request.setTransferTimeout(_settings.timeoutMs);
    // Redirects are followed, except from https down to http, which ends as a reply error.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = _network.get(request);
    co_await reply;
    // The reply belongs to _network and goes with the updater, so this test must come before the
    // reply is touched.
    if (alive.expired()) {
        co_return;
    }
    // Scheduled here once for all the exits below; the reply stays readable until control returns
    // to the event loop.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        fail(userInitiated, QStringLiteral("The update feed could not be loaded: %1").arg(reply->errorString()));
        co_return;
    }
    if (reply->bytesAvailable() > kMaxFeedBytes) {
        fail(userInitiated, QStringLiteral("The update feed is too large."));
        co_return;
    }
    const QByteArray body = reply->readAll();
    const AppcastReading reading = parseAppcast(viewOf(body));
    if (!reading.appcast) {
        fail(userInitiated, textOf(reading.error));
        co_return;
    }
    _delegate.feedLoaded(static_cast<int>(reading.appcast->items.size()));

    // Named variables, because viewOf() only points into them and the views must stay valid during
    // the comparison.
    const QByteArray current = _settings.currentVersion.toUtf8();
    const QByteArray system = _settings.systemVersion.toUtf8();
    const AppcastItem* best = bestUpdate(*reading.appcast, viewOf(current), viewOf(system));
    if (best != nullptr && !userInitiated && textOf(best->version) == skippedVersion()) {
        best = nullptr; // the person chose to skip it; only a check they ask for offers it again
    }
    if (best == nullptr) {
        _delegate.noUpdateFound(QStringLiteral("You're up to date!"));
        if (userInitiated) {
            _ui.upToDate(_settings.currentVersion);
        }
        co_return;
    }
    const AppcastItem item = *best;
    _delegate.updateFound(textOf(item.displayVersion), textOf(item.version));
    // A background check ends with the event; the delegate decides whether a visible check
    // follows, which would load the feed again.
    if (!userInitiated) {
        co_return;
    }
    const UpdateUi::Choice choice = _ui.offer(item, _settings.currentVersion); // a window with its own loop
    if (alive.expired()) {
        co_return;
    }
    switch (choice) {
    case UpdateUi::Choice::later:
        co_return;
    case UpdateUi::Choice::skip:
        // Stores the same field that the background check compares above; the display version may
        // differ and would then not match.
        setSkippedVersion(textOf(item.version));
        co_return;
    case UpdateUi::Choice::install:
        break;
    }
    // Awaited so that the busy flag stays set until the download and the hand-over are finished.
    co_await install(item);
}

QCoro::Task<void> FeedUpdater::install(AppcastItem item)
{
    const QUrl url(textOf(item.url));
    if (!isAllowedUpdateUrl(url)) {
        fail(true, QStringLiteral("The update's download address must use https."));
        co_return;
    }
    if (_settings.publicKey.isEmpty()) {
        fail(true, QStringLiteral("This build has no key to check updates with, so it cannot install one."));
        co_return;
    }
    if (item.edSignature.empty()) {
        fail(true, QStringLiteral("The update is not signed; it was not installed."));
        co_return;
    }
    // The length is optional in a feed. When given, it lets an oversized update be refused before
    // a request is made; the progress handler below enforces the limit on what really arrives.
    if (item.length && *item.length > static_cast<std::uint64_t>(_settings.maxDownloadBytes)) {
        fail(true, QStringLiteral("The update is larger than an update can be."));
        co_return;
    }

    const std::weak_ptr<char> alive = _alive;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = _network.get(request);
    const qint64 limit = _settings.maxDownloadBytes;
    QObject::connect(
        reply, &QNetworkReply::downloadProgress, reply, [this, reply, limit](qint64 received, qint64 total) {
            // Counts received bytes, so the limit holds even when the total is unknown (-1).
            // Aborting finishes the reply with an error, which resumes the coroutine and is
            // reported as a failed download.
            if (received > limit) {
                reply->abort();
                return;
            }
            _ui.downloadProgress(received, total);
        });
    co_await reply;
    if (alive.expired()) {
        co_return;
    }
    reply->deleteLater();
    // Comes before the error test, so that the progress display is told of the end on failure too.
    _ui.downloadFinished();
    if (reply->error() != QNetworkReply::NoError) {
        fail(true, QStringLiteral("The update could not be downloaded: %1").arg(reply->errorString()));
        co_return;
    }
    const QByteArray bytes = reply->readAll();
    // The size must match exactly: 900 bytes of an announced 1000 are refused with a clearer
    // message than a bad signature would give. Without an announced length, the signature alone
    // decides.
    if (item.length && static_cast<std::uint64_t>(bytes.size()) != *item.length) {
        fail(true,
             QStringLiteral("The download was cut short (%1 of %2 bytes); the update was not installed.")
                 .arg(bytes.size())
                 .arg(static_cast<qulonglong>(*item.length)));
        co_return;
    }
    const QByteArray key = _settings.publicKey.toUtf8();
    // Checks the buffer in memory that is later written out, so nothing reaches the download
    // folder before it has passed.
    if (!verifyUpdateSignature(viewOf(bytes), item.edSignature, viewOf(key))) {
        fail(true, QStringLiteral("The update's signature does not match; it was not installed."));
        co_return;
    }

    if (!QDir().mkpath(_settings.downloadFolder)) {
        fail(true, QStringLiteral("The folder for the update cannot be created."));
        co_return;
    }
    const QString path = QDir(_settings.downloadFolder).filePath(fileNameFor(url));
    // QSaveFile writes to a temporary file and puts it in place on commit(). If a write fails, an
    // earlier file of that name stays as it was and no partial one appears under the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        fail(true, QStringLiteral("The update could not be saved: %1").arg(file.errorString()));
        co_return;
    }
    // False means only that the installer did not start; after a successful start nothing more is
    // reported from here.
    if (!_install(path)) {
        fail(true, QStringLiteral("The installer could not be started for %1.").arg(path));
    }
}

} // namespace sw
