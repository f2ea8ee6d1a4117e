// The workspace offscreen against a real local server with the scripted provider, each flow driven as a person
// would: type, click, read what is shown. The clipboard bridge runs over Qt's own clipboard.
#include "../support/server_process.h"
#include "app/providers/generation_notifier.h"
#include "app/providers/history_notifier.h"
#include "app/providers/locale_notifier.h"
#include "app/providers/profile_notifier.h"
#include "app/providers/provider_container.h"
#include "core/steps/fm_xml_converter.h"
#include "core/steps/generated_json.h"
#include "core/steps/script_text.h"
#include "platform/clipboard/clipboard_plugin.h"
#include "platform/clipboard/clipboard_types.h"
#include "platform/clipboard/pasteboard.h"
#include "platform/method_channel.h"
#include "reading_order.h"
#include "supabase/coroutine_run.h"
#include "supabase/realtime_client.h"
#include "supabase/secret_store.h"
#include "supabase/supabase_client.h"
#include "ui/dialogs/dialogs.h"
#include "ui/screens/generate_screen.h"
#include "ui/screens/history_screen.h"
#include "ui/screens/interface_language.h"
#include "ui/screens/login_screen.h"
#include "ui/screens/project_row.h"
#include "ui/screens/root_widget.h"
#include "ui/screens/settings_screen.h"
#include "ui/widgets/example_prompts.h"
#include "ui/widgets/feedback_widget.h"
#include "ui/widgets/result_panel.h"
#include "ui/widgets/usage_indicator.h"
#include "ui/widgets/welcome_banner.h"
#include "ui/widgets/xml_output.h"
#include "ui/widgets/xml_text_view.h"
#include "wait.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sw {
namespace {

using nlohmann::ordered_json;

// Results made of steps, and the steps the tests paste, travel under this type; results made of
// whole scripts travel under the next one. The two names differ in a single letter, n against k
// before the final q, so a mix-up is hard to spot by eye.
constexpr std::string_view kStepsType = "dyn.ah62d4rv4gk8zuxnxnq";
constexpr std::string_view kScriptsType = "dyn.ah62d4rv4gk8zuxnxkq";

/// What the scripted provider answers, by mode and a piece of the request.
ordered_json scriptedResponses()
{
    // The arguments come in as an object and the name is added to it, so step("Set Error Capture",
    // {{"on", true}}) gives {"on": true, "step": "Set Error Capture"}. As ordered_json keeps
    // insertion order, "step" ends up last. Without arguments the default empty object is used; a
    // null there would not say that the entry is an object.
    const auto step = [](const char* name, ordered_json rest = ordered_json::object()) {
        rest["step"] = name;
        return rest;
    };
    ordered_json responses = ordered_json::array();
    responses.push_back({{"mode", "generate"},
                         {"match", "control character"},
                         {"json", {{"steps", {step("# (comment)", {{"text", "bell \u0007 here"}})}}}}});
    // Chosen by the words "Multiple scripts" in the prompt, so a test that wants a result with
    // named scripts must write exactly those words. The copy and history tests depend on it to get
    // something that belongs under kScriptsType, and one of them looks for "Nightly" in the shown
    // XML.
    responses.push_back(
        {{"mode", "generate"},
         {"match", "Multiple scripts"},
         {"json",
          {{"scripts",
            {{{"name", "Nightly"}, {"steps", {step("Beep")}}}, {{"name", "Weekly"}, {"steps", {step("Beep")}}}}}}}});
    // The prompt "Mark invoices as paid" gets this answer. The layout and the table are both
    // called Invoices, which the project test's export lacks, and that makes the two findings
    // counted there. The layout step is first, so its finding is worded as step 1. Renaming or
    // reordering these steps changes what that test must expect.
    responses.push_back({{"mode", "generate"},
                         {"match", ""},
                         {"json",
                          {{"steps",
                            {step("Go to Layout", {{"layout", "Invoices"}}),
                             step("Set Field", {{"table", "Invoices"}, {"field", "Statsu"}, {"value", "\"Paid\""}}),
                             step("Commit Records/Requests")}}}}});
    responses.push_back({{"mode", "improve"},
                         {"match", ""},
                         {"json", {{"steps", {step("Set Error Capture", {{"on", true}}), step("Beep")}}}}});
    // The explanation comes in four pieces so that tests can watch it grow and stop it half-way.
    // The headings matter: "Problems detected" is looked for in the full text, and "Suggestions"
    // sits in the last piece, so a stopped run can be told from a finished one by its absence.
    responses.push_back({{"mode", "explain"},
                         {"match", ""},
                         {"delayMs", 120},
                         {"chunks",
                          {"### Summary\nThis script finds overdue invoices.\n\n",
                           "### Problems detected\n- The **Status** field is never checked for errors.\n",
                           "- `Perform Find` can return no records.\n\n",
                           "### Suggestions\n- Capture errors after the find.\n"}}});
    return {{"responses", responses}};
}

/// Clipboard XML of the example invoice script, written by our converter.
std::string exampleScriptXml()
{
    // The path is fixed at build time by STEPWRIGHT_EXAMPLES_DIR. If the file cannot be opened the
    // stream yields nothing and parse throws, which GoogleTest reports as a failure of the calling
    // test.
    std::ifstream in(std::string(STEPWRIGHT_EXAMPLES_DIR) + "/invoice-followup.json");
    const ordered_json json = ordered_json::parse(in);
    FmXmlConverter converter(false);
    return convertGeneratedJson(json, converter).xml;
}

// Fixture that gives each test its own server, account, settings and secrets, and a shown
// RootWidget already signed in. The constructor starts the server, SetUp signs up and waits for
// the balance, and the tests then find widgets by object name and act on them. Answers arrive
// through the event loop, so whatever depends on the server or the clipboard channel is waited
// for, while what a click changes directly is checked at once.
class Workspace : public ::testing::Test
{
protected:
    // Runs while the fixture is still being constructed, to supply the server's arguments. It is
    // static because it may use nothing of the object except the directory passed in, and it
    // writes the file of answers before returning, so the file exists when the server process
    // starts.
    static test::ServerProcess::Environment environment(const QTemporaryDir& dir, int credits)
    {
        const QString path = dir.filePath(QStringLiteral("scripted.json"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray::fromStdString(scriptedResponses().dump()));
        // Closing flushes the answers to disk; until then part of them could still sit in this
        // process's buffer, where the server cannot read them.
        file.close();
        return {{QStringLiteral("STEPWRIGHT_PROVIDER"), QStringLiteral("scripted")},
                {QStringLiteral("STEPWRIGHT_SCRIPTED_FILE"), path},
                {QStringLiteral("STEPWRIGHT_SIGNUP_CREDITS"), QString::number(credits)}};
    }

    // The default argument makes this the default constructor TEST_F needs, with 20 credits for a
    // new account. Tests count from that figure: one generation leaves 19. A derived fixture
    // passes another amount, which has to happen here because the server reads it from its
    // environment when it starts.
    explicit Workspace(int credits = 20)
        : server(environment(scripts, credits), true)
    {}

    // A failed ASSERT here makes GoogleTest skip the test's body but still run TearDown, so
    // TearDown must cope with a root that was never made. The order matters: server first, then
    // settings, language and clipboard handler, then the account, and the window last, so that it
    // opens on a signed-in client.
    void SetUp() override
    {
        ASSERT_EQ(server.error(), "");
        // setPath applies to QSettings objects created after the call, so it comes before the
        // language is chosen and before the window exists.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        container.localeProvider().setLocale("en");
        ClipboardPlugin::registerWith(channels, *pasteboard);
        // The secret store lies in a directory made for this fixture, so there is no earlier
        // session to bring back. Signing up then creates the account in this fixture's own server,
        // which is why each test can use the same address.
        runToEnd(client.restoreSession());
        runToEnd(client.signUp("worker@example.org", "S3cret-pass", ordered_json::object()));
        root = std::make_unique<RootWidget>(container, channels);
        // 24 * 3600 * 1000 is 86,400,000 milliseconds, one day, which still fits an int. No test
        // lasts that long, so the delayed check does not come due while one is running.
        root->setUpdateCheckDelay(24 * 3600 * 1000);
        root->resize(1000, 860);
        root->show();
        ASSERT_TRUE(test::waitUntil([&] { return root->page() == RootWidget::Page::signedIn; }));
        screen = root->generateScreen();
        // The signed-in page can be showing before the profile has arrived. Tests read the credits
        // in their first lines without waiting, so SetUp has to wait for the balance here.
        ASSERT_TRUE(test::waitUntil([&] {
            return screen->findChild<UsageIndicator*>(QStringLiteral("usageIndicator"))->isVisible();
        })) << "the profile loads and the balance shows";
    }

    // The window goes first because it was built on container and channels, and after this screen
    // points at nothing. The handler was registered with *pasteboard, and pasteboard is destroyed
    // before channels since it is declared after it, so the handler is removed while both still
    // exist. reset() does nothing when SetUp failed before making the window.
    void TearDown() override
    {
        root.reset();
        channels.removeHandler(ClipboardPlugin::kChannel);
    }

    /// Types a prompt and generates; waits for the result or the error.
    void generate(const QString& prompt)
    {
        // setPlainText replaces what an earlier call left, so generate can be used several times
        // in one test.
        screen->findChild<QPlainTextEdit*>(QStringLiteral("promptField"))->setPlainText(prompt);
        screen->findChild<QPushButton*>(QStringLiteral("generateButton"))->click();
        GenerationNotifier& notifier = container.generationProvider(GenerationMode::generate);
        // Waits for the end of loading, not for success: a refusal or an error ends it as well,
        // and callers check the state for xml themselves. It counts on the click having set
        // isLoading before it returns. An ASSERT in a helper leaves just the helper, so a timeout
        // here is recorded as a failure but the calling test goes on.
        ASSERT_TRUE(test::waitUntil([&] { return !notifier.state().isLoading; }, 10000));
    }

    // Before the profile has loaded this gives the credits of a default Profile instead of
    // failing, so it can be polled inside waitUntil from the start.
    long long balance() { return container.profileNotifierProvider().profile().value_or(Profile{}).credits; }

    // Declaration order is part of the design, as members are built from top to bottom and
    // destroyed in reverse. scripts must exist before server, whose arguments are a file written
    // into it; client needs the server's address and key; container needs client and channels. On
    // the way out the server is gone before its directories are deleted.
    QTemporaryDir scripts;
    QTemporaryDir settingsDir;
    QTemporaryDir secrets;
    test::ServerProcess server;
    supabase::SupabaseClient client{server.url(),
                                    QString::fromUtf8(server.anonKey()),
                                    std::make_shared<supabase::FileSecretStore>(secrets.filePath(QStringLiteral("s")))};
    MethodChannels channels;
    std::unique_ptr<Pasteboard> pasteboard = makeQtPasteboard();
    ProviderContainer container{client, &channels};
    InterfaceLanguage language{container.localeProvider()};
    std::unique_ptr<RootWidget> root;
    // Borrowed from root and fetched once in SetUp. Tests go on using it after signing out and in
    // again, so they depend on RootWidget keeping the same GenerateScreen through page changes.
    GenerateScreen* screen = nullptr;
};

// Follows one user from the welcome banner to two copies, the first of steps and the second of
// scripts. The parts build on each other: the balance of 19 assumes exactly one generation so far,
// and the second copy is recognised by a type that the first did not write.
TEST_F(Workspace, GenerateStepsThenScriptsAndCopyEachUnderItsType)
{
    EXPECT_TRUE(screen->findChild<WelcomeBanner*>(QStringLiteral("welcome"))->isVisible()) << "before the first result";
    EXPECT_TRUE(screen->findChild<ExamplePrompts*>(QStringLiteral("examples"))->isVisible())
        << "under the empty prompt";
    EXPECT_EQ(screen->findChild<WelcomeBanner*>(QStringLiteral("welcome"))
                  ->findChild<QLabel*>(QStringLiteral("welcomeCredits"))
                  ->text(),
              QStringLiteral("You have 20 credits available."));
    // An example fills the prompt and the examples go.
    screen->findChild<ExamplePrompts*>(QStringLiteral("examples"))->chips()[2]->click();
    EXPECT_EQ(screen->findChild<QPlainTextEdit*>(QStringLiteral("promptField"))->toPlainText(),
              ExamplePrompts::prompts()[2]);
    EXPECT_FALSE(screen->findChild<ExamplePrompts*>(QStringLiteral("examples"))->isVisible());
    // A prompt of blanks does nothing.
    screen->findChild<QPlainTextEdit*>(QStringLiteral("promptField"))->setPlainText(QStringLiteral("   "));
    // Whether loading began can be read right after the click, without a wait, because generation
    // sets the flag as soon as it starts. A wait here would prove nothing, since a request that
    // started and ended would look the same.
    screen->findChild<QPushButton*>(QStringLiteral("generateButton"))->click();
    EXPECT_FALSE(container.generationProvider(GenerationMode::generate).state().isLoading);

    generate(QStringLiteral("Mark invoices as paid"));
    XmlOutput* output = screen->findChild<XmlOutput*>(QStringLiteral("generateOutput"));
    ASSERT_TRUE(output->isVisible());
    EXPECT_EQ(output->findChild<QLabel*>(QStringLiteral("xmlHeaderTitle"))->text(), QStringLiteral("Valid XML"));
    // The view shows the XML laid out for reading, with each step on its own line below the root.
    // This is display only: the copy further down is compared with the state's xml, not with this
    // text.
    EXPECT_TRUE(
        output->findChild<XmlTextView*>(QStringLiteral("xmlText"))->toPlainText().contains(QStringLiteral("\n  <Step")))
        << "two-space indentation";
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("generateHint"))
                    ->text()
                    .startsWith(QStringLiteral("Paste in FileMaker: Script Workspace")));
    EXPECT_TRUE(screen->findChild<FeedbackWidget*>(QStringLiteral("generateFeedback"))->isVisible());
    EXPECT_FALSE(screen->findChild<WelcomeBanner*>(QStringLiteral("welcome"))->isVisible());
    // The result and the new balance arrive separately, so the balance is waited for: 20 credits
    // at sign-up less 1 for this generation. The label is read after that, when the profile is
    // known to hold 19.
    ASSERT_TRUE(test::waitUntil([&] { return balance() == 19; })) << "the balance follows the charge";
    EXPECT_EQ(screen->findChild<UsageIndicator*>(QStringLiteral("usageIndicator"))
                  ->findChild<QLabel*>(QStringLiteral("label"))
                  ->text(),
              QStringLiteral("19 credits"));

    // Copying goes through the method channel and finishes later, so the test waits for the notice
    // before it reads the pasteboard. What lies there must equal the generated xml byte for byte.
    output->findChild<QPushButton*>(QStringLiteral("copyButton"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return screen->findChild<Notices*>(QStringLiteral("notice"))->isVisible(); }));
    EXPECT_EQ(screen->findChild<Notices*>(QStringLiteral("notice"))->plainText(),
              QStringLiteral("Copied to clipboard! Ready to paste in FileMaker."));
    const std::optional<std::string> copied = pasteboard->data(kStepsType);
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(*copied, *container.generationProvider(GenerationMode::generate).state().xml);

    // The hint follows the chosen format without generating again; "Multiple scripts" says what it may cost.
    screen->findChild<QComboBox*>(QStringLiteral("outputFormat"))->setCurrentIndex(2);
    // QComboBox emits activated when a person picks an entry, not when setCurrentIndex is called
    // from code. The signal is therefore sent by hand, as the hint would otherwise not be told of
    // the choice.
    emit screen->findChild<QComboBox*>(QStringLiteral("outputFormat"))->activated(2);
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("generateHint"))
                    ->text()
                    .contains(QStringLiteral("Custom Functions")));
    emit screen->findChild<QComboBox*>(QStringLiteral("outputFormat"))->activated(1);
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("scriptsNote"))->isVisible());
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("scriptsNote"))->text(), QStringLiteral("1 credit"))
        << "the price every backend charges";

    generate(QStringLiteral("Multiple scripts for the nightly jobs"));
    ASSERT_TRUE(container.generationProvider(GenerationMode::generate).state().xml.has_value());
    EXPECT_TRUE(screen->findChild<XmlOutput*>(QStringLiteral("generateOutput"))
                    ->findChild<XmlTextView*>(QStringLiteral("xmlText"))
                    ->toPlainText()
                    .contains(QStringLiteral("Nightly")));
    screen->findChild<XmlOutput*>(QStringLiteral("generateOutput"))
        ->findChild<QPushButton*>(QStringLiteral("copyButton"))
        ->click();
    // Waits for the data and not for the notice, because the notice of the first copy may still be
    // visible and would end the wait too early. Nothing earlier in this test wrote this type.
    ASSERT_TRUE(test::waitUntil([&] { return pasteboard->data(kScriptsType).has_value(); }))
        << "a scripts result goes under the scripts type";
}

// Three ways for a session to end are compared: it ends by itself and the same person returns, it
// ends by itself and another person arrives, or the user presses the sign-out button. Work
// survives just the first. Both accounts exist in the same server, and the same window is used
// throughout, so anything kept in widgets or notifiers would show.
TEST_F(Workspace, TheNextPersonAtTheMachineSeesNothingOfThePrevious)
{
    // Signs in through the form itself, waiting first for the login page because a sign-out
    // reaches the window through events. The password field is checked before typing and again
    // after success. It ends when the profile is present, as generating needs the balance. Its
    // ASSERTs leave the lambda, not the test.
    auto signIn = [&](const char* email) {
        ASSERT_TRUE(test::waitUntil([&] { return root->page() == RootWidget::Page::login; }));
        LoginScreen* login = root->loginScreen();
        EXPECT_TRUE(login->findChild<QLineEdit*>(QStringLiteral("passwordField"))->text().isEmpty())
            << "no password is left in the form";
        login->findChild<QLineEdit*>(QStringLiteral("emailField"))->setText(QString::fromLatin1(email));
        login->findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(QStringLiteral("S3cret-pass"));
        login->findChild<QPushButton*>(QStringLiteral("signInButton"))->click();
        ASSERT_TRUE(test::waitUntil([&] { return root->page() == RootWidget::Page::signedIn; }, 10000));
        EXPECT_TRUE(login->findChild<QLineEdit*>(QStringLiteral("passwordField"))->text().isEmpty())
            << "cleared after signing in";
        ASSERT_TRUE(test::waitUntil([&] { return container.profileNotifierProvider().profile().has_value(); }));
    };
    // Leaves a trace in each place isEmpty looks at: a result, a chosen output format, a prompt
    // and an improvement request. The prompt is replaced after generating, so the text that must
    // not leak is unsent text in the field.
    auto workOnSomething = [&] {
        generate(QStringLiteral("Mark invoices as paid"));
        ASSERT_TRUE(container.generationProvider(GenerationMode::generate).state().xml.has_value());
        screen->findChild<QComboBox*>(QStringLiteral("outputFormat"))->setCurrentIndex(1);
        emit screen->findChild<QComboBox*>(QStringLiteral("outputFormat"))->activated(1);
        screen->findChild<QPlainTextEdit*>(QStringLiteral("promptField"))
            ->setPlainText(QStringLiteral("Confidential: payroll of the board"));
        screen->findChild<QPlainTextEdit*>(QStringLiteral("requestField"))
            ->setPlainText(QStringLiteral("Make it faster"));
    };
    // The two functions belong together: a new field that can hold a person's work needs a line in
    // both, or the test would pass without covering it. Index 0 is the output format of a fresh
    // screen.
    auto isEmpty = [&] {
        return screen->findChild<QPlainTextEdit*>(QStringLiteral("promptField"))->toPlainText().isEmpty()
               && screen->findChild<QPlainTextEdit*>(QStringLiteral("requestField"))->toPlainText().isEmpty()
               && screen->findChild<QComboBox*>(QStringLiteral("outputFormat"))->currentIndex() == 0
               && !container.generationProvider(GenerationMode::generate).state().xml.has_value();
    };
    // Signing up also signs in, so the client now holds the second account's session. It is ended
    // at once, and the test starts from the login page with both accounts known to the server.
    runToEnd(client.signUp("other@example.org", "S3cret-pass", ordered_json::object()));
    runToEnd(client.signOut());
    signIn("worker@example.org");

    // The session ends on its own: the same person signing back in finds the work as it was.
    workOnSomething();
    // Calling the client directly bypasses the settings screen, so to the window this is a session
    // that stopped, not a user who asked to leave. That difference decides whether the work is
    // kept.
    runToEnd(client.signOut());
    signIn("worker@example.org");
    EXPECT_EQ(screen->findChild<QPlainTextEdit*>(QStringLiteral("promptField"))->toPlainText(),
              QStringLiteral("Confidential: payroll of the board"));
    EXPECT_TRUE(container.generationProvider(GenerationMode::generate).state().xml.has_value());

    // It ends again, and someone else signs in: nothing of it is left.
    runToEnd(client.signOut());
    signIn("other@example.org");
    EXPECT_TRUE(isEmpty());

    // A sign-out asked for clears at once, even for the same person signing in again.
    workOnSomething();
    emit root->generateScreen()->settingsRequested();
    ASSERT_TRUE(test::waitUntil([&] { return root->settingsScreen() != nullptr; }));
    // The same end of the session, but requested through the button, which is the path that clears
    // the work without waiting to see who comes next.
    root->settingsScreen()->findChild<QPushButton*>(QStringLiteral("signOutButton"))->click();
    signIn("other@example.org");
    EXPECT_TRUE(isEmpty());
}

// The converter refuses what the validator would flag, so a flow cannot produce a failed validation: the view is
// driven directly here.
TEST(XmlOutputView, ShowsValidityMessagesAndTheTextAsGiven)
{
    // One row of the table below. valid has three states: true, false, and no value when the
    // result carried no verdict, which the view must treat as not valid. header is compared just
    // in rows without a placeholder, and an empty messageText means that the message label must be
    // hidden.
    struct Case
    {
        const char* name;
        std::optional<QString> xml;
        std::optional<bool> valid;
        QStringList messages;
        bool placeholder;
        const char* header;
        QString messageText;
    };

    const QString snippet = QStringLiteral("<fmxmlsnippet type=\"FMObjectList\"><Step enable=\"True\" id=\"93\" "
                                           "name=\"Beep\"/></fmxmlsnippet>");
    // The rows cover both ways of having no XML and the ways of having it. With XML absent the
    // placeholder wins even over a message, as the second row shows with "x". Two messages become
    // two lines with a bullet each, and a false verdict without messages still changes the header.
    const Case cases[] = {
        {"absent, valid", std::nullopt, true, {}, true, "", {}},
        {"absent, not valid", std::nullopt, false, {QStringLiteral("x")}, true, "", {}},
        {"valid", snippet, true, {}, false, "Valid XML", {}},
        {"two messages",
         snippet,
         false,
         {QStringLiteral("one"), QStringLiteral("two")},
         false,
         "Validation warnings",
         QStringLiteral("\u2022 one\n\u2022 two")},
        {"not valid, no messages", snippet, false, {}, false, "Validation warnings", {}},
        {"no flag", snippet, std::nullopt, {}, false, "Validation warnings", {}},
    };
    for (const Case& c : cases) {
        // A new view for each row keeps messages and headers of the previous one from deciding the
        // result. It has to be shown, because isVisible is false for any child of a window that is
        // not.
        XmlOutput view;
        view.resize(600, 400);
        view.show();
        view.setXml(c.xml);
        view.setValidation(c.valid, c.messages);
        EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("placeholder"))->isVisible(), c.placeholder) << c.name;
        EXPECT_EQ(view.findChild<QPushButton*>(QStringLiteral("copyButton"))->isVisible(), !c.placeholder) << c.name;
        if (!c.placeholder) {
            EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("xmlHeaderTitle"))->text(), QString::fromUtf8(c.header))
                << c.name;
            EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("xmlMessages"))->isVisible(), !c.messageText.isEmpty())
                << c.name;
            EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("xmlMessages"))->text(), c.messageText) << c.name;
        }
    }

    // Text that does not parse is shown character for character, still coloured; copying shows its state.
    XmlOutput view;
    view.show();
    // The inner b is never closed, so an XML parser rejects the text and laying it out is not
    // possible. The view must fall back to the string as given, including its own line break.
    const QString broken = QStringLiteral("<a><b></a>\n<c x=\"1\">");
    view.setXml(broken);
    XmlTextView* text = view.findChild<XmlTextView*>(QStringLiteral("xmlText"));
    EXPECT_EQ(text->toPlainText(), broken);
    // Position 0 is the opening bracket and position 1 is the a of the first tag, so a difference
    // between them shows that colouring also works on text that does not parse.
    EXPECT_NE(text->colourAt(1), text->colourAt(0)) << "the names are coloured";
    view.setCopying(true);
    EXPECT_FALSE(view.findChild<QPushButton*>(QStringLiteral("copyButton"))->isEnabled());
    EXPECT_EQ(view.findChild<QPushButton*>(QStringLiteral("copyButton"))->text(), QStringLiteral("Copying..."));
    view.setCopying(false);
    EXPECT_EQ(view.findChild<QPushButton*>(QStringLiteral("copyButton"))->text(), QStringLiteral("Copy for FileMaker"));

    // The colours follow the theme: Atom One Light, then Dark.
    EXPECT_EQ(text->colourAt(1), 0xFFE45649);
    text->setDark(true);
    EXPECT_EQ(text->colourAt(1), 0xFFE06C75);
}

// Large results are prepared on another thread and small ones before setXml returns, and the
// checks directly after each call rest on that difference. The danger is a slow old result
// arriving after a quick new one and replacing it.
TEST(XmlOutputView, ALargeResultIsPreparedAwayFromTheWindowAndTheNewestWins)
{
    // Numbers the comments from 0, so snippet(9000, "large") ends with "large 8999", and finding
    // that text proves that the end has arrived too. A step is about 77 characters long, so 9000
    // of them come to some 690,000. The word tells the results apart when two are under way.
    const auto snippet = [](int steps, const char* word) {
        QString xml = QStringLiteral("<fmxmlsnippet type=\"FMObjectList\">");
        for (int i = 0; i < steps; ++i) {
            xml += QStringLiteral("<Step enable=\"True\" id=\"89\" name=\"# (comment)\"><Text>%1 %2</Text></Step>")
                       .arg(QLatin1String(word))
                       .arg(i);
        }
        return xml + QStringLiteral("</fmxmlsnippet>");
    };
    XmlOutput view;
    view.resize(800, 600);
    view.show();
    XmlTextView* text = view.textView();

    // Over half a megabyte: the window is free at once and the text follows, whole.
    view.setXml(snippet(9000, "large"));
    // Valid because the test has not returned to the event loop since setXml: even a finished
    // preparation could not have been delivered yet. Adding a wait or processEvents before this
    // line would make it depend on speed.
    EXPECT_TRUE(text->toPlainText().isEmpty()) << "prepared on another thread";
    ASSERT_TRUE(test::waitUntil([&] { return text->toPlainText().contains(QStringLiteral("large 8999")); }, 20000));
    // A step takes three lines, its opening tag, its Text element and its closing tag, so 9000
    // steps need at least 27,000 rows before the root's own lines and any wrapping are counted.
    EXPECT_GE(text->rowCount(), 3 * 9000) << "a line for each step's start, text and end";

    // A result that arrives while a larger one is still being prepared is the one shown.
    view.setXml(snippet(9000, "stale"));
    view.setXml(snippet(3, "fresh"));
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("fresh 2")));
    // qWait keeps the event loop running, so a late delivery of the stale result would be carried
    // out and seen. A plain sleep would hold it back and the next check would pass without proving
    // anything.
    QTest::qWait(1500);
    EXPECT_FALSE(text->toPlainText().contains(QStringLiteral("stale"))) << text->rowCount();

    // Narrower, the long lines wrap into more rows; everything can be selected and copied as it is.
    const int wide = text->rowCount();
    view.resize(300, 600);
    // The resize must reach the text view through the layout before its rows are counted again.
    QApplication::processEvents();
    EXPECT_GT(text->rowCount(), wide);
    text->selectAll();
    // Wrapping adds rows on the screen but must add no line breaks to the text, so the selection
    // has to equal the text exactly even at this width.
    EXPECT_EQ(text->selectedText(), text->toPlainText());
}

// Takes a project through import, use, rename, refresh and deletion, in that order, each stage
// using what the last one left. The names asserted change with it: "Badges" after the import and
// "Badges 2" after the rename, which the refresh must keep and the deletion question must contain.
TEST_F(Workspace, ReferencesAreCheckedAgainstTheSelectedProject)
{
    const QString exportPath =
        QStringLiteral(STEPWRIGHT_CORPUS_DIR "/saxml/Blue-Kachina__fm-doc-saxml__EverythingBagel.xml");
    // The export is not required for the rest of the suite. GTEST_SKIP returns from the test, so
    // nothing below runs without the file.
    if (!QFile::exists(exportPath)) {
        GTEST_SKIP() << "no corpus export at " << exportPath.toStdString();
    }
    ProjectRow* row = screen->findChild<ProjectRow*>(QStringLiteral("projectRow"));
    ASSERT_TRUE(
        test::waitUntil([&] { return row->findChild<QComboBox*>(QStringLiteral("projectSelector"))->isVisible(); }));
    EXPECT_EQ(row->findChild<QComboBox*>(QStringLiteral("projectSelector"))->currentText(),
              QStringLiteral("No project"));
    EXPECT_FALSE(row->findChild<QAbstractButton*>(QStringLiteral("deleteButton"))->isVisible());
    // The row and the import dialog each have a button called addButton. Lookups therefore start
    // from the row or from the dialog, never from the whole screen, where the answer would depend
    // on the order of the children.
    row->findChild<QAbstractButton*>(QStringLiteral("addButton"))->click();
    ProjectImportDialog* dialog = row->importDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->findChild<QAbstractButton*>(QStringLiteral("addButton"))->isEnabled());
    // Hands the path straight to the dialog, so no file chooser opens. The name field is filled
    // from the file's name without its extension, which the next check reads at once.
    dialog->readFile(exportPath);
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("nameField"))->text(),
              QStringLiteral("Blue-Kachina__fm-doc-saxml__EverythingBagel"));
    dialog->findChild<QLineEdit*>(QStringLiteral("nameField"))->clear();
    EXPECT_FALSE(dialog->findChild<QAbstractButton*>(QStringLiteral("addButton"))->isEnabled()) << "a name is needed";
    dialog->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("Badges"));
    dialog->findChild<QAbstractButton*>(QStringLiteral("addButton"))->click();
    EXPECT_TRUE(dialog->isParsing());
    // The streamed message is evaluated just when the wait fails, that is, when the row still
    // reports a dialog. After a success the dialog pointer may no longer be valid and must not be
    // used below.
    ASSERT_TRUE(test::waitUntil([&] { return row->importDialog() == nullptr; }, 30000))
        << dialog->findChild<QLabel*>(QStringLiteral("errorLabel"))->text().toStdString();
    // The dialog closing and the new project becoming the selected one are separate steps, so the
    // selector gets a wait of its own. The notice is read after both.
    ASSERT_TRUE(test::waitUntil([&] {
        return row->findChild<QComboBox*>(QStringLiteral("projectSelector"))->currentText() == QStringLiteral("Badges");
    }));
    EXPECT_EQ(screen->findChild<Notices*>(QStringLiteral("notice"))->plainText(),
              QStringLiteral("Project added: Badges"));
    EXPECT_TRUE(row->findChild<QAbstractButton*>(QStringLiteral("deleteButton"))->isVisible());

    // The result names a table the project does not have: the checks say so above the XML.
    generate(QStringLiteral("Mark invoices as paid"));
    ASSERT_TRUE(screen->findChild<XmlOutput*>(QStringLiteral("generateOutput"))
                    ->findChild<QLabel*>(QStringLiteral("xmlFindings"))
                    ->isVisible());
    EXPECT_TRUE(screen->findChild<XmlOutput*>(QStringLiteral("generateOutput"))
                    ->findChild<QLabel*>(QStringLiteral("xmlFindings"))
                    ->text()
                    .contains(QStringLiteral("Invoices")))
        << screen->findChild<XmlOutput*>(QStringLiteral("generateOutput"))
               ->findChild<QLabel*>(QStringLiteral("xmlFindings"))
               ->text()
               .toStdString();

    // Each finding once (the backend checked the same project), counted in the header in the warning colours.
    const QStringList findings = screen->findChild<XmlOutput*>(QStringLiteral("generateOutput"))
                                     ->findChild<QLabel*>(QStringLiteral("xmlFindings"))
                                     ->text()
                                     .split(QLatin1Char('\n'))
                                     .mid(1);
    // The layout and the table "Invoices", each missing once (not again in the application's own wording).
    EXPECT_EQ(findings.size(), 2) << findings.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(screen->findChild<XmlOutput*>(QStringLiteral("generateOutput"))
                  ->findChild<QLabel*>(QStringLiteral("xmlHeaderTitle"))
                  ->text(),
              QStringLiteral("Valid XML \u00B7 %1 checks to review").arg(findings.size()));
    // The backend sent them as rules and names: they are worded in the interface's language.
    EXPECT_TRUE(findings.filter(QStringLiteral("Table \u201CInvoices\u201D is not in the project")).size() == 1)
        << findings.join(QLatin1Char('|')).toStdString();
    // Switching the language must reword findings that are already on the screen, without
    // generating again. That works because they are kept as rules and names and turned into text
    // when shown; stored sentences would stay English.
    container.localeProvider().setLocale("es");
    auto findingsText = [&] {
        return screen->findChild<XmlOutput*>(QStringLiteral("generateOutput"))
            ->findChild<QLabel*>(QStringLiteral("xmlFindings"))
            ->text();
    };
    EXPECT_TRUE(test::waitUntil([&] { return findingsText().contains(QStringLiteral("Comprobaciones")); }));
    const QString spanish = findingsText();
    EXPECT_TRUE(spanish.contains(QStringLiteral("La tabla \u00ABInvoices\u00BB no est\u00E1 en el proyecto")))
        << spanish.toStdString();
    // Steps are counted from 1 for the reader. The first step of the scripted answer goes to the
    // missing layout, so its finding carries this number.
    EXPECT_TRUE(spanish.contains(QStringLiteral("paso 1: "))) << spanish.toStdString();
    container.localeProvider().setLocale("en");

    // Renamed, then refreshed from a new export (its name stays), then deleted back to no project.
    dialogs::setNextAnswer(
        dialogs::FromProposal([](const QString& name) { return std::optional<QString>(name + QStringLiteral(" 2")); }));
    // Both answers are set before either question is asked, so the clicks below do not wait for a
    // person. The rename answer appends " 2" to the proposed name, making "Badges 2". This one
    // agrees just when the question names the renamed project, so a stale name would leave the
    // project undeleted and fail the count below.
    dialogs::setNextAnswer(dialogs::Decision(
        [](const QString& question) { return question == QStringLiteral("Delete project \"Badges 2\"?"); }));
    row->findChild<QToolButton*>(QStringLiteral("renameButton"))->click();
    ASSERT_TRUE(test::waitUntil([&] {
        return row->findChild<QComboBox*>(QStringLiteral("projectSelector"))->currentText()
               == QStringLiteral("Badges 2");
    }));
    row->findChild<QToolButton*>(QStringLiteral("refreshButton"))->click();
    ProjectImportDialog* refresh = row->importDialog();
    ASSERT_NE(refresh, nullptr);
    EXPECT_FALSE(refresh->findChild<QLineEdit*>(QStringLiteral("nameField"))->isVisible())
        << "a refresh keeps the name";
    refresh->readFile(exportPath);
    refresh->findChild<QAbstractButton*>(QStringLiteral("addButton"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return row->importDialog() == nullptr; }, 30000))
        << refresh->findChild<QLabel*>(QStringLiteral("errorLabel"))->text().toStdString();
    // Waits for the text and not for visibility, since a notice from an earlier step may still be
    // showing.
    ASSERT_TRUE(test::waitUntil([&] {
        return screen->findChild<Notices*>(QStringLiteral("notice"))->plainText()
               == QStringLiteral("Project refreshed: Badges 2");
    }));
    EXPECT_EQ(row->findChild<QComboBox*>(QStringLiteral("projectSelector"))->currentText(), QStringLiteral("Badges 2"));
    row->findChild<QAbstractButton*>(QStringLiteral("deleteButton"))->click();
    // One entry is left when the project is gone: the "No project" item, which the list keeps at
    // the top.
    ASSERT_TRUE(
        test::waitUntil([&] { return row->findChild<QComboBox*>(QStringLiteral("projectSelector"))->count() == 1; }));
    EXPECT_EQ(row->findChild<QComboBox*>(QStringLiteral("projectSelector"))->currentText(),
              QStringLiteral("No project"));
    EXPECT_FALSE(row->findChild<QAbstractButton*>(QStringLiteral("deleteButton"))->isVisible());
}

// A single script is followed through the Explain and Improve tabs: pasted, analysed, explained,
// its problems carried over, improved, and explained again with a stop. Tab 1 is Improve and tab 2
// is Explain. The order matters, as the request text comes from the finished explanation and the
// second run starts with the first one's text on the screen.
TEST_F(Workspace, PasteExplainWhileItStreamsCarryProblemsAndImprove)
{
    // Nothing of FileMaker's on the pasteboard, then too many steps, then a script.
    pasteboard->setText("just prose");
    screen->findChild<QTabWidget*>(QStringLiteral("workspaceTabs"))->setCurrentIndex(2);
    screen->findChild<QPushButton*>(QStringLiteral("explainPasteButton"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return screen->findChild<Notices*>(QStringLiteral("notice"))->isVisible(); }));
    EXPECT_EQ(screen->findChild<Notices*>(QStringLiteral("notice"))->plainText(),
              QStringLiteral("No FileMaker script found in clipboard."));
    std::string large = "<fmxmlsnippet type=\"FMObjectList\">";
    // 201 steps is one more than the maximum of 200 named in the message, so this tests the limit
    // at its edge. The step count is also what tells this notice from the previous one in the wait
    // below.
    for (int i = 0; i < 201; ++i) {
        large += "<Step enable=\"True\" id=\"93\" name=\"Beep\"/>";
    }
    large += "</fmxmlsnippet>";
    pasteboard->writeItem(kStepsType, large);
    screen->findChild<QPushButton*>(QStringLiteral("explainPasteButton"))->click();
    ASSERT_TRUE(test::waitUntil([&] {
        return screen->findChild<Notices*>(QStringLiteral("notice"))->plainText().contains(QStringLiteral("201"));
    }));
    EXPECT_EQ(screen->findChild<Notices*>(QStringLiteral("notice"))->plainText(),
              QStringLiteral("Script too large (201 steps). Maximum is 200."));

    const std::string script = exampleScriptXml();
    pasteboard->writeItem(kStepsType, script);
    screen->findChild<QPushButton*>(QStringLiteral("explainPasteButton"))->click();
    ASSERT_TRUE(
        test::waitUntil([&] { return screen->findChild<QLabel*>(QStringLiteral("explainCardText"))->isVisible(); }));
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("explainCardText"))
                    ->text()
                    .startsWith(QStringLiteral("Script \u2014 ")))
        << screen->findChild<QLabel*>(QStringLiteral("explainCardText"))->text().toStdString();
    EXPECT_FALSE(screen->findChild<QPushButton*>(QStringLiteral("explainPasteButton"))->isVisible());
    ASSERT_TRUE(screen->findChild<QWidget*>(QStringLiteral("analysisCard"))->isVisible());
    QStringList analysis;
    // Collects the text of all labels in the card and searches the joined string, so the test does
    // not depend on which label holds the layouts or in what order they stand.
    for (QLabel* label : screen->findChild<QWidget*>(QStringLiteral("analysisCard"))->findChildren<QLabel*>()) {
        analysis << label->text();
    }
    EXPECT_TRUE(analysis.join(QLatin1Char('|')).contains(QStringLiteral("Layouts: Invoices")))
        << analysis.join(QLatin1Char('|')).toStdString();

    // The pasted script goes to the pasteboard as the script workspace's text, and stays pasted.
    screen->findChild<QToolButton*>(QStringLiteral("explainCardCopyText"))->click();
    // Compares with scriptText applied to the same XML that was pasted, so the test checks that
    // the button puts this conversion on the pasteboard and does not fix the wording of the steps
    // itself.
    ASSERT_TRUE(test::waitUntil([&] { return pasteboard->text() == scriptText(script); }))
        << pasteboard->text().value_or("(none)");
    EXPECT_EQ(screen->findChild<Notices*>(QStringLiteral("notice"))->plainText(), QStringLiteral("Copied as text."));
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("explainCardText"))->isVisible());

    // The explanation grows in as it streams.
    screen->findChild<QPushButton*>(QStringLiteral("explainButton"))->click();
    GenerationNotifier& explain = container.generationProvider(GenerationMode::explain);
    // Each poll of the condition records how long the shown text is, and the set keeps each length
    // once. Filling it inside the wait is the point: after the wait just the final length could be
    // seen.
    std::set<qsizetype> lengths;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            lengths.insert(screen->findChild<QTextBrowser*>(QStringLiteral("explanation"))->toPlainText().size());
            return !explain.state().isLoading && explain.state().explanation.has_value();
        },
        10000));
    // Zero is the empty view before the first piece and is not growth. The four scripted pieces
    // can give up to four lengths; asking for three leaves room for one piece that arrives between
    // two polls.
    lengths.erase(0);
    EXPECT_GE(lengths.size(), 3U) << "the text grew in at least three steps";
    EXPECT_TRUE(screen->findChild<QTextBrowser*>(QStringLiteral("explanation"))
                    ->toPlainText()
                    .contains(QStringLiteral("Problems detected")));
    ASSERT_TRUE(screen->findChild<QPushButton*>(QStringLiteral("fixButton"))->isVisible());
    EXPECT_EQ(screen->findChild<QPushButton*>(QStringLiteral("fixButton"))->text(),
              QStringLiteral("Fix these issues \u00B7 2 credits"));

    // The problems go to the Improve tab; nothing is sent until the user asks.
    screen->findChild<QPushButton*>(QStringLiteral("fixButton"))->click();
    EXPECT_EQ(screen->findChild<QTabWidget*>(QStringLiteral("workspaceTabs"))->currentIndex(), 1);
    EXPECT_TRUE(screen->findChild<QPlainTextEdit*>(QStringLiteral("requestField"))
                    ->toPlainText()
                    .startsWith(QStringLiteral("Fix the issues listed below.")));
    EXPECT_TRUE(screen->findChild<QPlainTextEdit*>(QStringLiteral("requestField"))
                    ->toPlainText()
                    .contains(QStringLiteral("SUGGESTIONS (apply only if safe):")));
    EXPECT_TRUE(
        screen->findChild<QLabel*>(QStringLiteral("improveCardText"))->text().endsWith(QStringLiteral("2 credits")));
    EXPECT_FALSE(container.generationProvider(GenerationMode::improve).state().isLoading);
    screen->findChild<QPushButton*>(QStringLiteral("improveButton"))->click();
    GenerationNotifier& improve = container.generationProvider(GenerationMode::improve);
    ASSERT_TRUE(test::waitUntil([&] { return improve.state().xml.has_value(); }, 10000));
    EXPECT_TRUE(screen->findChild<XmlOutput*>(QStringLiteral("improveOutput"))->isVisible());
    EXPECT_TRUE(screen->findChild<XmlOutput*>(QStringLiteral("improveOutput"))
                    ->findChild<XmlTextView*>(QStringLiteral("xmlText"))
                    ->toPlainText()
                    .contains(QStringLiteral("Set Error Capture")));

    // Stopped while it streams: loading ends at once and what arrived stays, without an error.
    screen->findChild<QTabWidget*>(QStringLiteral("workspaceTabs"))->setCurrentIndex(2);
    screen->findChild<QPushButton*>(QStringLiteral("explainButton"))->click();
    // Needs loading and text together: text alone would also be true of a finished run. It also
    // counts on the new run having dropped the first explanation, otherwise the old text would
    // satisfy it and "Suggestions" would be found below.
    ASSERT_TRUE(test::waitUntil([&] { return explain.state().isLoading && explain.state().explanation; }, 10000));
    ASSERT_TRUE(screen->findChild<QPushButton*>(QStringLiteral("stopExplainButton"))->isVisible());
    screen->findChild<QPushButton*>(QStringLiteral("stopExplainButton"))->click();
    // Read directly after the click, so stopping must take effect in the window without waiting
    // for the server to confirm.
    EXPECT_FALSE(explain.state().isLoading);
    EXPECT_FALSE(explain.state().error.has_value());
    const QString partial = screen->findChild<QTextBrowser*>(QStringLiteral("explanation"))->toPlainText();
    EXPECT_FALSE(partial.isEmpty());
    EXPECT_FALSE(partial.contains(QStringLiteral("Suggestions"))) << "the rest never came";
    EXPECT_FALSE(screen->findChild<QPushButton*>(QStringLiteral("stopExplainButton"))->isVisible());
    // The condition is never true, so this just runs the event loop for 600 milliseconds and its
    // result is ignored on purpose. Counting the scripted delay of 120 milliseconds once for each
    // of the four pieces gives 480, which fits inside. A piece still accepted after the stop would
    // lengthen the text compared next.
    test::waitUntil([] { return false; }, 600); // the answer's remaining pieces would have come by now
    EXPECT_EQ(screen->findChild<QTextBrowser*>(QStringLiteral("explanation"))->toPlainText(), partial);

    // Closing the card brings the paste button back; the result stays.
    screen->findChild<QTabWidget*>(QStringLiteral("workspaceTabs"))->setCurrentIndex(1);
    screen->findChild<QToolButton*>(QStringLiteral("improveCardClose"))->click();
    EXPECT_TRUE(screen->findChild<QPushButton*>(QStringLiteral("improvePasteButton"))->isVisible());
    EXPECT_TRUE(screen->findChild<XmlOutput*>(QStringLiteral("improveOutput"))->isVisible());
}

// The credits go from 20 to 19 for the generation and back to 20 for the feedback. Waiting for 19
// first matters, because otherwise the later wait for 20 could be met by a balance that had not
// yet been charged.
TEST_F(Workspace, BadFeedbackEarnsTheRewardShownLive)
{
    generate(QStringLiteral("Mark invoices as paid"));
    ASSERT_TRUE(test::waitUntil([&] { return balance() == 19; }));
    // The reward reaches the screen through the profile's live channel: it must be listening first.
    ASSERT_TRUE(test::waitUntil([&] { return container.realtimeClient().isJoined(ProfileNotifier::kChannel); }, 10000));
    FeedbackWidget* feedback = screen->findChild<FeedbackWidget*>(QStringLiteral("generateFeedback"));
    feedback->findChild<QPushButton*>(QStringLiteral("badButton"))->click();
    EXPECT_TRUE(feedback->isProblemFormShown());
    EXPECT_FALSE(feedback->findChild<QPushButton*>(QStringLiteral("submitButton"))->isEnabled()) << "a category first";
    feedback->categoryChips()[2]->click();
    EXPECT_TRUE(feedback->findChild<QPushButton*>(QStringLiteral("submitButton"))->isEnabled());
    feedback->findChild<QPlainTextEdit*>(QStringLiteral("notesField"))
        ->setPlainText(QStringLiteral("  The field is misspelt.  "));
    // click() does not move the focus, so it is put on the button by hand, as it would be for a
    // keyboard user. The form then gives way to the thanks, and the focus must land inside the
    // panel instead of being lost with the button.
    feedback->findChild<QPushButton*>(QStringLiteral("submitButton"))->setFocus();
    feedback->findChild<QPushButton*>(QStringLiteral("submitButton"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return feedback->isThanking(); }));
    EXPECT_TRUE(feedback->isAncestorOf(screen->window()->focusWidget())) << "the keyboard stays in the panel";
    // The credit arrives through the profile's live channel; the notice shows once and the rewards are cleared.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return screen->findChild<Notices*>(QStringLiteral("notice"))->plainText()
                   == QStringLiteral("You earned 1 credit for your feedback.");
        },
        10000));
    ASSERT_TRUE(test::waitUntil([&] { return balance() == 20; }));
    EXPECT_EQ(screen->findChild<UsageIndicator*>(QStringLiteral("usageIndicator"))
                  ->findChild<QLabel*>(QStringLiteral("label"))
                  ->text(),
              QStringLiteral("20 credits"));
    // Showing the notice is followed by clearing the pending rewards, which takes another round
    // through the profile. Until it reaches 0 the same reward could be announced again.
    ASSERT_TRUE(test::waitUntil(
        [&] { return container.profileNotifierProvider().profile().value_or(Profile{}).pendingFeedbackRewards == 0; }));
}

// Uses the scripts answer so that the copy from history can be recognised by its type: the stored
// item must still know that it holds scripts and not steps.
TEST_F(Workspace, HistoryOpensAnItemAndCopiesItAgain)
{
    generate(QStringLiteral("Multiple scripts for the weekly jobs"));
    ASSERT_TRUE(container.generationProvider(GenerationMode::generate).state().xml.has_value());
    screen->findChild<QToolButton*>(QStringLiteral("historyButton"))->click();
    ASSERT_EQ(root->page(), RootWidget::Page::history);
    HistoryScreen* history = root->historyScreen();
    ASSERT_TRUE(test::waitUntil([&] { return history->items().size() == 1; }))
        << history->items().size() << " "
        << history->findChild<QLabel*>(QStringLiteral("errorLabel"))->text().toStdString();
    HistoryItem* item = history->items().front();
    EXPECT_EQ(item->findChild<QLabel*>(QStringLiteral("historyPrompt"))->text(),
              QStringLiteral("Multiple scripts for the weekly jobs"));
    history->openDetail(item->generation());
    ASSERT_NE(history->detail(), nullptr);
    ASSERT_NE(history->detail()->findChild<QPushButton*>(QStringLiteral("copyButton")), nullptr);
    // The clipboard belongs to the application and outlives a fixture, so an earlier test may have
    // left scripts on it. Replacing the contents makes the check below prove that this copy took
    // place.
    pasteboard->setText("");
    history->detail()->findChild<QPushButton*>(QStringLiteral("copyButton"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return history->findChild<Notices*>(QStringLiteral("notice"))->isVisible(); }));
    EXPECT_TRUE(test::waitUntil([&] { return history->detail() == nullptr; })) << "the dialog closed";
    EXPECT_EQ(history->findChild<Notices*>(QStringLiteral("notice"))->plainText(), QStringLiteral("Copied!"));
    EXPECT_TRUE(pasteboard->data(kScriptsType).has_value()) << "copied again as the scripts it holds";

    // Rating: the thumbs follow the stored verdict once the list has reloaded.
    item->findChild<QToolButton*>(QStringLiteral("helpfulButton"))->click();
    ASSERT_TRUE(test::waitUntil([&] {
        // Asks for the items anew on each poll, as reloading the list may replace the rows. The
        // verdict is read from the stored generation and not from the button, so a button that
        // merely looks pressed does not satisfy it.
        const QList<HistoryItem*> items = history->items();
        return items.size() == 1 && items.front()->generation().feedback == Feedback::good;
    }));
    history->findChild<QToolButton*>(QStringLiteral("backButton"))->click();
    EXPECT_EQ(root->page(), RootWidget::Page::signedIn);
}

TEST_F(Workspace, HistoryShowsAnExplanationAsTextUnderItsKind)
{
    pasteboard->writeItem(kStepsType, exampleScriptXml());
    screen->findChild<QTabWidget*>(QStringLiteral("workspaceTabs"))->setCurrentIndex(2);
    screen->findChild<QPushButton*>(QStringLiteral("explainPasteButton"))->click();
    ASSERT_TRUE(
        test::waitUntil([&] { return screen->findChild<QPushButton*>(QStringLiteral("explainButton"))->isVisible(); }));
    screen->findChild<QPushButton*>(QStringLiteral("explainButton"))->click();
    GenerationNotifier& explain = container.generationProvider(GenerationMode::explain);
    // The explanation must have finished before history is opened, since the last lines compare
    // the copied text with the complete explanation in the state.
    ASSERT_TRUE(test::waitUntil([&] { return !explain.state().isLoading && explain.state().explanation; }, 10000));

    root->openHistory();
    HistoryScreen* history = root->historyScreen();
    ASSERT_TRUE(test::waitUntil([&] { return history->items().size() == 1; }));
    HistoryItem* item = history->items().front();
    EXPECT_EQ(item->findChild<QLabel*>(QStringLiteral("typeBadge"))->text(), QStringLiteral("Explain"));
    EXPECT_FALSE(
        item->findChild<QLabel*>(QStringLiteral("historyPrompt"))->text().startsWith(QStringLiteral("Explain: ")))
        << "titled by the script's name";
    history->openDetail(item->generation());
    ASSERT_NE(history->detail(), nullptr);
    // Looks for the absence of the button, not for a hidden one, so the dialog must not create it
    // for an explanation.
    EXPECT_EQ(history->detail()->findChild<QPushButton*>(QStringLiteral("copyButton")), nullptr)
        << "an explanation holds nothing for FileMaker";
    auto* text = history->detail()->findChild<QTextBrowser*>(QStringLiteral("detailExplanation"));
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->toPlainText().contains(QStringLiteral("###"))) << "shown rendered, not as Markdown source";
    pasteboard->setText("");
    history->detail()->findChild<QPushButton*>(QStringLiteral("copyTextButton"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return history->detail() == nullptr; }));
    EXPECT_EQ(history->findChild<Notices*>(QStringLiteral("notice"))->plainText(), QStringLiteral("Copied!"));
    // The dialog displays rendered text but copies the Markdown source, headings marked with ###
    // included. Copying the displayed text would fail here.
    EXPECT_EQ(pasteboard->text().value_or(""), *explain.state().explanation);
}

TEST_F(Workspace, TheKeyboardAndTheWordsFollowTheWork)
{
    // An example goes into the prompt, and so does the keyboard.
    screen->findChild<ExamplePrompts*>()->chips().front()->click();
    auto* prompt = screen->findChild<QPlainTextEdit*>(QStringLiteral("promptField"));
    EXPECT_EQ(prompt->toPlainText(), ExamplePrompts::prompts()[0]);
    // focusWidget tells which child of the screen would have the keyboard and does not require the
    // window to be active, which suits an offscreen run.
    EXPECT_EQ(screen->focusWidget(), prompt);

    // With nothing pasted, Explain and Improve say what to do first.
    for (const char* tab : {"explain", "improve"}) {
        auto* hint = screen->findChild<QLabel*>(QLatin1String(tab) + QStringLiteral("PasteHint"));
        ASSERT_NE(hint, nullptr) << tab;
        // These labels sit on tabs that are not in front, where isVisible is false whatever the
        // label's own state. isHidden tells whether the label itself was hidden, so it gives the
        // right answer for both tabs.
        EXPECT_FALSE(hint->isHidden()) << tab;
        EXPECT_EQ(hint->text(),
                  QStringLiteral("In FileMaker, select the steps and copy them (Ctrl+C), then press Paste from "
                                 "FileMaker."));
    }

    // An explanation stopped half-way says that what stands is partial.
    pasteboard->writeItem(kStepsType, exampleScriptXml());
    screen->findChild<QTabWidget*>(QStringLiteral("workspaceTabs"))->setCurrentIndex(2);
    screen->findChild<QPushButton*>(QStringLiteral("explainPasteButton"))->click();
    ASSERT_TRUE(
        test::waitUntil([&] { return screen->findChild<QPushButton*>(QStringLiteral("explainButton"))->isVisible(); }));
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("explainPasteHint"))->isHidden());
    screen->findChild<QPushButton*>(QStringLiteral("explainButton"))->click();
    GenerationNotifier& explain = container.generationProvider(GenerationMode::explain);
    // Waits for the first piece and stops right there, so the run ends with some text but not all
    // of it. Stopping before any text would leave nothing that the note could call partial.
    ASSERT_TRUE(test::waitUntil([&] { return explain.state().explanation.has_value(); }, 10000));
    screen->findChild<QPushButton*>(QStringLiteral("stopExplainButton"))->click();
    auto* note = screen->findChild<QLabel*>(QStringLiteral("stoppedNote"));
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text(), QStringLiteral("Stopped: partial explanation"));
    // Run again: no longer stopped.
    screen->findChild<QPushButton*>(QStringLiteral("explainButton"))->click();
    // The note must go when the new run starts, so it is checked without a wait; the run itself is
    // left unfinished when the test ends.
    EXPECT_TRUE(note->isHidden());
}

// Checks the layout after a result at 1366 by 768. The sizes are compared with the window and the
// font, not with fixed numbers, as these differ between machines.
TEST_F(Workspace, OnALaptopScreenTheResultHasHalfTheWindowAndTheQuestionIsInReach)
{
    root->resize(1366, 768);
    generate(QStringLiteral("Mark invoices as paid"));
    auto* tabs = screen->findChild<QTabWidget*>(QStringLiteral("workspaceTabs"));
    auto* scroller = qobject_cast<QScrollArea*>(tabs->currentWidget());
    ASSERT_NE(scroller, nullptr);
    // The new size and the result's widgets must be laid out before heights and positions mean
    // anything.
    QApplication::processEvents();
    auto* panel = scroller->widget()->findChild<ResultPanel*>();
    ASSERT_NE(panel, nullptr);
    // For a height of 768 the panel must have at least 374 pixels: half is 384, less 10 for
    // margins.
    EXPECT_GE(panel->height(), root->height() / 2 - 10) << "the result has half the window";
    // The question whether the result is correct, seen without scrolling back and forth: in the viewport.
    auto* good = screen->findChild<FeedbackWidget*>(QStringLiteral("generateFeedback"))
                     ->findChild<QPushButton*>(QStringLiteral("goodButton"));
    // The button's corner is mapped into the viewport's coordinates, which already take scrolling
    // into account. Comparing with the inner widget instead would accept a button that lies below
    // the visible part.
    const QRect seen(good->mapTo(scroller->viewport(), QPoint(0, 0)), good->size());
    EXPECT_TRUE(scroller->viewport()->rect().contains(seen))
        << seen.y() << "+" << seen.height() << " in " << scroller->viewport()->height();
    auto* prompt = screen->findChild<QPlainTextEdit*>(QStringLiteral("promptField"));
    // The limit is three lines of the field's own font plus 18 pixels for its frame and padding.
    // With a line spacing of 16, for example, the prompt must stay below 66 pixels.
    EXPECT_LT(prompt->height(), prompt->fontMetrics().lineSpacing() * 3 + 18) << "the prompt folded";
}

// Generates first so that the result's buttons and the feedback row are part of the order. Each
// tab is brought to the front and laid out before it is examined, because the reading order is
// judged from positions. The helper returns the widgets out of order, so an empty list is a pass
// and a failure lists them.
TEST_F(Workspace, TabFollowsTheReadingOrder)
{
    generate(QStringLiteral("Mark invoices as paid"));
    auto* tabs = screen->findChild<QTabWidget*>(QStringLiteral("workspaceTabs"));
    for (int index = 0; index < tabs->count(); ++index) {
        tabs->setCurrentIndex(index);
        QApplication::processEvents();
        auto* page = qobject_cast<QScrollArea*>(tabs->widget(index))->widget();
        EXPECT_EQ(test::outOfReadingOrder(page), QStringList()) << "tab " << index;
    }
}

TEST_F(Workspace, SpanishMidFlowChangesEveryVisibleText)
{
    generate(QStringLiteral("Mark invoices as paid"));
    ASSERT_TRUE(screen->findChild<XmlOutput*>(QStringLiteral("generateOutput"))->isVisible());
    // The language changes while a result is on the screen, so texts made when it arrived have to
    // be made again, not just the fixed labels. After the first tab's title has changed the others
    // are read without further waits, so the whole screen must be reworded in the same step.
    container.localeProvider().setLocale("es");
    ASSERT_TRUE(test::waitUntil([&] {
        return screen->findChild<QTabWidget*>(QStringLiteral("workspaceTabs"))->tabText(0) == QStringLiteral("Generar");
    }));
    EXPECT_EQ(screen->findChild<QTabWidget*>(QStringLiteral("workspaceTabs"))->tabText(1), QStringLiteral("Mejorar"));
    EXPECT_EQ(screen->findChild<QTabWidget*>(QStringLiteral("workspaceTabs"))->tabText(2), QStringLiteral("Explicar"));
    EXPECT_EQ(screen->findChild<QPushButton*>(QStringLiteral("generateButton"))->text(), QStringLiteral("Generar XML"));
    EXPECT_EQ(screen->findChild<QComboBox*>(QStringLiteral("outputFormat"))->itemText(0),
              QStringLiteral("Pasos de script"));
    EXPECT_EQ(screen->findChild<XmlOutput*>(QStringLiteral("generateOutput"))
                  ->findChild<QLabel*>(QStringLiteral("xmlHeaderTitle"))
                  ->text(),
              QStringLiteral("XML v\u00E1lido"));
    EXPECT_EQ(screen->findChild<XmlOutput*>(QStringLiteral("generateOutput"))
                  ->findChild<QPushButton*>(QStringLiteral("copyButton"))
                  ->text(),
              QStringLiteral("Copiar para FileMaker"));
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("generateHint"))
                    ->text()
                    .startsWith(QStringLiteral("Pega en FileMaker")));
    // A text built from a number and a plural form, so it shows that the balance is worded afresh
    // and not merely looked up. The 19 is the balance after the one generation above.
    EXPECT_EQ(screen->findChild<UsageIndicator*>(QStringLiteral("usageIndicator"))
                  ->findChild<QLabel*>(QStringLiteral("label"))
                  ->text(),
              QStringLiteral("19 cr\u00E9ditos"));
    EXPECT_EQ(screen->findChild<FeedbackWidget*>(QStringLiteral("generateFeedback"))
                  ->findChild<QPushButton*>(QStringLiteral("goodButton"))
                  ->text(),
              QStringLiteral("Correcto"));
    EXPECT_EQ(screen->findChild<QToolButton*>(QStringLiteral("historyButton"))->toolTip(),
              QStringLiteral("Historial de generaciones"));
    EXPECT_EQ(screen->findChild<ProjectRow*>(QStringLiteral("projectRow"))
                  ->findChild<QComboBox*>(QStringLiteral("projectSelector"))
                  ->itemText(0),
              QStringLiteral("Sin proyecto"));
    container.localeProvider().setLocale("en");
}

class WorkspaceWithoutCredits : public Workspace
{
protected:
    // The amount has to go through the base constructor: the server is started there, and setting
    // it in SetUp would come too late for the sign-up.
    WorkspaceWithoutCredits()
        : Workspace(0)
    {}
};

// With a balance of 0 the refusal must come from the application itself. The screen's error shows
// the refusal, and the empty history at the end shows that no generation was recorded.
TEST_F(WorkspaceWithoutCredits, GenerationIsRefusedBeforeAnyRequest)
{
    EXPECT_EQ(screen->findChild<UsageIndicator*>(QStringLiteral("usageIndicator"))
                  ->findChild<QLabel*>(QStringLiteral("label"))
                  ->text(),
              QStringLiteral("0 credits"));
    // 0 and -3 must give the same colour, so a balance below zero looks no different from none.
    EXPECT_EQ(screen->findChild<UsageIndicator*>(QStringLiteral("usageIndicator"))->colourFor(0),
              UsageIndicator::colourFor(-3))
        << "red below one";
    // At none the banner stays, with the way to buy more.
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("lowCreditBanner"))->isVisible());
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("lowCreditText"))->text(), QStringLiteral("Out of credits"));
    // generate returns as soon as isLoading is false, which also holds when nothing was started,
    // so the helper serves for a refusal too.
    generate(QStringLiteral("Mark invoices as paid"));
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("generateError"))->isVisible());
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("generateError"))->text(),
              QStringLiteral("No credits remaining. Purchase more to continue."));
    EXPECT_FALSE(screen->findChild<QLabel*>(QStringLiteral("generateHint"))->isVisible());
    EXPECT_FALSE(screen->findChild<FeedbackWidget*>(QStringLiteral("generateFeedback"))->isVisible());
    EXPECT_TRUE(screen->findChild<XmlOutput*>(QStringLiteral("generateOutput"))
                    ->findChild<QLabel*>(QStringLiteral("placeholder"))
                    ->isVisible())
        << "the empty placeholder under the banner";
    // Nothing reached the backend: the history is empty.
    runToEnd(container.historyNotifierProvider().refresh());
    const HistoryNotifier::State& history = container.historyNotifierProvider().state();
    ASSERT_TRUE(history.hasData());
    EXPECT_TRUE(history.value->empty());
}

TEST(GenerationErrors, EachKindHasItsText)
{
    // The kind decides whether the message counts. authExpired and unknown replace it with their
    // own text, as the "x" must not appear; serverError shows it when there is one and falls back
    // to a general sentence when there is none; without a kind the message is shown as it stands.
    const std::tuple<std::optional<std::string>, std::optional<GenerationErrorType>, const char*> cases[] = {
        {"x", GenerationErrorType::authExpired, "Your session has expired. Please sign in again."},
        {std::nullopt, GenerationErrorType::serverError, "Generation failed. Please try again."},
        {"Upstream said no", GenerationErrorType::serverError, "Upstream said no"},
        {"Mensaje propio", std::nullopt, "Mensaje propio"},
        {"x", GenerationErrorType::unknown, "Something went wrong. Please try again."},
    };
    for (const auto& [error, type, text] : cases) {
        EXPECT_EQ(localizedGenerationError(error, type), QString::fromUtf8(text)) << text;
    }
}

} // namespace
} // namespace sw
