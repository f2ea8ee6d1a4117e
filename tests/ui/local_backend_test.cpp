// The application on its local backend: the model card of the settings, the demo's banner, an honest sign-up and
// password reset, and the supervision of the backend it started.

#include "../server/fake_model_server.h"
#include "../support/server_process.h"
#include "app/config/embedded_backend.h"
#include "app/config/local_backend_status.h"
#include "app/config/supabase_config.h"
#include "app/models/generation_error.h"
#include "app/models/model_preset.h"
#include "app/providers/locale_notifier.h"
#include "app/providers/model_settings_notifier.h"
#include "app/providers/provider_container.h"
#include "app/services/local_backend_service.h"
#include "platform/method_channel.h"
#include "reading_order.h"
#include "supabase/coroutine_run.h"
#include "supabase/secret_store.h"
#include "supabase/supabase_client.h"
#include "ui/screens/generate_screen.h"
#include "ui/screens/interface_language.h"
#include "ui/screens/login_screen.h"
#include "ui/screens/model_section.h"
#include "ui/screens/root_widget.h"
#include "ui/screens/settings_screen.h"
#include "ui/screens/signup_screen.h"
#include "ui/widgets/notices.h"
#include "wait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>

#include <csignal>
#include <gtest/gtest.h>

namespace sw {
namespace {

// The key typed into the card. The same bytes are later looked for in the preferences, the
// server's log and the head of the request the model server received.
constexpr const char* kKey = "sk-local-0123456789abcdef";

/// The application signed out on a local server of its own, its settings in a folder of their own.
class OnLocalBackend : public ::testing::Test
{
protected:
    // The server starts in the initialiser list with the given environment, so a derived fixture
    // has to pass its variables here. By the time the constructor's body runs, the server and the
    // members after it already exist.
    explicit OnLocalBackend(test::ServerProcess::Environment environment = {})
        : server(std::move(environment), true)
    {
        // QSettings::setPath is process-wide and affects QSettings objects made after it, so it
        // comes before the steps below. A preference they write then lands in the temporary
        // folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        // The service gets the data folder of the running server, the same folder in which the
        // test below looks for model.json. The hosted test skips this call, and there
        // modelSettingsProvider() is null.
        container.setLocalBackend(
            std::make_unique<LocalBackendService>(QStringLiteral(STEPWRIGHT_SERVER_BINARY), server.dataDir()));
        container.localeProvider().setLocale("en");
    }

    // A fatal failure in SetUp keeps the test body from running, which an assertion in the
    // constructor could not do. A server that did not start is thus reported once, with its own
    // error text.
    void SetUp() override { ASSERT_EQ(server.error(), ""); }

    /// The root, shown, past the restored session.
    std::unique_ptr<RootWidget> shownRoot()
    {
        // The caller holds the root as a local of the test body, so it is destroyed before the
        // container and channels it was built on, which belong to the fixture.
        auto root = std::make_unique<RootWidget>(container, channels);
        // 24 * 3600 * 1000 = 86,400,000 milliseconds, one day, which is far beyond the length of a
        // test and still fits an int.
        root->setUpdateCheckDelay(24 * 3600 * 1000);
        root->resize(1000, 860);
        root->show();
        // The session is restored after the root is shown. The page may change a little after this
        // returns, so callers wait for the page they expect instead of reading it at once.
        runToEnd(client.restoreSession());
        return root;
    }

    /// Everything written under a folder, as one text (for a key that must not be there).
    static QByteArray everythingUnder(const QString& folder)
    {
        QByteArray all;
        // Hidden files and subfolders are included because QSettings picks the file's place below
        // the folder from the organisation and application names. A file that cannot be opened
        // adds nothing to the result.
        QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly)) {
                all += file.readAll();
            }
        }
        return all;
    }

    // The order of these members matters, since they are built from top to bottom and destroyed in
    // reverse. The client reads the server's address and key, and the container takes the client
    // and the channels, so each has to follow what it uses.
    QTemporaryDir settingsDir;
    test::ServerProcess server;
    QTemporaryDir secrets;
    supabase::SupabaseClient client{server.url(),
                                    QString::fromUtf8(server.anonKey()),
                                    std::make_shared<supabase::FileSecretStore>(secrets.filePath(QStringLiteral("s")))};
    MethodChannels channels;
    ProviderContainer container{client, &channels};
};

// The same fixture with one variable set in the server's environment. With it a sign-up ends
// without a session and waits for the mail, where the plain fixture signs in at once.
class OnLocalBackendWithConfirmation : public OnLocalBackend
{
protected:
    OnLocalBackendWithConfirmation()
        : OnLocalBackend({{QStringLiteral("STEPWRIGHT_CONFIRM_EMAIL"), QStringLiteral("1")}})
    {}
};

TEST(ModelPresets, SavedSettingsFindTheirService)
{
    // The saved settings name a provider and an address but no preset, so the preset is worked out
    // from the pair. A trailing slash makes no difference, and a local port tells the services
    // apart: 11434 gives ollama, 1234 gives lmstudio. An unlisted address under "openai" gives
    // "other", "anthropic" keeps its preset behind a proxy, and the unknown provider "watson"
    // falls back to "demo".
    const struct
    {
        const char* provider;
        const char* baseUrl;
        const char* preset;
    } cases[] = {
        {"demo", "", "demo"},
        {"openai", "https://api.openai.com/v1", "openai"},
        {"openai", "https://api.openai.com/v1/", "openai"},
        {"openai", "http://localhost:11434/v1", "ollama"},
        {"openai", "http://127.0.0.1:1234/v1", "lmstudio"},
        {"openai", "http://127.0.0.1:8080/v1", "llamacpp"},
        {"openai", "http://10.0.0.5:8000/v1", "other"},
        {"anthropic", "https://api.anthropic.com", "anthropic"},
        {"anthropic", "https://proxy.example.org", "anthropic"},
        {"watson", "https://x", "demo"},
    };

    for (const auto& c : cases) {
        // EXPECT_STREQ compares the characters. EXPECT_EQ on two C strings would compare their
        // addresses.
        EXPECT_STREQ(presetOf(QLatin1String(c.provider), QLatin1String(c.baseUrl)).key, c.preset) << c.baseUrl;
    }
    EXPECT_FALSE(modelPreset(QStringLiteral("ollama")).usesKey);
    EXPECT_TRUE(modelPreset(QStringLiteral("openai")).usesKey);
}

// One long walk in which each stage builds on the one before: banner, card, preset, model list,
// connection test, save, generation, removal of the key. Replies of the fake model server are
// queued before the action that asks for them, so a new request in the middle would take the reply
// meant for the next one.
TEST_F(OnLocalBackend, TheDemoBannerLeadsToTheModelCardWhichConnectsAService)
{
    test::FakeModelServer model;
    auto root = shownRoot();
    runToEnd(client.signUp("model@example.org", "S3cret-pass", nlohmann::ordered_json::object()));
    ASSERT_TRUE(test::waitUntil([&] { return root->page() == RootWidget::Page::signedIn; }));

    // Demo mode says so, with the way out.
    GenerateScreen* workspace = root->generateScreen();
    // A widget counts as visible when its parents are shown too, so this also needs the workspace
    // to be the page on screen. The banner may come later than the page, hence a wait of its own.
    ASSERT_TRUE(test::waitUntil(
        [&] { return workspace->findChild<QWidget*>(QStringLiteral("demoBanner"))->isVisible(); }, 10000));
    EXPECT_EQ(workspace->findChild<QLabel*>(QStringLiteral("demoBannerText"))->text(),
              QStringLiteral("Demo mode: only the example prompts are answered. Connect a model in Settings to write "
                             "any script."));
    workspace->findChild<QPushButton*>(QStringLiteral("connectModelButton"))->click();
    ASSERT_EQ(root->page(), RootWidget::Page::settings);
    auto* settings = root->findChild<SettingsScreen*>();
    ModelSection* card = settings->modelSection();
    ASSERT_NE(card, nullptr);
    auto* service = card->findChild<QComboBox*>(QStringLiteral("modelService"));
    auto* url = card->findChild<QLineEdit*>(QStringLiteral("modelBaseUrl"));
    auto* name = card->findChild<QComboBox*>(QStringLiteral("modelName"));
    auto* key = card->findChild<QLineEdit*>(QStringLiteral("modelKey"));
    auto* status = card->findChild<QLabel*>(QStringLiteral("modelStatus"));
    // This local shares its name with the namespace. The test:: calls below still compile because
    // a name in front of :: is looked up among namespaces, types and templates, not variables.
    auto* test = card->findChild<QPushButton*>(QStringLiteral("testModel"));
    // The combo box carries the preset's key as item data, so the checks and findData() do not
    // depend on the displayed, translatable name.
    EXPECT_EQ(service->currentData().toString(), QStringLiteral("demo"));
    EXPECT_EQ(test::outOfReadingOrder(settings), QStringList()) << "Tab goes through the settings as they read";
    EXPECT_EQ(key->echoMode(), QLineEdit::Password) << "the key is hidden as typed";

    // A preset fills in its address; "Other" takes one typed.
    service->setCurrentIndex(service->findData(QStringLiteral("lmstudio")));
    // QComboBox emits activated when a person picks an item, not when code calls setCurrentIndex.
    // The test therefore emits it by hand, or the card would not react as it does to a real
    // choice.
    emit service->activated(service->currentIndex());
    EXPECT_EQ(url->text(), QStringLiteral("http://127.0.0.1:1234/v1"));
    // Waiting until the list button can be pressed keeps the next choice from overlapping with
    // work that this one may have started.
    ASSERT_TRUE(test::waitUntil(
        [&] { return card->findChild<QPushButton*>(QStringLiteral("listModels"))->isEnabled(); }, 10000));
    service->setCurrentIndex(service->findData(QStringLiteral("other")));
    emit service->activated(service->currentIndex());
    EXPECT_EQ(url->text(), QString()) << "another service's address is not kept for Other";
    url->setText(model.baseUrl());
    key->setText(QString::fromLatin1(kKey));

    // The models the service lists, then a test of the fields as they stand (nothing saved yet).
    model.enqueue({200, "application/json", R"({"object":"list","data":[{"id":"coder-b"},{"id":"coder-a"}]})"});
    card->refreshModels();
    ASSERT_TRUE(test::waitUntil([&] { return name->count() == 2; }, 10000)) << status->text().toStdString();
    EXPECT_EQ(name->itemText(0), QStringLiteral("coder-a"));
    EXPECT_EQ(name->currentText(), QStringLiteral("coder-a"));
    model.enqueue({401, "application/json", R"({"error":{"message":"Incorrect API key provided"}})"});
    test->click();
    // The button is disabled while a test runs, so its return to enabled marks the end. This
    // relies on the click itself disabling it: if that came later, the wait would end at once and
    // the old status would be read.
    ASSERT_TRUE(test::waitUntil([&] { return test->isEnabled(); }, 20000));
    // The message joins the HTTP status with the service's own error.message, so the person sees
    // the reason the service gave.
    EXPECT_EQ(status->text(),
              QStringLiteral("The model service refused the key (HTTP 401): Incorrect API key provided"));
    model.enqueue({200, "application/json", test::FakeModelServer::chat(R"({"steps":[{"step":"Beep"}]})")});
    test->click();
    ASSERT_TRUE(test::waitUntil([&] { return test->isEnabled(); }, 20000));
    // Only the beginning is compared because the text goes on with how long the answer took.
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Connected: openai coder-a answered in ")))
        << status->text().toStdString();
    // The search text is in lower case throughout, the key included, to match the form in which
    // the heads are recorded. back() is the latest request, and -1 would mean that the header is
    // not there.
    EXPECT_NE(model.heads().back().indexOf(QByteArray("authorization: bearer ") + QByteArray(kKey).toLower()), -1);
    EXPECT_EQ(container.modelSettingsProvider()->state().value->provider, QStringLiteral("demo"))
        << "a test saves nothing";

    // Saved: the backend uses it, the key is held but never shown, and the banner goes.
    card->findChild<QPushButton*>(QStringLiteral("saveModel"))->click();
    auto* notice = settings->findChild<Notices*>(QStringLiteral("notice"));
    // The notice tells that the save has finished. The state, the key field and the file on disk
    // are read after it, since the save runs asynchronously.
    ASSERT_TRUE(test::waitUntil([&] { return notice->isVisible(); }, 10000));
    EXPECT_EQ(notice->plainText(), QStringLiteral("Model settings saved. New requests use them."));
    const ModelChoice saved = *container.modelSettingsProvider()->state().value;
    // The preset was "other" but the saved provider is "openai", in line with the table of the
    // first test. The last field says that a key is held; the key itself is not part of the
    // choice.
    EXPECT_EQ(saved, (ModelChoice{QStringLiteral("openai"), model.baseUrl(), QStringLiteral("coder-a"), true}));
    EXPECT_EQ(key->text(), QString());
    EXPECT_EQ(key->placeholderText(), QStringLiteral("Key saved"));
    EXPECT_FALSE(workspace->findChild<QWidget*>(QStringLiteral("demoBanner"))->isVisible());
    const QFileInfo file(server.dataDir() + QStringLiteral("/model.json"));
    // Masks out the two read bits for group and others, which must both be clear. The other
    // permission bits do not influence this check.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    // QSettings holds changes back and writes them later. Without sync() the search below could
    // read a file that does not yet contain the latest values.
    QSettings().sync();
    EXPECT_EQ(everythingUnder(settingsDir.path()).indexOf(kKey), -1) << "the key is not in the preferences";
    EXPECT_EQ(server.log().indexOf(kKey), -1) << "the key is not in the server's log";

    // The running backend writes with it at once.
    model.enqueue({200, "application/json", test::FakeModelServer::chat(R"({"steps":[{"step":"Beep"}]})")});
    // The request goes through the backend that was already running when the settings were saved,
    // without a restart in between. It needs its own queued reply, as the earlier one was used up
    // by the connection test.
    const GenerationResult answer = runToEnd(container.generatorServiceProvider().generate(
        "Beep once", std::nullopt, GenerationMode::generate, OutputFormat::steps, std::nullopt, std::nullopt));
    EXPECT_TRUE(answer.success) << answer.error.value_or("");

    // The key can be removed.
    card->findChild<QPushButton*>(QStringLiteral("clearModelKey"))->click();
    // Removal takes two steps: the button marks the key, and save() carries it out. Until then the
    // placeholder announces what will happen.
    EXPECT_EQ(key->placeholderText(), QStringLiteral("The key is removed when you save"));
    card->save();
    ASSERT_TRUE(test::waitUntil([&] { return !container.modelSettingsProvider()->state().value->hasKey; }, 10000));
}

// Runs without the confirmation variable, so the sign-up itself yields a session. The signup
// pointer must not be used after the click leads on, because the root drops that screen, as the
// null check shows.
TEST_F(OnLocalBackend, SignUpSignsInAtOnceAndSaysAccountCreated)
{
    auto root = shownRoot();
    ASSERT_TRUE(test::waitUntil([&] { return root->page() == RootWidget::Page::login; }));
    root->openSignup();
    SignupScreen* signup = root->signupScreen();
    signup->findChild<QLineEdit*>(QStringLiteral("emailField"))->setText(QStringLiteral("first@example.org"));
    signup->findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(QStringLiteral("S3cret-pass"));
    signup->findChild<QLineEdit*>(QStringLiteral("confirmField"))->setText(QStringLiteral("S3cret-pass"));
    signup->findChild<QCheckBox*>(QStringLiteral("termsBox"))->setChecked(true);
    signup->findChild<QPushButton*>(QStringLiteral("createButton"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return root->page() == RootWidget::Page::signedIn; }, 10000));
    EXPECT_EQ(root->signupScreen(), nullptr) << "no \"check your email\" for a mail never sent";
    // The notice is looked up on the workspace, the page the person has now reached, since the
    // sign-up screen that started the request is gone.
    auto* notice = root->generateScreen()->findChild<Notices*>(QStringLiteral("notice"));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->plainText(), QStringLiteral("Account created."));
}

TEST_F(OnLocalBackendWithConfirmation, SignUpAsksToConfirmByMail)
{
    auto root = shownRoot();
    ASSERT_TRUE(test::waitUntil([&] { return root->page() == RootWidget::Page::login; }));
    root->openSignup();
    SignupScreen* signup = root->signupScreen();
    signup->findChild<QLineEdit*>(QStringLiteral("emailField"))->setText(QStringLiteral("confirm@example.org"));
    signup->findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(QStringLiteral("S3cret-pass"));
    signup->findChild<QLineEdit*>(QStringLiteral("confirmField"))->setText(QStringLiteral("S3cret-pass"));
    signup->findChild<QCheckBox*>(QStringLiteral("termsBox"))->setChecked(true);
    signup->findChild<QPushButton*>(QStringLiteral("createButton"))->click();
    // Here the root stays on the sign-up page, so the screen pointer remains valid and can be
    // asked whether the mail was sent. No session may exist before the address is confirmed.
    ASSERT_TRUE(test::waitUntil([&] { return signup->emailSent(); }, 10000));
    EXPECT_EQ(root->page(), RootWidget::Page::signup);
    EXPECT_FALSE(client.currentSession().has_value());
}

// The English pass asks for an account that exists, the Spanish pass for an address without one.
// Both requests report success; the difference appears when the link is looked up.
TEST_F(OnLocalBackend, TheResetDialogOpensTheNewestLinkOfTheLocalMailbox)
{
    runToEnd(client.signUp("reset@example.org", "S3cret-pass", nlohmann::ordered_json::object()));
    runToEnd(client.signOut());
    for (const char* language : {"en", "es"}) {
        container.localeProvider().setLocale(language);
        // Made anew in each pass, after the locale is set and before the dialog, so that the
        // dialog's texts are created in that language.
        InterfaceLanguage interfaceLanguage(container.localeProvider());
        PasswordResetDialog dialog(container.authServiceProvider(),
                                   QString::fromLatin1(language) == QLatin1String("en")
                                       ? QStringLiteral("reset@example.org")
                                       : QStringLiteral("nobody@example.org"),
                                   container.localBackendServiceProvider());
        QStringList opened;
        // Records the address in place of opening it, so the test can inspect the link and no
        // browser starts.
        dialog.setUrlOpener([&](const QString& url) { opened << url; });
        dialog.findChild<QPushButton*>(QStringLiteral("sendButton"))->click();
        ASSERT_TRUE(test::waitUntil([&] { return dialog.isSent(); }, 10000));
        const QString done = dialog.findChild<QLabel*>(QStringLiteral("doneLabel"))->text();
        auto* open = dialog.findChild<QPushButton*>(QStringLiteral("openResetPageButton"));
        if (QLatin1String(language) == QLatin1String("en")) {
            EXPECT_EQ(done, QStringLiteral("This is a local account: open the reset page now."));
            open->click();
            ASSERT_TRUE(test::waitUntil([&] { return !opened.isEmpty(); }, 10000));
            // The token differs from run to run, so the check covers the fixed part in front of it
            // and the recovery type that follows.
            EXPECT_TRUE(opened.front().startsWith(server.url() + QStringLiteral("/auth/v1/verify?token=")))
                << opened.front().toStdString();
            EXPECT_TRUE(opened.front().contains(QStringLiteral("&type=recovery&")));
        } else {
            EXPECT_EQ(done, QStringLiteral("Esta es una cuenta local: abre ahora la página para restablecer."));
            EXPECT_EQ(open->text(), QStringLiteral("Abrir la página"));
            // No account there, so no mail: said, and nothing opened.
            open->click();
            auto* problem = dialog.findChild<QLabel*>(QStringLiteral("resetPageProblem"));
            // isHidden() is used because the dialog is not shown here. isVisible() would stay
            // false for its children whatever their own state, while isHidden() reports whether
            // the label itself was hidden.
            ASSERT_TRUE(test::waitUntil([&] { return !problem->isHidden(); }, 10000));
            EXPECT_EQ(problem->text(), QStringLiteral("No se encontró ningún enlace para esta dirección."));
            EXPECT_TRUE(opened.isEmpty());
        }
    }
    container.localeProvider().setLocale("en");
}

// The container gets no local backend, which leaves modelSettingsProvider() null, and the settings
// screen builds no card. The banner widget does exist, so the workspace is shown first: in an
// unshown window isVisible() would be false anyway.
TEST(HostedBackend, NoModelCardAndNoDemoBanner)
{
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    supabase::SupabaseClient client(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("k"), nullptr);
    MethodChannels channels;
    ProviderContainer container(client, &channels);
    EXPECT_EQ(container.modelSettingsProvider(), nullptr);
    SettingsScreen settings(container, channels);
    EXPECT_EQ(settings.modelSection(), nullptr);
    EXPECT_EQ(settings.findChild<QWidget*>(QStringLiteral("modelSection")), nullptr);
    GenerateScreen workspace(container);
    workspace.show();
    EXPECT_FALSE(workspace.findChild<QWidget*>(QStringLiteral("demoBanner"))->isVisible());
}

TEST(LocalBackendMessages, AStoppedOrRestartingBackendIsNeverALostConnection)
{
    // One status object serves the whole process, so the test puts it back to none at the end.
    // Otherwise later tests would get these messages for ordinary connection failures.
    LocalBackendStatus& status = LocalBackendStatus::instance();
    const auto network = std::optional<GenerationErrorType>(GenerationErrorType::network);
    const std::optional<std::string> text = GenerationError::messageOf(GenerationErrorType::network);
    status.set(LocalBackendStatus::Health::none);
    EXPECT_EQ(localizedGenerationError(text, network),
              QStringLiteral("No internet connection. Please check your network."));
    EXPECT_EQ(signInFailureMessage(QStringLiteral("connection refused"), true),
              QStringLiteral("Cannot reach the server. Check your connection."));

    // A connection failure while the backend is said to be running counts as a restart not yet
    // noticed. For a stopped backend the last error is built into the sentence: its final full
    // stop is dropped, so "malformed." does not give two, and an empty error is replaced by a
    // phrase of its own.
    const struct
    {
        LocalBackendStatus::Health health;
        const char* lastError;
        const char* shown;
    } cases[] = {
        {LocalBackendStatus::Health::restarting, "", "The local backend is restarting…"},
        {LocalBackendStatus::Health::running, "", "The local backend is restarting…"},
        {LocalBackendStatus::Health::stopped,
         "database disk image is malformed.",
         "The local backend stopped: database disk image is malformed. Restart Stepwright."},
        {LocalBackendStatus::Health::stopped,
         "",
         "The local backend stopped: it ended without a message. Restart Stepwright."},
    };

    for (const auto& c : cases) {
        status.set(c.health, QString::fromUtf8(c.lastError));
        EXPECT_EQ(localizedGenerationError(text, network), QString::fromUtf8(c.shown)) << c.shown;
        EXPECT_EQ(signInFailureMessage(QStringLiteral("connection refused"), true), QString::fromUtf8(c.shown));
    }
    status.set(LocalBackendStatus::Health::none);
}

/// A server program that starts, says where it listens, then fails as a damaged data folder would.
QString failingServerProgram(const QTemporaryDir& dir)
{
    // The program lives in the caller's folder, which must outlast the backend, because each
    // restart runs the file again.
    const QString path = dir.filePath(QStringLiteral("failing-server"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // Asked for the client environment, the script prints an address and a key and exits with 0.
    // Started normally, it announces its address, lives 0.3 seconds, writes one error line and
    // exits with 1, so the start succeeds and the failure follows.
    file.write("#!/bin/sh\n"
               "for a in \"$@\"; do [ \"$a\" = --print-client-env ] && "
               "{ echo SUPABASE_URL=http://127.0.0.1:54321; echo SUPABASE_ANON_KEY=k; exit 0; }; done\n"
               "echo 'listening on http://127.0.0.1:54321' >&2\n"
               "sleep 0.3\n"
               "echo 'stepwright-server: database disk image is malformed' >&2\n"
               "exit 1\n");
    file.close();
    // A newly written file has no execute permission, and without it the script could not be
    // started.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

TEST(EmbeddedBackend, ABackendThatEndsIsStartedAgainThenGivenUpOn)
{
    // The test needs the fixed default port for itself. If another process holds it, the outcome
    // would say nothing about this code, so the test is skipped, not failed.
    if (isListening(QStringLiteral("127.0.0.1"), 54321)) {
        GTEST_SKIP() << "something already listens on the local default port";
    }
    if (SupabaseConfig::url() != SupabaseConfig::defaultUrl()) {
        GTEST_SKIP() << "this build's default backend is not the local one";
    }
    QTemporaryDir home;
    // Moves the data folder into a temporary one before the backend starts. The reset that follows
    // keeps an address or key from an earlier test from carrying over.
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    SupabaseConfig::reset();
    LocalBackendStatus& status = LocalBackendStatus::instance();
    {
        // Killed: started again on the same address, with the same accounts.
        EmbeddedBackend backend;
        ASSERT_TRUE(backend.ensure(QStringLiteral(STEPWRIGHT_SERVER_BINARY))) << backend.error().toStdString();
        EXPECT_EQ(status.health(), LocalBackendStatus::Health::running);
        supabase::SupabaseClient client(SupabaseConfig::url(), SupabaseConfig::anonKey(), nullptr);
        runToEnd(client.signUp("kept@example.org", "S3cret-pass", nlohmann::ordered_json::object()));
        ::kill(static_cast<pid_t>(backend.processId()), SIGKILL);
        // The status still reads running just after the kill, so the wait for restarting has to
        // come first. A single wait for running would pass before anything had happened.
        ASSERT_TRUE(test::waitUntil([&] { return status.health() == LocalBackendStatus::Health::restarting; }, 5000));
        ASSERT_TRUE(test::waitUntil([&] { return status.health() == LocalBackendStatus::Health::running; }, 10000));
        // The client still holds the address and key from before the kill. Signing in with it
        // shows that the restarted server kept both, along with the account.
        runToEnd(client.signInWithPassword("kept@example.org", "S3cret-pass"));
        EXPECT_TRUE(client.currentSession().has_value());
    }
    EXPECT_FALSE(isListening(QStringLiteral("127.0.0.1"), 54321)) << "quitting stops the restarted one too";
    {
        // Ending again and again: three restarts within the minute, then its last error line.
        QTemporaryDir scripts;
        // Declared after the scripts folder, so it is destroyed first and the program file is
        // there for as long as the backend may start it.
        EmbeddedBackend backend;
        ASSERT_TRUE(backend.ensure(failingServerProgram(scripts))) << backend.error().toStdString();
        // The first run and three restarts take at least 4 * 0.3 = 1.2 seconds of script time, and
        // the limit leaves room for pauses between them.
        ASSERT_TRUE(test::waitUntil([&] { return status.health() == LocalBackendStatus::Health::stopped; }, 15000));
        // The program's name in front of the message is cut off: the script writes
        // "stepwright-server: database disk image is malformed" and the part after the colon
        // remains.
        EXPECT_EQ(status.lastError(), QStringLiteral("database disk image is malformed"));
        EXPECT_EQ(LocalBackendStatus::unreachableMessage(),
                  QStringLiteral("The local backend stopped: database disk image is malformed. Restart Stepwright."));
        EXPECT_FALSE(backend.started());
    }
    status.set(LocalBackendStatus::Health::none);
    SupabaseConfig::reset();
    qunsetenv("XDG_DATA_HOME");
}

} // namespace
} // namespace sw
