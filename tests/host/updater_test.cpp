/*
 * Checks the update path from feed to installer: the choice of a version, the answer to the offer,
 * the download, its signature and the hand-over of the file. A loopback server plays the web site,
 * while a recording delegate and a recording user interface keep what they are told as lists and
 * counters, read once a check has run to its end. In the first group each test makes its own
 * updater, which is gone before the fixture's server, key and folder. The last group goes through
 * the method channel and the plugin's static state, which outlives a test unless it is shut down.
 */
#include "platform/update/feed_updater.h"
#include "platform/update/sparkle_plugin.h"
#include "platform/update/update_signature.h"
#include "supabase/coroutine_run.h"
#include "wait.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <map>
#include <sodium.h>

namespace sw {
namespace {

/// A small HTTP server for the feed and the downloads: each path has a body; a path can be made to stop sending
/// halfway (no length announced, then the connection closes).
class FeedServer
{
public:
    // Port 0 lets the system pick a free port, so test runs do not collide. One newConnection
    // signal can stand for several waiting sockets, hence the loop. Each handler has its socket as
    // context, so it disappears together with the socket.
    FeedServer()
    {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                // A pending socket is a child of the server and would otherwise stay until the
                // server is destroyed.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    // The path is appended straight after the port, so it must begin with a slash: "/x" on port
    // 40123 ends in ":40123/x".
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path);
    }

    // Serving a path again replaces both its body and its cut-short setting, so a loop of cases
    // can reuse one address. The route is looked up when the request arrives, so a change counts
    // from the next request on.
    void serve(const QString& path, QByteArray body, bool cutShort = false)
    {
        _routes[path] = {std::move(body), cutShort};
    }

    // Counted before the path is looked up, so a request answered with 404 counts too.
    int requests = 0;

private:
    struct Route
    {
        QByteArray body;
        bool cutShort = false;
    };

    void answer(QTcpSocket* socket)
    {
        const QByteArray request = socket->readAll();
        // The request line reads "GET /appcast.xml HTTP/1.1", so the second word is the path. It
        // is the key into the routes as it stands, with a query string if there is one.
        const QList<QByteArray> words = request.split(' ');
        const QString path = words.size() > 1 ? QString::fromLatin1(words[1]) : QString();
        ++requests;
        const auto it = _routes.find(path);
        if (it == _routes.end()) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        } else if (it->second.cutShort) {
            // With no length announced, the closing connection looks like a normal end of the
            // body. The client gets half a file in a reply that seems complete, and only the
            // updater's own checks can tell.
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            socket->write(it->second.body.left(it->second.body.size() / 2));
        } else {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(it->second.body.size())
                          + "\r\nConnection: close\r\n\r\n");
            socket->write(it->second.body);
        }
        // Qt closes the connection only after the bytes already written have been sent, so a large
        // body is not lost here.
        socket->disconnectFromHost();
    }

    QTcpServer _server;
    std::map<QString, Route> _routes;
};

/// A signing key for the tests' updates.
struct SigningKey
{
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];

    // The pair is random and new for each object, so a second SigningKey is certain to be a wrong
    // signer. libsodium has to be initialised first, which main does before running the tests.
    SigningKey() { crypto_sign_keypair(publicKey, secretKey); }

    static QString base64(const unsigned char* bytes, std::size_t size)
    {
        // The length macro counts the closing NUL: 32 key bytes give 44 characters and a buffer of
        // 45. Reading back through c_str() drops that NUL, which would otherwise end up in the
        // feed.
        std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
        return QString::fromLatin1(text.c_str());
    }

    QString publicBase64() const { return base64(publicKey, sizeof publicKey); }

    // The signature is detached: 64 bytes, 88 characters in base64, kept apart from the package,
    // which is served unchanged. It covers the exact bytes, so a single added "!" calls for
    // another signature.
    QString sign(const QByteArray& bytes) const
    {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature,
                             nullptr,
                             reinterpret_cast<const unsigned char*>(bytes.constData()),
                             static_cast<unsigned long long>(bytes.size()),
                             secretKey);
        return base64(signature, sizeof signature);
    }
};

/// One feed item: version, display version, enclosure address, length and signature.
QByteArray item(const QString& version,
                const QString& url,
                qint64 length,
                const QString& signature,
                const QString& minimumSystem = {})
{
    // One arg() call fills every %1, so the version also serves as title, display version and
    // release note.
    QString text = QStringLiteral("<item><title>Version %1</title><sparkle:version>%1</sparkle:version>"
                                  "<sparkle:shortVersionString>%1</sparkle:shortVersionString>"
                                  "<description><![CDATA[<p>Changes in %1</p>]]></description>")
                       .arg(version);
    if (!minimumSystem.isEmpty()) {
        text += QStringLiteral("<sparkle:minimumSystemVersion>%1</sparkle:minimumSystemVersion>").arg(minimumSystem);
    }
    // The values go into the XML unescaped, so the address and the signature must hold no quotes
    // or ampersands. The length is whatever the caller claims; tests that never download simply
    // pass 1.
    text += QStringLiteral("<enclosure url=\"%1\" length=\"%2\" type=\"application/octet-stream\" "
                           "sparkle:edSignature=\"%3\"/></item>")
                .arg(url)
                .arg(length)
                .arg(signature);
    return text.toUtf8();
}

// Declares the sparkle prefix that the items use; without it their elements would have no
// namespace to belong to. Empty items give a valid feed that offers nothing.
QByteArray feed(const QByteArray& items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"2.0\" "
           "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><title>Stepwright</title>"
           + items + "</channel></rss>";
}

// Turns each callback into one line of text, so a test can compare what was reported and in which
// order, such as "loaded 1" followed by "none".
class RecordingDelegate : public UpdaterDelegate
{
public:
    void feedLoaded(int count) override { events << QStringLiteral("loaded %1").arg(count); }

    void updateFound(const QString& display, const QString& build) override
    {
        events << QStringLiteral("found %1 %2").arg(display, build);
    }

    void noUpdateFound(const QString&) override { events << QStringLiteral("none"); }

    void aborted(const QString& error) override { events << QStringLiteral("aborted ") + error; }

    QStringList events;
};

// Answers the offer at once with a choice set beforehand, so no window opens and no one has to
// press a button. The updater keeps a reference to it, so it must be declared before the updater
// in a test.
class RecordingUi : public UpdateUi
{
public:
    Choice offer(const AppcastItem& item, const QString&) override
    {
        offered << QString::fromStdString(item.version);
        return choice;
    }

    void upToDate(const QString&) override { ++upToDateShown; }

    void failed(const QString& message) override { failures << message; }

    void downloadProgress(qint64, qint64) override { ++progress; }

    void downloadFinished() override {}

    // The default leads to no installation; a test that wants one has to ask for it before the
    // check starts.
    Choice choice = Choice::later;
    QStringList offered;
    int upToDateShown = 0;
    QStringList failures;
    int progress = 0;
};

// GoogleTest builds a new fixture for each test, so the records start empty and the key is a new
// one. Within a test they add up: a loop over cases needs a RecordingUi of its own or has to clear
// the shared lists.
class FeedUpdaterTest : public ::testing::Test
{
protected:
    FeedUpdaterSettings settings(const QString& current = QStringLiteral("1.2.0")) const
    {
        FeedUpdaterSettings s;
        s.feedUrl = QUrl(server.url(QStringLiteral("/appcast.xml")));
        s.publicKey = key.publicBase64();
        s.currentVersion = current;
        // The value an item's minimum system version is measured against: an item that asks for 99
        // is left out.
        s.systemVersion = QStringLiteral("12.0");
        s.downloadFolder = downloads.path();
        s.timeoutMs = 5000;
        return s;
    }

    // Only notes the path and reports success; nothing is really installed. The function holds a
    // pointer to the fixture, so no updater may use it after the test has ended.
    FeedUpdater::Installer installer()
    {
        return [this](const QString& path) {
            installed << path;
            return true;
        };
    }

    FeedServer server;
    SigningKey key;
    QTemporaryDir downloads;
    RecordingDelegate delegate;
    RecordingUi ui;
    QStringList installed;
};

TEST_F(FeedUpdaterTest, OffersOnlyANewerVersionThatRunsHere)
{
    struct Case
    {
        const char* name;
        QByteArray items;
        QStringList offered;
    };

    // Nothing is served under this address, as no case here goes as far as a download.
    const QString dl = server.url(QStringLiteral("/x.deb"));
    // In the last case 1.10.0 is the highest number but needs system 99, so it drops out, and
    // 1.9.0 wins over 1.2.5 although it comes later in the feed. The pre-release case expects
    // 1.2.0b1 to rank below 1.2.0, not above it as a longer text would.
    const Case cases[] = {
        {"newer", item(QStringLiteral("1.3.0"), dl, 1, QStringLiteral("s")), {QStringLiteral("1.3.0")}},
        {"equal", item(QStringLiteral("1.2.0"), dl, 1, QStringLiteral("s")), {}},
        {"older", item(QStringLiteral("1.1.9"), dl, 1, QStringLiteral("s")), {}},
        {"a pre-release of this version", item(QStringLiteral("1.2.0b1"), dl, 1, QStringLiteral("s")), {}},
        {"the newest of several that runs on this system",
         item(QStringLiteral("1.2.5"), dl, 1, QStringLiteral("s"))
             + item(QStringLiteral("1.10.0"), dl, 1, QStringLiteral("s"), QStringLiteral("99"))
             + item(QStringLiteral("1.9.0"), dl, 1, QStringLiteral("s")),
         {QStringLiteral("1.9.0")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.serve(QStringLiteral("/appcast.xml"), feed(c.items));
        RecordingUi seen;
        FeedUpdater updater(settings(), delegate, seen, installer());
        runToEnd(updater.check(true));
        EXPECT_EQ(seen.offered, c.offered);
        // A check the person asked for must end with something on screen: an offer, or the word
        // that all is up to date, but not both.
        EXPECT_EQ(seen.upToDateShown, c.offered.isEmpty() ? 1 : 0);
        EXPECT_TRUE(seen.failures.isEmpty()) << seen.failures.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(updater.canCheckForUpdates());
    }
    EXPECT_TRUE(installed.isEmpty()); // "later" every time
}

TEST_F(FeedUpdaterTest, AFeedThatIsNotAnAppcastAbortsTheCheck)
{
    const std::pair<const char*, QByteArray> feeds[] = {
        {"not xml", "<rss><channel><item>"},
        {"not rss", "<html><body>Moved</body></html>"},
    };
    for (const auto& [name, body] : feeds) {
        SCOPED_TRACE(name);
        server.serve(QStringLiteral("/appcast.xml"), body);
        delegate.events.clear();
        RecordingUi seen;
        FeedUpdater updater(settings(), delegate, seen, installer());
        runToEnd(updater.check(true));
        // Exactly one event: a body that cannot be read as an appcast must not be reported as
        // loaded first.
        ASSERT_EQ(delegate.events.size(), 1);
        EXPECT_TRUE(delegate.events.front().startsWith(QStringLiteral("aborted ")))
            << delegate.events.front().toStdString();
        EXPECT_EQ(seen.failures.size(), 1);
        EXPECT_TRUE(seen.offered.isEmpty());
    }
    // A feed that is not there at all.
    FeedUpdaterSettings missing = settings();
    // The server has no route for this path and answers 404, which must abort the check just as a
    // broken body does.
    missing.feedUrl = QUrl(server.url(QStringLiteral("/nothing.xml")));
    FeedUpdater updater(missing, delegate, ui, installer());
    runToEnd(updater.check(false));
    EXPECT_TRUE(delegate.events.back().startsWith(QStringLiteral("aborted "))); // a background check shows nothing
    EXPECT_TRUE(ui.failures.isEmpty());
}

TEST_F(FeedUpdaterTest, InstallsOnlyWhatIsSignedAndWhole)
{
    // 25 bytes repeated 4000 times make 100,000 bytes, of which the cut-short case sends 50,000.
    const QByteArray payload = QByteArray("Stepwright 1.3.0 package ").repeated(4000);
    const QString good = key.sign(payload);
    const SigningKey other;

    struct Case
    {
        const char* name;
        QString signature;
        bool cutShort;
        QString publicKey; // empty: the test's key
        bool installs;
    };

    // Each failing case spoils one thing and keeps the rest good, so a failure points to the check
    // that let it through. The cut-short case carries a valid signature and the true length of the
    // whole package.
    const Case cases[] = {
        {"signed by our key", good, false, {}, true},
        {"signed by another key", other.sign(payload), false, {}, false},
        {"a signature of other bytes", key.sign(payload + "!"), false, {}, false},
        {"a signature that is not base64", QStringLiteral("not-a-signature"), false, {}, false},
        {"no signature", QString(), false, {}, false},
        {"a download cut short", good, true, {}, false},
        {"a build without a key", good, false, QStringLiteral("-"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list belongs to the fixture, so the path from the first, successful case would
        // otherwise count against the later ones.
        installed.clear();
        server.serve(QStringLiteral("/stepwright_1.3.0_amd64.deb"), payload, c.cutShort);
        server.serve(QStringLiteral("/appcast.xml"),
                     feed(item(QStringLiteral("1.3.0"),
                               server.url(QStringLiteral("/stepwright_1.3.0_amd64.deb")),
                               payload.size(),
                               c.signature)));
        FeedUpdaterSettings s = settings();
        // An empty field already means the test's own key, so "-" marks the case in which the
        // updater gets no key at all.
        if (c.publicKey == QLatin1String("-")) {
            s.publicKey.clear();
        }
        RecordingUi seen;
        seen.choice = UpdateUi::Choice::install;
        FeedUpdater updater(s, delegate, seen, installer());
        runToEnd(updater.check(true));
        // The offer is made even where the signature is bad or absent: the refusal comes after the
        // person has chosen to install.
        ASSERT_EQ(seen.offered, QStringList{QStringLiteral("1.3.0")});
        if (c.installs) {
            EXPECT_TRUE(seen.failures.isEmpty()) << seen.failures.join(QLatin1Char('\n')).toStdString();
            ASSERT_EQ(installed.size(), 1);
            // Reading the file back shows that the installer got the complete package, under the
            // name it has in the address.
            QFile file(installed.front());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), payload);
            EXPECT_EQ(QFileInfo(installed.front()).fileName(), QStringLiteral("stepwright_1.3.0_amd64.deb"));
            EXPECT_GT(seen.progress, 0);
        } else {
            EXPECT_TRUE(installed.isEmpty());
            EXPECT_EQ(seen.failures.size(), 1);
            EXPECT_TRUE(delegate.events.back().startsWith(QStringLiteral("aborted ")));
        }
    }
}

TEST_F(FeedUpdaterTest, SkippingAVersionQuietensBackgroundChecksOnly)
{
    server.serve(QStringLiteral("/appcast.xml"),
                 feed(item(QStringLiteral("1.4.0"), server.url(QStringLiteral("/x")), 1, QStringLiteral("s"))));
    RecordingUi seen;
    seen.choice = UpdateUi::Choice::skip;
    FeedUpdater updater(settings(), delegate, seen, installer());
    runToEnd(updater.check(true));
    EXPECT_EQ(FeedUpdater::skippedVersion(), QStringLiteral("1.4.0"));
    delegate.events.clear();
    runToEnd(updater.check(false));
    // The feed is still loaded and read; the skipped version then counts as no update, so the
    // delegate hears "none" and no offer is made.
    EXPECT_EQ(delegate.events, (QStringList{QStringLiteral("loaded 1"), QStringLiteral("none")}));
    runToEnd(updater.check(true)); // asked for, it is offered again
    EXPECT_EQ(seen.offered.size(), 2);
    // The skipped version is kept outside the updater object and would reach later tests. The last
    // check answered "skip" as well, so clearing it any earlier would not last.
    FeedUpdater::setSkippedVersion({});
}

// Runs the real command-line tool in place of the hand-written items above, so the tool's output
// and the updater's reading of it are held to the same format and signature.
TEST_F(FeedUpdaterTest, AFeedMadeByTheAppcastToolOffersTheNewerReleaseAndInstallsIt)
{
    // The release key, two packages and their feed, as a release is made.
    QTemporaryDir release;
    const QString seed = release.filePath(QStringLiteral("release-key"));
    QProcess keygen;
    keygen.start(QStringLiteral(STEPWRIGHT_APPCAST_BINARY), {QStringLiteral("keygen"), seed});
    ASSERT_TRUE(keygen.waitForFinished(10000));
    ASSERT_EQ(keygen.exitCode(), 0) << keygen.readAllStandardError().toStdString();
    // The tool writes the secret seed to the file and prints the public key; trimming removes the
    // line end, which is not part of the key.
    const QString publicKey = QString::fromLatin1(keygen.readAllStandardOutput()).trimmed();
    EXPECT_EQ(QFile(seed).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions())
        << "the seed is its owner's alone";
    const std::pair<QString, QByteArray> packages[] = {
        {QStringLiteral("1.3.0"), QByteArray("Stepwright 1.3.0 ").repeated(3000)},
        {QStringLiteral("1.4.0"), QByteArray("Stepwright 1.4.0 ").repeated(3000)},
    };
    QStringList args{QStringLiteral("feed"),
                     QStringLiteral("--key"),
                     seed,
                     QStringLiteral("--base-url"),
                     server.url(QStringLiteral("/downloads/"))};
    for (const auto& [version, bytes] : packages) {
        const QString path = release.filePath(QStringLiteral("stepwright_%1_amd64.deb").arg(version));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The tool is another process and sees only what has reached the disk, so the buffered
        // bytes must be written out before it starts.
        file.close();
        args << version + QLatin1Char('=') + path;
        // The route has to match the base address plus the package's file name, since that is
        // where the feed will send the updater.
        server.serve(QStringLiteral("/downloads/stepwright_%1_amd64.deb").arg(version), bytes);
    }
    QProcess make;
    make.start(QStringLiteral(STEPWRIGHT_APPCAST_BINARY), args);
    ASSERT_TRUE(make.waitForFinished(10000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    server.serve(QStringLiteral("/appcast.xml"), make.readAllStandardOutput());

    FeedUpdaterSettings s = settings();
    s.publicKey = publicKey;
    RecordingUi seen;
    seen.choice = UpdateUi::Choice::install;
    FeedUpdater updater(s, delegate, seen, installer());
    runToEnd(updater.check(true));
    EXPECT_EQ(seen.offered, QStringList{QStringLiteral("1.4.0")});
    EXPECT_TRUE(seen.failures.isEmpty()) << seen.failures.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(installed.size(), 1);
    QFile file(installed.front());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), packages[1].second) << "the newer package, its signature checked";
}

TEST(UpdateUrls, HttpsAnywhereHttpOnlyOnThisMachine)
{
    // Plain http passes only for the loopback names, IPv6 included. The https address without a
    // host is refused, so the scheme alone is not enough.
    const std::pair<const char*, bool> urls[] = {
        {"https://updates.stepwright.app/appcast.xml", true},
        {"http://127.0.0.1:8080/a", true},
        {"http://localhost/a", true},
        {"http://[::1]/a", true},
        {"http://updates.stepwright.app/appcast.xml", false},
        {"ftp://example.com/a", false},
        {"file:///tmp/a.deb", false},
        {"https:///nohost", false},
    };
    for (const auto& [url, allowed] : urls) {
        EXPECT_EQ(isAllowedUpdateUrl(QUrl(QString::fromLatin1(url))), allowed) << url;
    }
}

// ---- the update channel ----

class UpdateChannel : public FeedUpdaterTest
{
protected:
    // The controller lives in static state and its updater refers to this fixture's user interface
    // and installer. It has to go before the fixture's members do, and the next test expects to
    // find no controller.
    void TearDown() override
    {
        SparklePlugin::shutdown();
        channels.removeHandler(SparklePlugin::kChannel);
    }

    // The delegate comes from the plugin, not from the fixture, so these tests judge by the user
    // interface and the plugin's state; the fixture's event list stays empty.
    void registerPlugin()
    {
        SparklePlugin::registerWith(channels, [this](UpdaterDelegate& d) -> std::unique_ptr<Updater> {
            return std::make_unique<FeedUpdater>(settings(), d, ui, installer());
        });
    }

    QVariant invoke(const QString& method) { return runToEnd(channels.invokeMethod(SparklePlugin::kChannel, method)); }

    // Needs a registered controller, as it calls through the pointer without a check. It turns
    // true once the running check is over, or after 5 seconds gives false.
    bool idle()
    {
        return test::waitUntil([] { return SparklePlugin::updaterController()->canCheckForUpdates(); }, 5000);
    }

    MethodChannels channels;
};

TEST_F(UpdateChannel, ABackgroundCheckThatFindsAnUpdateShowsTheOfferOnce)
{
    server.serve(QStringLiteral("/appcast.xml"),
                 feed(item(QStringLiteral("2.0.0"), server.url(QStringLiteral("/x")), 1, QStringLiteral("s"))));
    registerPlugin();
    EXPECT_EQ(invoke(QStringLiteral("checkInBackground")), QVariant());
    // Set as soon as the call is answered, before the check has an outcome; it is cleared once the
    // offer has been shown.
    EXPECT_TRUE(SparklePlugin::showUIOnUpdate());
    ASSERT_TRUE(test::waitUntil([&] { return ui.offered.size() == 1; }, 5000));
    ASSERT_TRUE(idle());
    EXPECT_FALSE(SparklePlugin::showUIOnUpdate());

    // The framework's own later check finds the update again: nothing is shown this time.
    SparklePlugin::updaterController()->checkInBackground();
    // The count runs from the start of the test and includes the fetches made for the first call,
    // so the wait is for a third one.
    ASSERT_TRUE(test::waitUntil([&] { return server.requests >= 3; }, 5000));
    ASSERT_TRUE(idle());
    // The condition is never true, so this simply lets 200 ms pass, time in which a late second
    // offer would show up.
    test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(ui.offered.size(), 1);
}

TEST_F(UpdateChannel, ABackgroundCheckWithoutAnUpdateShowsNothing)
{
    server.serve(QStringLiteral("/appcast.xml"),
                 feed(item(QStringLiteral("1.0.0"), server.url(QStringLiteral("/x")), 1, QStringLiteral("s"))));
    registerPlugin();
    invoke(QStringLiteral("checkInBackground"));
    // Makes sure a check really took place; without it, "nothing was shown" would also hold if no
    // request had been made.
    ASSERT_TRUE(test::waitUntil([&] { return server.requests >= 1; }, 5000));
    ASSERT_TRUE(idle());
    EXPECT_FALSE(SparklePlugin::showUIOnUpdate());
    EXPECT_EQ(ui.upToDateShown, 0);
    EXPECT_TRUE(ui.offered.isEmpty());
}

TEST_F(UpdateChannel, AnswersItsMethodsWithAndWithoutAController)
{
    ASSERT_EQ(SparklePlugin::updaterController(), nullptr);
    // A factory that returns no updater leaves the channel registered without a controller: known
    // methods still answer, with false or an empty value, while unknown names throw. Names are
    // matched by case, so "CheckForUpdates" is unknown.
    SparklePlugin::registerWith(channels, [](UpdaterDelegate&) { return std::unique_ptr<Updater>(); });
    EXPECT_EQ(invoke(QStringLiteral("canCheckForUpdates")), QVariant(false));
    EXPECT_EQ(invoke(QStringLiteral("checkForUpdates")), QVariant());
    EXPECT_EQ(invoke(QStringLiteral("checkInBackground")), QVariant());
    EXPECT_FALSE(SparklePlugin::showUIOnUpdate());
    EXPECT_THROW(invoke(QStringLiteral("installUpdate")), MissingPluginException);
    EXPECT_THROW(invoke(QStringLiteral("CheckForUpdates")), MissingPluginException);

    server.serve(QStringLiteral("/appcast.xml"), feed({}));
    // Registering again on the same channels puts a working updater in place of the empty one.
    registerPlugin();
    EXPECT_EQ(invoke(QStringLiteral("canCheckForUpdates")), QVariant(true));
    invoke(QStringLiteral("checkForUpdates"));
    EXPECT_EQ(invoke(QStringLiteral("canCheckForUpdates")), QVariant(false)); // busy
    ASSERT_TRUE(idle());
    EXPECT_EQ(ui.upToDateShown, 1);
}

} // namespace
} // namespace sw
