// The application's shell offscreen: window size rules, the theme, the sign-in gate and the login screen against
// a real local server, the embedded backend, and the screenshot program.
#include "../support/server_process.h"
#include "app/config/embedded_backend.h"
#include "app/config/supabase_config.h"
#include "app/providers/locale_notifier.h"
#include "app/providers/provider_container.h"
#include "app/services/auth_service.h"
#include "platform/method_channel.h"
#include "supabase/coroutine_run.h"
#include "supabase/secret_store.h"
#include "supabase/supabase_client.h"
#include "ui/dialogs/dialogs.h"
#include "ui/screens/interface_language.h"
#include "ui/screens/login_screen.h"
#include "ui/screens/main_window.h"
#include "ui/screens/root_widget.h"
#include "ui/screens/settings_screen.h"
#include "ui/screens/signup_screen.h"
#include "ui/screens/window_size.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/assets.h"
#include "ui/widgets/notices.h"
#include "wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <cmath>
#include <gtest/gtest.h>

namespace sw {
namespace {

/// Settings in a folder of their own for one test.
class IsolatedSettings
{
public:
    // The folder member is initialised before this body runs, so its path exists. Since setPath
    // affects QSettings objects made later, a test has to create this object before its first
    // window, notifier or QSettings.
    IsolatedSettings() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _dir.path()); }

private:
    QTemporaryDir _dir;
};

// Each case writes a size as the application would have stored it and reads it back through
// rememberedWindowSize(). An empty optional means that the stored values are refused as a pair and
// the window keeps its default.
TEST(WindowSize, RestoresOnlyASizeWithinTheBounds)
{
    IsolatedSettings isolated;

    struct Case
    {
        const char* name;
        QVariant width;
        QVariant height;
        std::optional<QSizeF> restored;
    };

    // The smallest accepted size is 600 x 400, both ends included: 599.9 wide or 399 high is
    // refused, 600 x 400 is taken. One missing or non-numeric value spoils the pair. NaN has its
    // own case because every ordered comparison with it is false, so a test of the form "width <
    // 600" would let it through.
    const Case cases[] = {
        {"599.9 x 900", 599.9, 900.0, std::nullopt},
        {"600 x 400", 600.0, 400.0, QSizeF(600, 400)},
        {"1000 x 399", 1000.0, 399.0, std::nullopt},
        {"1200.5 x 900.25", 1200.5, 900.25, QSizeF(1200.5, 900.25)},
        {"width only", 1000.0, QVariant(), std::nullopt},
        {"not a number", QStringLiteral("wide"), 900.0, std::nullopt},
        {"NaN", std::nan(""), 900.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings settings;
        // Clears what the previous case stored. Without it "width only" would find the height of
        // the case before and be restored.
        settings.clear();
        // An invalid QVariant stands for a value that was not stored, so the key is left out
        // instead of being written empty.
        if (c.width.isValid()) {
            settings.setValue(QStringLiteral("window_width"), c.width);
        }
        if (c.height.isValid()) {
            settings.setValue(QStringLiteral("window_height"), c.height);
        }
        EXPECT_EQ(rememberedWindowSize(settings), c.restored);
    }
    // The minimum is 800 x 820, with the height cut to what the screen offers: 738 is less than
    // 820, so it becomes 738, while on a screen 1400 high it stays 820.
    EXPECT_EQ(minimumWindowSize(QRect(0, 0, 1366, 738)), QSize(800, 738)); // a 1366 x 768 laptop with its panel
    EXPECT_EQ(minimumWindowSize(QRect(0, 0, 2560, 1400)), QSize(800, 820));
}

TEST(WindowSize, TheWindowRemembersItsSizeWhenAResizeEnds)
{
    IsolatedSettings isolated;
    {
        // The first window lives in a block of its own and is destroyed before the next one is
        // made, as between two runs of the application.
        MainWindow window;
        window.restoreSize();
        window.show();
        window.resize(1100, 900);
        // The size is stored some time after the resize, not during it, hence the wait. The width
        // is read straight afterwards without another wait, so it must be stored no later than the
        // height.
        ASSERT_TRUE(test::waitUntil([] { return QSettings().contains(QStringLiteral("window_height")); }, 3000));
        EXPECT_EQ(QSettings().value(QStringLiteral("window_width")).toDouble(), 1100.0);
    }
    MainWindow next;
    next.restoreSize();
    // The second window is compared without being shown, so restoreSize() has to apply the size
    // itself and at once.
    EXPECT_EQ(next.size(), QSize(1100, 900));
}

TEST(Theme, PaletteAndSwitchComeFromTheSeedsScheme)
{
    // Both schemes come from the same seed colour and serve as the expected values. The palette is
    // compared with their roles, not with fixed colours, so another seed does not break the test.
    const ColorScheme light(kSeedColor, false);
    const ColorScheme dark(kSeedColor, true);
    const QPalette p = paletteFor(light);
    EXPECT_EQ(p.color(QPalette::Window).rgba(), light.color(ColorRole::surface));
    EXPECT_EQ(p.color(QPalette::Highlight).rgba(), light.color(ColorRole::primary));
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Text).rgba(), light.color(ColorRole::onSurface));
    // Disabled text has to be less than half opaque, which sets it apart from active text on the
    // same surface.
    EXPECT_LT(p.color(QPalette::Disabled, QPalette::Text).alphaF(), 0.5);

    // The controller changes the palette and style sheet of the whole application, not of one
    // window. The test therefore has to end in the light theme, which the other tests expect.
    ThemeController theme(*qApp);
    EXPECT_FALSE(theme.isDark()); // the tests ask for light
    theme.setDark(true);
    // The change is blended over 200 ms, then the dark scheme holds.
    EXPECT_NE(QApplication::palette().color(QPalette::Window).rgba(), dark.color(ColorRole::surface));
    ASSERT_TRUE(test::waitUntil(
        [&] { return QApplication::palette().color(QPalette::Window).rgba() == dark.color(ColorRole::surface); },
        2000));
    // The style sheet has to follow the theme as well as the palette. name() gives the colour as
    // #rrggbb, the form in which it is searched for.
    EXPECT_TRUE(qApp->styleSheet().contains(QColor::fromRgba(dark.color(ColorRole::primary)).name()));
    // With the second argument false there is no blending, so the light surface colour is already
    // in place on the next line without a wait.
    theme.setDark(false, false);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), light.color(ColorRole::surface));
}

TEST(LoginMessages, FailuresBecomeTheScreensMessagesInBothLanguages)
{
    struct Case
    {
        const char* failure;
        bool network;
        const char* english;
        const char* spanish;
    };

    // The order of the checks shows in the second case: "Email not confirmed" with status 429
    // gives the message about too many attempts, so the rate limit is tested before the text. With
    // status 400 the same words lead to the message about verification.
    const Case cases[] = {
        {"Too many requests (status 429, code over_request_rate_limit)",
         false,
         "Too many attempts. Please wait a few minutes.",
         "Demasiados intentos. Espera unos minutos."},
        {"Email not confirmed (status 429)",
         false,
         "Too many attempts. Please wait a few minutes.",
         "Demasiados intentos. Espera unos minutos."},
        {"Email not confirmed (status 400, code email_not_confirmed)",
         false,
         "Email not verified. Check your inbox (or spam) for the verification link.",
         "Email no verificado. Revisa tu bandeja (o spam) para el enlace de verificación."},
        {"Invalid login credentials (status 400, code invalid_credentials)",
         false,
         "Sign in failed. Please check your credentials.",
         "Error al iniciar sesión. Revisa tus credenciales."},
        {"Connection refused",
         true,
         "Cannot reach the server. Check your connection.",
         "No se puede conectar con el servidor. Revisa tu conexión."},
    };
    IsolatedSettings isolated;
    LocaleNotifier locale;
    // Follows the notifier and makes the translations available, so it has to exist while the
    // messages are built. Without it the Spanish half of the table would come out in English.
    InterfaceLanguage language(locale);
    for (const char* code : {"en", "es"}) {
        locale.setLocale(code);
        // The comparison goes through string_view because == on two C strings would compare
        // addresses, not text.
        const bool spanish = std::string_view(code) == "es";
        for (const Case& c : cases) {
            // The failure texts are plain ASCII, but the expected messages contain accented
            // letters, so those are decoded as UTF-8.
            EXPECT_EQ(signInFailureMessage(QString::fromLatin1(c.failure), c.network),
                      QString::fromUtf8(spanish ? c.spanish : c.english))
                << code << ": " << c.failure;
        }
    }
    locale.setLocale("en");
}

// A real server, a client with its session store in a temporary folder, and the container built on
// them. The container gets no local backend service, so these tests run without the model card's
// provider. Members are built in the order written: the settings folder comes first, and the
// client needs the server's address and key.
class GateAgainstServer : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(server.error(), ""); }

    IsolatedSettings settings;
    test::ServerProcess server{{}, true};
    QTemporaryDir secrets;
    supabase::SupabaseClient client{server.url(),
                                    QString::fromUtf8(server.anonKey()),
                                    std::make_shared<supabase::FileSecretStore>(secrets.filePath(QStringLiteral("s")))};
    MethodChannels channels;
    ProviderContainer container{client, &channels};
};

// Follows the root's page through a full cycle. The session changes are made on the client first,
// without the screen, which shows that the root reacts to the session and not to its own buttons.
// After that the same sign-in is done through the form.
TEST_F(GateAgainstServer, SpinnerThenLoginThenSignedInAndBack)
{
    RootWidget root(container, channels);
    root.setUpdateCheckDelay(24 * 3600 * 1000);
    root.resize(1000, 860);
    root.show();
    // Until the stored session has been looked up, the root cannot know whether to show the login
    // or the workspace, so it starts on the loading page.
    EXPECT_EQ(root.page(), RootWidget::Page::loading);
    runToEnd(client.restoreSession());
    ASSERT_TRUE(test::waitUntil([&] { return root.page() == RootWidget::Page::login; }));

    runToEnd(client.signUp("gate@example.org", "S3cret-pass", nlohmann::ordered_json::object()));
    ASSERT_TRUE(test::waitUntil([&] { return root.page() == RootWidget::Page::signedIn; }));
    runToEnd(client.signOut());
    ASSERT_TRUE(test::waitUntil([&] { return root.page() == RootWidget::Page::login; }));

    // Signing in through the screen: the field checks first, then the server's answer.
    LoginScreen* login = root.loginScreen();
    // Both fields are empty here. The problems are read straight after the click, so the check has
    // to be done within it and without asking the server.
    login->findChild<QPushButton*>(QStringLiteral("signInButton"))->click();
    EXPECT_TRUE(login->findChild<QLabel*>(QStringLiteral("emailProblem"))->isVisible());
    EXPECT_EQ(login->findChild<QLabel*>(QStringLiteral("emailProblem"))->text(),
              QStringLiteral("Please enter your email"));
    EXPECT_EQ(login->findChild<QLabel*>(QStringLiteral("passwordProblem"))->text(),
              QStringLiteral("Please enter your password"));
    EXPECT_FALSE(login->isLoading()) << "no request with problems in the fields";

    // The address is typed with spaces around it and is not touched again. The last sign-in below
    // succeeds with it, so the spaces are trimmed when the request is made while the field keeps
    // what was typed.
    login->findChild<QLineEdit*>(QStringLiteral("emailField"))->setText(QStringLiteral("  gate@example.org "));
    login->findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(QStringLiteral("wrong-pass"));
    login->findChild<QPushButton*>(QStringLiteral("signInButton"))->click();
    // The click itself has to set the loading state and disable the button. This keeps a second
    // click from sending the request twice, and gives the wait below a state to leave.
    EXPECT_TRUE(login->isLoading());
    EXPECT_FALSE(login->findChild<QPushButton*>(QStringLiteral("signInButton"))->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return !login->isLoading(); }));
    EXPECT_EQ(login->findChild<QLabel*>(QStringLiteral("errorBox"))->text(),
              QStringLiteral("Sign in failed. Please check your credentials."));
    EXPECT_EQ(login->findChild<QLineEdit*>(QStringLiteral("emailField"))->text(), QStringLiteral("  gate@example.org "))
        << "the typed values stay";

    login->findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(QStringLiteral("S3cret-pass"));
    login->findChild<QLineEdit*>(QStringLiteral("passwordField"))->setFocus();
    // Emits the field's signal by name through the meta-object, without a key event. What is
    // tested is that the screen has connected it to the same sign-in as the button.
    QMetaObject::invokeMethod(login->findChild<QLineEdit*>(QStringLiteral("passwordField")),
                              "returnPressed"); // Enter submits
    ASSERT_TRUE(test::waitUntil([&] { return root.page() == RootWidget::Page::signedIn; }));
}

// The account is created first so that the server has someone to write to. Only a completed
// request sets isSent(), while the malformed address is answered within the click.
TEST_F(GateAgainstServer, TheResetDialogTrimsAndSendsTheMail)
{
    runToEnd(client.signUp("reset@example.org", "S3cret-pass", nlohmann::ordered_json::object()));
    runToEnd(client.signOut());
    // The address handed over has a dot in place of the at sign, so the form refuses it. The
    // second address is valid once the spaces at both ends are gone.
    PasswordResetDialog dialog(container.authServiceProvider(), QStringLiteral(" reset.example.org "));
    dialog.findChild<QPushButton*>(QStringLiteral("sendButton"))->click();
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("errorLabel"))->text(),
              QStringLiteral("Please enter a valid email"));
    dialog.findChild<QLineEdit*>(QStringLiteral("emailField"))->setText(QStringLiteral("  reset@example.org  "));
    dialog.findChild<QPushButton*>(QStringLiteral("sendButton"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return dialog.isSent(); }));
    // The local server writes its mails as files below its data folder, so the folder's listing is
    // enough to see that one was sent.
    const QStringList mails = QDir(server.dataDir() + QStringLiteral("/mail")).entryList(QDir::Files);
    EXPECT_FALSE(mails.isEmpty()) << "the local mailbox holds the reset mail";
}

TEST(EmbeddedBackend, StartsTheLocalBackendWhenNothingAnswersAndStopsIt)
{
    // The server is started on a fixed port, so a process already there would be mistaken for it.
    // The second condition skips builds whose configured address is another one, where this test
    // has nothing to start.
    if (isListening(QStringLiteral("127.0.0.1"), 54321)) {
        GTEST_SKIP() << "something already listens on the local default port";
    }
    if (SupabaseConfig::url() != SupabaseConfig::defaultUrl()) {
        GTEST_SKIP() << "this build's default backend is not the local one";
    }
    QTemporaryDir home;
    // The variable has to be set before ensure() chooses the data folder. Otherwise the test would
    // work in the real data folder of whoever runs it.
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    SupabaseConfig::reset();
    {
        EmbeddedBackend backend;
        ASSERT_TRUE(backend.ensure(QStringLiteral(STEPWRIGHT_SERVER_BINARY))) << backend.error().toStdString();
        // ensure() returning true says that a backend can be used; started() adds that this object
        // launched it and is therefore the one to stop it.
        EXPECT_TRUE(backend.started());
        EXPECT_TRUE(isListening(QStringLiteral("127.0.0.1"), 54321));
        EXPECT_FALSE(SupabaseConfig::anonKey().isEmpty()) << "the key comes from the data folder";

        // The login screen's way in works against it.
        supabase::SupabaseClient client(SupabaseConfig::url(), SupabaseConfig::anonKey(), nullptr);
        runToEnd(client.signUp("embedded@example.org", "S3cret-pass", nlohmann::ordered_json::object()));
        EXPECT_TRUE(client.currentSession().has_value());
    }
    // The backend went out of scope with the block above, and its destructor has to wait until the
    // server has ended. The port is probed at once, without a grace period.
    EXPECT_FALSE(isListening(QStringLiteral("127.0.0.1"), 54321)) << "quitting leaves no backend behind";
    SupabaseConfig::reset();
    qunsetenv("XDG_DATA_HOME");
}

// The case in which the default port answers but belongs to a server with other data. The backend
// must not adopt it: it starts its own on another port, and SupabaseConfig has to point there.
TEST(EmbeddedBackend, AnotherFoldersServerOnTheDefaultPortIsLeftAlone)
{
    if (isListening(QStringLiteral("127.0.0.1"), 54321)) {
        GTEST_SKIP() << "something already listens on the local default port";
    }
    if (SupabaseConfig::url() != SupabaseConfig::defaultUrl()) {
        GTEST_SKIP() << "this build's default backend is not the local one";
    }
    // Another data folder's server holds the default port (another user's, or one started by hand elsewhere).
    QTemporaryDir elsewhere;
    // Declared after its data folder and so destroyed before it. The server is started directly,
    // not through EmbeddedBackend, so nothing in the tested code knows about it.
    QProcess foreign;
    foreign.start(QStringLiteral(STEPWRIGHT_SERVER_BINARY),
                  {QStringLiteral("--port"),
                   QStringLiteral("54321"),
                   QStringLiteral("--quiet"),
                   QStringLiteral("--data-dir"),
                   elsewhere.path()});
    // The port must be taken before ensure() looks at it. Without this wait the embedded backend
    // could win the port and the test would check the ordinary start.
    ASSERT_TRUE(test::waitUntil([] { return isListening(QStringLiteral("127.0.0.1"), 54321, 100); }, 10000));
    QTemporaryDir home;
    // A different folder from the foreign server's, which gives the two servers different keys.
    // The checks with acceptsKey() below depend on this.
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    SupabaseConfig::reset();
    {
        EmbeddedBackend backend;
        ASSERT_TRUE(backend.ensure(QStringLiteral(STEPWRIGHT_SERVER_BINARY))) << backend.error().toStdString();
        EXPECT_TRUE(backend.started()) << "ours runs beside it";
        // The port is chosen at run time, so it is read back from the configured address.
        const QUrl ours(SupabaseConfig::url());
        EXPECT_NE(ours.port(), 54321);
        // Checked both ways: our server takes the key and the foreign one refuses it. Together
        // they show that the key in the configuration belongs to the server that the address
        // names.
        EXPECT_TRUE(acceptsKey(ours.host(), static_cast<quint16>(ours.port()), SupabaseConfig::anonKey()));
        EXPECT_FALSE(acceptsKey(QStringLiteral("127.0.0.1"), 54321, SupabaseConfig::anonKey()))
            << "the other server does not take this folder's key";
        supabase::SupabaseClient client(SupabaseConfig::url(), SupabaseConfig::anonKey(), nullptr);
        runToEnd(client.signUp("beside@example.org", "S3cret-pass", nlohmann::ordered_json::object()));
        EXPECT_TRUE(client.currentSession().has_value());
    }
    // Asks the process to end and gives it up to five seconds. The other tests that need the
    // default port skip themselves when it is still in use.
    foreign.terminate();
    foreign.waitForFinished(5000);
    SupabaseConfig::reset();
    qunsetenv("XDG_DATA_HOME");
}

// Runs the screenshot program as a separate process and checks that each expected picture can be
// read. The images go to the build's configured folder, where they remain after the test.
TEST(Screenshots, TheProgramWritesTheScreens)
{
    QTemporaryDir folder;
    QProcess program;
    // Starts from the current environment and replaces just the platform plugin, so the program
    // finds its libraries as usual but needs no display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(STEPWRIGHT_SCREENSHOTS_BINARY), {QStringLiteral(STEPWRIGHT_SCREENSHOT_DIR)});
    // Up to 240,000 ms, four minutes, because the program draws the whole set in one run.
    ASSERT_TRUE(program.waitForFinished(240000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    const QDir written(QStringLiteral(STEPWRIGHT_SCREENSHOT_DIR));
    // 30 screens in 2 languages and 2 themes give 120 pictures. A screen added to the program is
    // not checked until its name is added here.
    for (const char* screen : {"login",           "reset",
                               "signup",          "login_restarting",
                               "settings_model",  "buy_credits",
                               "change_password", "delete_account",
                               "update_error",    "update_offer",
                               "reset_local",     "generate_empty",
                               "generate_result", "generate_result_small",
                               "generate_error",  "feedback_open",
                               "improve",         "explain_streaming",
                               "project_import",  "project_delete",
                               "file_open",       "history",
                               "history_detail",  "login_small",
                               "signup_small",    "generate_empty_small",
                               "improve_small",   "explain_done_small",
                               "history_small",   "settings_model_small"}) {
        for (const char* variant : {"en_light", "en_dark", "es_light", "es_dark"}) {
            // For "login" and "en_light" the name is login_en_light.png. The two-argument form of
            // arg() fills both places in one pass.
            const QString name = QStringLiteral("%1_%2.png").arg(QLatin1String(screen), QLatin1String(variant));
            // QImage is null when the file is missing as well as when it cannot be decoded, so one
            // check covers both.
            EXPECT_FALSE(QImage(written.filePath(name)).isNull()) << name.toStdString();
        }
    }
}

} // namespace
} // namespace sw

namespace sw {
namespace {

// No server is needed, because the texts change without a request. The screen is built in English,
// stays open through both switches and has to follow each one.
TEST(InterfaceLanguageTest, SwitchingRetranslatesTheOpenScreen)
{
    IsolatedSettings isolated;
    QTemporaryDir secrets;
    supabase::SupabaseClient client(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("k"), nullptr);
    MethodChannels channels;
    ProviderContainer container(client, &channels);
    LocaleNotifier& locale = container.localeProvider();
    locale.setLocale("en");
    // Created before the screen and kept alive throughout, since it turns a change of the locale
    // into a change of the installed translations.
    InterfaceLanguage language(locale);
    LoginScreen screen(container.authServiceProvider());
    screen.show();
    EXPECT_EQ(screen.findChild<QPushButton*>(QStringLiteral("signInButton"))->text(), QStringLiteral("Sign In"));

    locale.setLocale("es");
    EXPECT_EQ(language.current(), QStringLiteral("es"));
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/i18n/stepwright_es.qm")));
    // Qt posts the language change to the top-level windows, so the open screen gets its new texts
    // when the event loop runs, not within setLocale(). current() and the translation lookup
    // already answer for the new language.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return screen.findChild<QPushButton*>(QStringLiteral("signInButton"))->text()
                   == QStringLiteral("Iniciar sesión");
        },
        2000))
        << screen.findChild<QPushButton*>(QStringLiteral("signInButton"))->text().toStdString();
    // This message is produced after the switch, so it tests texts made on demand, in addition to
    // those the screen replaces when the language changes.
    screen.findChild<QPushButton*>(QStringLiteral("signInButton"))->click();
    EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("emailProblem"))->text(),
              QStringLiteral("Introduce tu correo electrónico"));
    // Qt's own texts come in Spanish too.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));

    // Translations apply to the whole application, so English is put back for the tests that
    // follow. The wait also shows that switching back works on the same screen.
    locale.setLocale("en");
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return screen.findChild<QPushButton*>(QStringLiteral("signInButton"))->text() == QStringLiteral("Sign In");
        },
        2000));
}

} // namespace
} // namespace sw

namespace sw {
namespace {

TEST(SignupChecks, TheFormRefusesWhatTheServerWouldNotTake)
{
    // The address is not one where a server is expected, and none is needed: the cases have to be
    // refused by the form before a request is made.
    supabase::SupabaseClient client(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("k"), nullptr);
    AuthService auth(client);

    // An empty string in the last four fields means that the label in question must not be
    // visible.
    struct Case
    {
        const char* name;
        bool terms;
        QString email;
        QString password;
        QString confirm;
        QString error;
        QString emailProblem;
        QString passwordProblem;
        QString confirmProblem;
    };

    const QString consent =
        QStringLiteral("You must confirm your age and agree to the Terms of Service and Privacy Policy");
    // Consent is checked first and alone: with the box unchecked the empty fields bring no further
    // messages. In the other cases the field checks run together, so two problems can show at
    // once. Five characters fail the minimum of six, and "Secret1" against "secret1" fails because
    // the comparison respects case.
    const Case cases[] = {
        {"the box unchecked, fields empty: only the consent", false, {}, {}, {}, consent, {}, {}, {}},
        {"empty fields",
         true,
         {},
         {},
         {},
         {},
         QStringLiteral("Please enter your email"),
         QStringLiteral("Please enter a password"),
         {}},
        {"no at sign, five characters",
         true,
         QStringLiteral("ana.example.org"),
         QStringLiteral("12345"),
         QStringLiteral("12345"),
         {},
         QStringLiteral("Please enter a valid email"),
         QStringLiteral("Password must be at least 6 characters"),
         {}},
        {"a confirmation differing in case",
         true,
         QStringLiteral("ana@example.org"),
         QStringLiteral("Secret1"),
         QStringLiteral("secret1"),
         {},
         {},
         {},
         QStringLiteral("Passwords do not match")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new screen for each case, so a message from the case before cannot remain. The
        // language is passed as a function, which lets the screen ask for it when needed.
        SignupScreen screen(auth, [] { return QStringLiteral("en"); });
        screen.show();
        screen.findChild<QCheckBox*>(QStringLiteral("termsBox"))->setChecked(c.terms);
        screen.findChild<QLineEdit*>(QStringLiteral("emailField"))->setText(c.email);
        screen.findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(c.password);
        screen.findChild<QLineEdit*>(QStringLiteral("confirmField"))->setText(c.confirm);
        screen.findChild<QPushButton*>(QStringLiteral("createButton"))->click();
        // A hidden label may still hold text, so it counts as empty unless it is visible. This is
        // also why the screen has to be shown first: children of an unshown window are not
        // visible.
        EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("errorBox"))->isVisible()
                      ? screen.findChild<QLabel*>(QStringLiteral("errorBox"))->text()
                      : QString(),
                  c.error);
        EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("emailProblem"))->isVisible()
                      ? screen.findChild<QLabel*>(QStringLiteral("emailProblem"))->text()
                      : QString(),
                  c.emailProblem);
        EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("passwordProblem"))->isVisible()
                      ? screen.findChild<QLabel*>(QStringLiteral("passwordProblem"))->text()
                      : QString(),
                  c.passwordProblem);
        EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("confirmProblem"))->isVisible()
                      ? screen.findChild<QLabel*>(QStringLiteral("confirmProblem"))->text()
                      : QString(),
                  c.confirmProblem);
        EXPECT_FALSE(screen.isLoading()) << "no request";
    }

    // The acceptance time is UTC whatever the machine's zone.
    const QDateTime madrid(QDate(2026, 3, 1), QTime(10, 15, 0, 250), QTimeZone("Europe/Madrid"));
    // On 1 March Madrid is on winter time, UTC+1, so 10:15:00.250 becomes 09:15:00.250Z. The
    // milliseconds and the Z belong to the format.
    EXPECT_EQ(SignupScreen::acceptanceTime(madrid), QStringLiteral("2026-03-01T09:15:00.250Z"));

    // The consent's links lead to the chosen language's pages.
    SignupScreen spanish(auth, [] { return QStringLiteral("es"); });
    EXPECT_TRUE(
        spanish.findChild<QLabel*>(QStringLiteral("consentLabel"))->text().contains(QStringLiteral("/es/terms")));
    EXPECT_TRUE(
        spanish.findChild<QLabel*>(QStringLiteral("consentLabel"))->text().contains(QStringLiteral("/es/privacy")));
    // The two known placeholders become links with the given address and colour, and the ampersand
    // of the sentence is escaped for HTML. A placeholder it does not know, such as {{OTHER}},
    // stays as written. The inserted tags must not be escaped themselves, or the links would show
    // as text.
    EXPECT_EQ(consentHtml(QStringLiteral("a {{TERMS}} & {{PRIVACY}}{{OTHER}}"),
                          QStringLiteral("t"),
                          QStringLiteral("p"),
                          QStringLiteral("#000")),
              QStringLiteral("a <a href=\"t\" style=\"color:#000; text-decoration:underline;\">Terms of Service</a> "
                             "&amp; <a href=\"p\" style=\"color:#000; text-decoration:underline;\">Privacy "
                             "Policy</a>{{OTHER}}"));

    // The rate limit and the already registered address have messages of their own. A failure that
    // matches neither, such as status 500, gets the general one, so the server's wording does not
    // reach the person.
    const std::pair<const char*, const char*> failures[] = {
        {"Too many requests (status 429)", "Too many attempts. Please wait a few minutes."},
        {"User already registered (status 422, code user_already_exists)", "This email is already registered."},
        {"Internal error (status 500)", "Something went wrong. Please try again."},
    };
    for (const auto& [failure, message] : failures) {
        EXPECT_EQ(signUpFailureMessage(QString::fromLatin1(failure)), QString::fromLatin1(message)) << failure;
    }
}

// The whole way through the root: login, sign-up form, then the workspace. The server confirms
// without a mail here, because the fixture starts it with no variables set.
TEST_F(GateAgainstServer, SignUpFromTheLoginScreenThenBack)
{
    RootWidget root(container, channels);
    root.setUpdateCheckDelay(24 * 3600 * 1000);
    root.show();
    runToEnd(client.restoreSession());
    ASSERT_TRUE(test::waitUntil([&] { return root.page() == RootWidget::Page::login; }));
    root.openSignup();
    ASSERT_EQ(root.page(), RootWidget::Page::signup);
    SignupScreen* signup = root.signupScreen();
    // The spaces around the address have to be trimmed before it is checked and sent, as on the
    // login screen.
    signup->findChild<QLineEdit*>(QStringLiteral("emailField"))->setText(QStringLiteral(" new@example.org "));
    signup->findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(QStringLiteral("S3cret-pass"));
    signup->findChild<QLineEdit*>(QStringLiteral("confirmField"))->setText(QStringLiteral("S3cret-pass"));
    signup->findChild<QCheckBox*>(QStringLiteral("termsBox"))->setChecked(true);
    signup->findChild<QPushButton*>(QStringLiteral("createButton"))->click();
    // The local server confirms at once: straight into the workspace.
    ASSERT_TRUE(test::waitUntil([&] { return root.page() == RootWidget::Page::signedIn; }))
        << root.signupScreen()->findChild<QLabel*>(QStringLiteral("errorBox"))->text().toStdString();
    // The root has dropped the sign-up screen, so the pointer taken above must not be used from
    // here on.
    EXPECT_EQ(root.signupScreen(), nullptr);
    // The terms' acceptance went with the sign-up.
    const std::optional<supabase::Session> session = client.currentSession();
    // Guards the access below, since reading an empty optional is undefined.
    ASSERT_TRUE(session.has_value());
    EXPECT_TRUE(session->user["user_metadata"].contains("terms_accepted_at")) << session->user.dump();
}

} // namespace
} // namespace sw

namespace sw {
namespace {

TEST_F(GateAgainstServer, SettingsExportDeleteAndSignOut)
{
    // The account is signed in before the root exists, so the root finds a session and goes to the
    // workspace without a call to restoreSession().
    runToEnd(client.signUp("settings@example.org", "S3cret-pass", nlohmann::ordered_json::object()));
    RootWidget root(container, channels);
    root.setUpdateCheckDelay(24 * 3600 * 1000);
    root.resize(1000, 860);
    root.show();
    ASSERT_TRUE(test::waitUntil([&] { return root.page() == RootWidget::Page::signedIn; }));
    root.openSettings();
    SettingsScreen* settings = root.settingsScreen();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->findChild<QLabel*>(QStringLiteral("emailValue"))->text(),
              QStringLiteral("settings@example.org"));
    // The balance is fetched after the screen opens, so the text is waited for. The check covers
    // the ending and leaves the number open, as the server decides it.
    ASSERT_TRUE(test::waitUntil([&] {
        return settings->findChild<QLabel*>(QStringLiteral("creditsValue"))
            ->text()
            .endsWith(QStringLiteral(" credits"));
    }));
    QStringList opened;
    // Catches the addresses that the buttons would open. back() is the one from the latest click.
    settings->setUrlOpener([&](const QString& url) { opened << url; });
    settings->findChild<QPushButton*>(QStringLiteral("termsButton"))->click();
    EXPECT_TRUE(opened.back().endsWith(QStringLiteral("/en/terms"))) << opened.back().toStdString();
    settings->findChild<QPushButton*>(QStringLiteral("helpButton"))->click();
    EXPECT_TRUE(opened.back().startsWith(QStringLiteral("mailto:"))) << opened.back().toStdString();
    EXPECT_TRUE(opened.back().endsWith(QStringLiteral("?subject=Stepwright%20Support")));

    // Export: cancelled writes nothing; a folder that is not there fails whole; a file gets valid JSON.
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("export.json"));
    // Supplies the answer for the next dialog, which would otherwise block the test. The type
    // selects the kind of answer: an optional text for a file name, with the empty one meaning
    // cancelled, a bool for a question, or a function that also sees what the dialog proposes.
    dialogs::setNextAnswer(std::optional<QString>()); // cancelled
    settings->exportData();
    // The condition is never true, so this just lets the event loop run for 300 ms. It gives a
    // wrong notice time to appear before its absence is checked.
    test::waitUntil([] { return false; }, 300);
    EXPECT_FALSE(settings->findChild<Notices*>(QStringLiteral("notice"))->isVisible());
    // The function form also checks the proposed file name. The path it returns lies in a folder
    // that does not exist, so the write has to fail.
    dialogs::setNextAnswer([&](const QString& proposed) -> std::optional<QString> {
        EXPECT_EQ(proposed, QStringLiteral("stepwright-data-export.json"));
        return out.filePath(QStringLiteral("missing/folder/export.json"));
    });
    settings->exportData();
    ASSERT_TRUE(test::waitUntil([&] { return settings->findChild<Notices*>(QStringLiteral("notice"))->isVisible(); }));
    EXPECT_EQ(settings->findChild<Notices*>(QStringLiteral("notice"))->text(),
              QStringLiteral("Could not export data. Please try again."));
    // A failed export must leave nothing behind, not even a partial file in the folder that does
    // exist.
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    dialogs::setNextAnswer(std::optional<QString>(file));
    settings->exportData();
    // The notice of the failed export may still be on screen, so the wait is for the new text.
    // Waiting for visibility could end on the old message.
    ASSERT_TRUE(test::waitUntil([&] {
        return settings->findChild<Notices*>(QStringLiteral("notice"))->text()
               == QStringLiteral("Data exported successfully.");
    }));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // parse() throws on malformed input, which fails the test, so reaching the next line already
    // shows that the file holds valid JSON.
    const nlohmann::json data = nlohmann::json::parse(written.readAll().toStdString());
    EXPECT_EQ(data["profile"]["email"], "settings@example.org");

    // Deletion: dismissed deletes nothing; confirmed deletes and leaves for the sign-in screen.
    dialogs::setNextAnswer(false);
    settings->findChild<QAbstractButton*>(QStringLiteral("deleteButton"))->click();
    // Again a fixed pause, so that a deletion started in spite of the dismissed question would
    // have time to change the page.
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(root.page(), RootWidget::Page::settings);
    dialogs::setNextAnswer(true);
    settings->findChild<QAbstractButton*>(QStringLiteral("deleteButton"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return root.page() == RootWidget::Page::login; }));
    // The settings screen is gone once the account is deleted, so its pointer is not used below
    // and the notice is looked up on the login screen.
    EXPECT_EQ(root.settingsScreen(), nullptr);
    // What happened is said where the person now is, and the keyboard is where the next sign-in starts.
    auto* notice = root.loginScreen()->findChild<Notices*>(QStringLiteral("notice"));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->plainText(), QStringLiteral("Account deleted successfully."));
    // focusWidget() names the child that holds the focus within the screen, even when its window
    // is not the active one. hasFocus() would depend on window activation, which offscreen runs
    // need not give.
    EXPECT_EQ(root.loginScreen()->focusWidget(),
              root.loginScreen()->findChild<QLineEdit*>(QStringLiteral("emailField")));
    // runToEnd() passes on the exception of the coroutine, so a refused sign-in shows here as a
    // throw.
    EXPECT_THROW(runToEnd(client.signInWithPassword("settings@example.org", "S3cret-pass")), std::exception)
        << "the account is gone on the server";
}

// The switch is made with the buttons of the settings screen. The InterfaceLanguage object has to
// be alive for it, as it is what turns the chosen locale into new texts.
TEST_F(GateAgainstServer, SettingsSwitchLanguageAndSignOut)
{
    runToEnd(client.signUp("lang@example.org", "S3cret-pass", nlohmann::ordered_json::object()));
    InterfaceLanguage language(container.localeProvider());
    RootWidget root(container, channels);
    root.setUpdateCheckDelay(24 * 3600 * 1000);
    root.show();
    ASSERT_TRUE(test::waitUntil([&] { return root.page() == RootWidget::Page::signedIn; }));
    root.openSettings();
    SettingsScreen* settings = root.settingsScreen();
    settings->findChild<QPushButton*>(QStringLiteral("spanishButton"))->click();
    // The texts change through the event loop, so the test waits for one label and then reads the
    // others, which belong to the same change.
    ASSERT_TRUE(test::waitUntil([&] {
        return settings->findChild<QPushButton*>(QStringLiteral("exportButton"))->text()
               == QStringLiteral("Exportar Mis Datos");
    }));
    EXPECT_EQ(settings->findChild<QPushButton*>(QStringLiteral("updatesButton"))->text(),
              QStringLiteral("Check for Updates"))
        << "English in both";
    EXPECT_TRUE(settings->findChild<QPushButton*>(QStringLiteral("spanishButton"))->isChecked());
    // "/es/privacy" has 11 characters, so right(11) compares exactly the end of the address and
    // leaves the host open.
    EXPECT_EQ(settings->pageUrl(QStringLiteral("privacy")).right(11), QStringLiteral("/es/privacy"));
    // Goes back through the other button, which tests the opposite direction and leaves the
    // application in English.
    settings->findChild<QPushButton*>(QStringLiteral("englishButton"))->click();
    ASSERT_TRUE(test::waitUntil([&] {
        return settings->findChild<QPushButton*>(QStringLiteral("exportButton"))->text()
               == QStringLiteral("Export My Data");
    }));

    settings->findChild<QPushButton*>(QStringLiteral("signOutButton"))->click();
    // Signing out runs asynchronously. Once the login page is there, the client must hold no
    // session either.
    ASSERT_TRUE(test::waitUntil([&] { return root.page() == RootWidget::Page::login; }));
    EXPECT_FALSE(client.currentSession().has_value());
}

} // namespace
} // namespace sw

namespace sw {
namespace {

TEST(BundledAssets, TheTypefaceAndIconsComeWithTheApplication)
{
    // Loaded by the tests' main exactly as the application loads them.
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("Plus Jakarta Sans"));
    const QStringList styles = QFontDatabase::styles(QStringLiteral("Plus Jakarta Sans"));
    // The weights are separate styles of the family. If one were missing, Qt would quietly
    // substitute another, which no other check here would notice.
    for (const char* style : {"Regular", "Medium", "Bold", "ExtraBold"}) {
        EXPECT_TRUE(styles.contains(QLatin1String(style))) << style;
    }
    // Every letter of the Spanish interface has a glyph.
    const QFontMetrics metrics(QApplication::font());
    // A missing glyph would be drawn from a fallback font, so the text would still appear but in
    // another typeface. inFont() asks the font itself.
    for (const QChar c : QStringLiteral("áéíóúüñÁÉÍÓÚÜÑ¿¡€")) {
        EXPECT_TRUE(metrics.inFont(c)) << QString(c).toStdString();
    }
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/fonts/OFL.txt")));
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/icons/LICENSE-Apache-2.0.txt")));
    // Pure red is asked for because it is easy to recognise in the pixels: full red and no green.
    // Pixels at the smoothed edges keep the colour and differ in their alpha, so they count too.
    const QImage bolt = symbolIcon(QStringLiteral("bolt"), QColor(0xFF, 0, 0)).pixmap(20, 20).toImage();
    int red = 0;
    for (int y = 0; y < bolt.height(); ++y) {
        for (int x = 0; x < bolt.width(); ++x) {
            const QColor pixel = bolt.pixelColor(x, y);
            red += pixel.alpha() > 0 && pixel.red() == 255 && pixel.green() == 0 ? 1 : 0;
        }
    }
    EXPECT_GT(red, 20) << "the icon is drawn, in the colour asked for";

    // The application icon, rendered from its SVG at build time: every size, square and drawn (opaque centre,
    // transparent corner); the window's icon holds the sizes a window shows (up to 256).
    const QIcon app = applicationIcon();
    // The five sizes exist as separate pictures. The 1024 one must be bundled but not be part of
    // the window's icon, which the comparison with size <= 256 expresses: true for 16 to 256,
    // false for 1024.
    for (const int size : {16, 32, 48, 256, 1024}) {
        const QImage image(QStringLiteral(":/assets/branding/app_icon_%1.png").arg(size));
        ASSERT_EQ(image.size(), QSize(size, size)) << size;
        // The sample lies in the middle column, a quarter of the way down: for 16 that is (8, 4),
        // for 256 (128, 64). Together with the transparent corner it tells a drawn icon from an
        // empty or a fully filled picture.
        EXPECT_EQ(image.pixelColor(size / 2, size / 4).alpha(), 255) << size;
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << size;
        EXPECT_EQ(app.availableSizes().contains(QSize(size, size)), size <= 256) << size;
    }
}

} // namespace
} // namespace sw

namespace sw {
namespace {

// Runs the dialog twice with the same filling function, first with a wrong current password and
// then with the right one. The form's own checks refuse two attempts in each run before the third
// reaches the server.
TEST_F(GateAgainstServer, SettingsChangeThePassword)
{
    runToEnd(client.signUp("change@example.org", "S3cret-pass", nlohmann::ordered_json::object()));
    SettingsScreen settings(container, channels);
    settings.show();
    QStringList problems;
    QString currentPassword = QStringLiteral("Wrong-pass");
    // The variables are captured by reference, so the second run uses the password assigned in
    // between and the messages collect in the list outside. The explicit std::function type makes
    // clear which kind of answer setNextAnswer() receives.
    const std::function<void(QDialog&)> fillIn = [&](QDialog& dialog) {
        auto* current = dialog.findChild<QLineEdit*>(QStringLiteral("currentPassword"));
        auto* password = dialog.findChild<QLineEdit*>(QStringLiteral("newPassword"));
        auto* confirm = dialog.findChild<QLineEdit*>(QStringLiteral("confirmPassword"));
        QPushButton* save = nullptr;
        // The save button is recognised by its "role" property, not by an object name, so the
        // dialog's buttons are searched one by one.
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->property("role") == QStringLiteral("savePassword")) {
                save = button;
            }
        }
        // A fatal assertion returns from the function it stands in, here the lambda, and not from
        // the test. It protects the uses of the four pointers below.
        ASSERT_TRUE(current && password && confirm && save);
        const QLabel* problem = dialog.findChild<QLabel*>(QStringLiteral("passwordProblem"));
        password->setText(QStringLiteral("New-pass-1"));
        confirm->setText(QStringLiteral("New-pass-1"));
        save->click(); // refused: no current password
        problems << problem->text();
        current->setText(currentPassword);
        confirm->setText(QStringLiteral("new-pass-1")); // refused: differs in case
        save->click();
        problems << problem->text();
        confirm->setText(QStringLiteral("New-pass-1"));
        save->click();
    };
    dialogs::setNextAnswer(fillIn);
    // The dialog is filled in and closed within this call, so the collected messages can be
    // compared right after it. The server's answer comes later and is waited for through the
    // notice.
    settings.openChangePassword();
    EXPECT_EQ(
        problems,
        (QStringList{QStringLiteral("Please enter your current password"), QStringLiteral("Passwords do not match")}));
    ASSERT_TRUE(test::waitUntil([&] { return settings.findChild<Notices*>(QStringLiteral("notice"))->isVisible(); }));
    EXPECT_EQ(settings.findChild<Notices*>(QStringLiteral("notice"))->text(),
              QStringLiteral("The current password is not correct."));
    // After the refusal the old password must still work. A wrong current password may therefore
    // not change anything on the server.
    EXPECT_NO_THROW(runToEnd(client.signInWithPassword("change@example.org", "S3cret-pass"))) << "unchanged";

    // Hides the first notice, since the wait after the second run looks for a visible one and
    // would otherwise be met by the old message.
    settings.findChild<Notices*>(QStringLiteral("notice"))->hide();
    problems.clear();
    currentPassword = QStringLiteral("S3cret-pass");
    dialogs::setNextAnswer(fillIn);
    settings.openChangePassword();
    ASSERT_TRUE(test::waitUntil([&] { return settings.findChild<Notices*>(QStringLiteral("notice"))->isVisible(); }));
    EXPECT_EQ(settings.findChild<Notices*>(QStringLiteral("notice"))->text(), QStringLiteral("Password changed."));

    // A second client without a session store checks the result from outside, so it has to get its
    // session with the password alone. The new password must be accepted and the old one refused,
    // which rules out that both remain valid.
    supabase::SupabaseClient other(server.url(), QString::fromUtf8(server.anonKey()), nullptr);
    EXPECT_NO_THROW(runToEnd(other.signInWithPassword("change@example.org", "New-pass-1")));
    EXPECT_THROW(runToEnd(other.signInWithPassword("change@example.org", "S3cret-pass")), std::exception);
}

} // namespace
} // namespace sw
