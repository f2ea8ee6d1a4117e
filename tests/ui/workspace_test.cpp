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
#include "platform/clipboard/clipboard_plugin.h"
#include "platform/clipboard/clipboard_types.h"
#include "platform/clipboard/pasteboard.h"
#include "platform/method_channel.h"
#include "supabase/coroutine_run.h"
#include "supabase/realtime_client.h"
#include "supabase/secret_store.h"
#include "supabase/supabase_client.h"
#include "ui/screens/generate_screen.h"
#include "ui/screens/history_screen.h"
#include "ui/screens/interface_language.h"
#include "ui/screens/login_screen.h"
#include "ui/screens/project_row.h"
#include "ui/screens/root_widget.h"
#include "ui/screens/settings_screen.h"
#include "ui/widgets/example_prompts.h"
#include "ui/widgets/feedback_widget.h"
#include "ui/widgets/usage_indicator.h"
#include "ui/widgets/welcome_banner.h"
#include "ui/widgets/xml_output.h"
#include "wait.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>
#include <QToolButton>

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sw {
namespace {

using nlohmann::ordered_json;

constexpr std::string_view kStepsType = "dyn.ah62d4rv4gk8zuxnxnq";
constexpr std::string_view kScriptsType = "dyn.ah62d4rv4gk8zuxnxkq";

/// What the scripted provider answers, by mode and a piece of the request.
ordered_json scriptedResponses()
{
    const auto step = [](const char* name, ordered_json rest = ordered_json::object()) {
        rest["step"] = name;
        return rest;
    };
    ordered_json responses = ordered_json::array();
    responses.push_back({{"mode", "generate"},
                         {"match", "control character"},
                         {"json", {{"steps", {step("# (comment)", {{"text", "bell \u0007 here"}})}}}}});
    responses.push_back(
        {{"mode", "generate"},
         {"match", "Multiple scripts"},
         {"json",
          {{"scripts",
            {{{"name", "Nightly"}, {"steps", {step("Beep")}}}, {{"name", "Weekly"}, {"steps", {step("Beep")}}}}}}}});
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
    std::ifstream in(std::string(STEPWRIGHT_EXAMPLES_DIR) + "/invoice-followup.json");
    const ordered_json json = ordered_json::parse(in);
    FmXmlConverter converter(false);
    return convertGeneratedJson(json, converter).xml;
}

class Workspace : public ::testing::Test
{
protected:
    static test::ServerProcess::Environment environment(const QTemporaryDir& dir, int credits)
    {
        const QString path = dir.filePath(QStringLiteral("scripted.json"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray::fromStdString(scriptedResponses().dump()));
        file.close();
        return {{QStringLiteral("STEPWRIGHT_PROVIDER"), QStringLiteral("scripted")},
                {QStringLiteral("STEPWRIGHT_SCRIPTED_FILE"), path},
                {QStringLiteral("STEPWRIGHT_SIGNUP_CREDITS"), QString::number(credits)}};
    }

    explicit Workspace(int credits = 20)
        : server(environment(scripts, credits), true)
    {}

    void SetUp() override
    {
        ASSERT_EQ(server.error(), "");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        container.localeProvider().setLocale("en");
        ClipboardPlugin::registerWith(channels, *pasteboard);
        runToEnd(client.restoreSession());
        runToEnd(client.signUp("worker@example.org", "S3cret-pass", ordered_json::object()));
        root = std::make_unique<RootWidget>(container, channels);
        root->setUpdateCheckDelay(24 * 3600 * 1000);
        root->resize(1000, 860);
        root->show();
        ASSERT_TRUE(test::waitUntil([&] { return root->page() == RootWidget::Page::signedIn; }));
        screen = root->generateScreen();
        ASSERT_TRUE(test::waitUntil([&] { return screen->usageIndicator()->isVisible(); }))
            << "the profile loads and the balance shows";
    }

    void TearDown() override
    {
        root.reset();
        channels.removeHandler(ClipboardPlugin::kChannel);
    }

    /// Types a prompt and generates; waits for the result or the error.
    void generate(const QString& prompt)
    {
        screen->promptField()->setPlainText(prompt);
        screen->generateButton()->click();
        GenerationNotifier& notifier = container.generationProvider(GenerationMode::generate);
        ASSERT_TRUE(test::waitUntil([&] { return !notifier.state().isLoading; }, 10000));
    }

    long long balance() { return container.profileNotifierProvider().profile().value_or(Profile{}).credits; }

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
    GenerateScreen* screen = nullptr;
};

TEST_F(Workspace, GenerateStepsThenScriptsAndCopyEachUnderItsType)
{
    EXPECT_TRUE(screen->welcome()->isVisible()) << "before the first result";
    EXPECT_TRUE(screen->examples()->isVisible()) << "under the empty prompt";
    EXPECT_EQ(screen->welcome()->creditsLabel()->text(), QStringLiteral("You have 20 credits available."));
    // An example fills the prompt and the examples go.
    screen->examples()->chips()[2]->click();
    EXPECT_EQ(screen->promptField()->toPlainText(), ExamplePrompts::prompts()[2]);
    EXPECT_FALSE(screen->examples()->isVisible());
    // A prompt of blanks does nothing.
    screen->promptField()->setPlainText(QStringLiteral("   "));
    screen->generateButton()->click();
    EXPECT_FALSE(container.generationProvider(GenerationMode::generate).state().isLoading);

    generate(QStringLiteral("Mark invoices as paid"));
    XmlOutput* output = screen->generateOutput();
    ASSERT_TRUE(output->isVisible());
    EXPECT_EQ(output->headerTitle()->text(), QStringLiteral("Valid XML"));
    EXPECT_TRUE(output->textView()->toPlainText().contains(QStringLiteral("\n  <Step"))) << "two-space indentation";
    EXPECT_TRUE(screen->generateHint()->text().startsWith(QStringLiteral("Paste in FileMaker: Script Workspace")));
    EXPECT_TRUE(screen->generateFeedback()->isVisible());
    EXPECT_FALSE(screen->welcome()->isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return balance() == 19; })) << "the balance follows the charge";
    EXPECT_EQ(screen->usageIndicator()->label()->text(), QStringLiteral("19 credits"));

    output->copyButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return screen->notices()->isVisible(); }));
    EXPECT_EQ(screen->notices()->plainText(), QStringLiteral("Copied to clipboard! Ready to paste in FileMaker."));
    const std::optional<std::string> copied = pasteboard->data(kStepsType);
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(*copied, *container.generationProvider(GenerationMode::generate).state().xml);

    // The hint follows the chosen format without generating again; "Multiple scripts" says what it may cost.
    screen->formatChoice()->setCurrentIndex(2);
    emit screen->formatChoice()->activated(2);
    EXPECT_TRUE(screen->generateHint()->text().contains(QStringLiteral("Custom Functions")));
    emit screen->formatChoice()->activated(1);
    EXPECT_TRUE(screen->scriptsNote()->isVisible());
    EXPECT_EQ(screen->scriptsNote()->text(), QStringLiteral("1-3 credits"));

    generate(QStringLiteral("Multiple scripts for the nightly jobs"));
    ASSERT_TRUE(container.generationProvider(GenerationMode::generate).state().xml.has_value());
    EXPECT_TRUE(screen->generateOutput()->textView()->toPlainText().contains(QStringLiteral("Nightly")));
    screen->generateOutput()->copyButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return pasteboard->data(kScriptsType).has_value(); }))
        << "a scripts result goes under the scripts type";
}

TEST_F(Workspace, TheNextPersonAtTheMachineSeesNothingOfThePrevious)
{
    auto signIn = [&](const char* email) {
        ASSERT_TRUE(test::waitUntil([&] { return root->page() == RootWidget::Page::login; }));
        LoginScreen* login = root->loginScreen();
        EXPECT_TRUE(login->passwordField()->text().isEmpty()) << "no password is left in the form";
        login->emailField()->setText(QString::fromLatin1(email));
        login->passwordField()->setText(QStringLiteral("S3cret-pass"));
        login->signInButton()->click();
        ASSERT_TRUE(test::waitUntil([&] { return root->page() == RootWidget::Page::signedIn; }, 10000));
        EXPECT_TRUE(login->passwordField()->text().isEmpty()) << "cleared after signing in";
        ASSERT_TRUE(test::waitUntil([&] { return container.profileNotifierProvider().profile().has_value(); }));
    };
    auto workOnSomething = [&] {
        generate(QStringLiteral("Mark invoices as paid"));
        ASSERT_TRUE(container.generationProvider(GenerationMode::generate).state().xml.has_value());
        screen->formatChoice()->setCurrentIndex(1);
        emit screen->formatChoice()->activated(1);
        screen->promptField()->setPlainText(QStringLiteral("Confidential: payroll of the board"));
        screen->requestField()->setPlainText(QStringLiteral("Make it faster"));
    };
    auto isEmpty = [&] {
        return screen->promptField()->toPlainText().isEmpty() && screen->requestField()->toPlainText().isEmpty()
               && screen->formatChoice()->currentIndex() == 0
               && !container.generationProvider(GenerationMode::generate).state().xml.has_value();
    };
    runToEnd(client.signUp("other@example.org", "S3cret-pass", ordered_json::object()));
    runToEnd(client.signOut());
    signIn("worker@example.org");

    // The session ends on its own: the same person signing back in finds the work as it was.
    workOnSomething();
    runToEnd(client.signOut());
    signIn("worker@example.org");
    EXPECT_EQ(screen->promptField()->toPlainText(), QStringLiteral("Confidential: payroll of the board"));
    EXPECT_TRUE(container.generationProvider(GenerationMode::generate).state().xml.has_value());

    // It ends again, and someone else signs in: nothing of it is left.
    runToEnd(client.signOut());
    signIn("other@example.org");
    EXPECT_TRUE(isEmpty());

    // A sign-out asked for clears at once, even for the same person signing in again.
    workOnSomething();
    emit root->generateScreen()->settingsRequested();
    ASSERT_TRUE(test::waitUntil([&] { return root->settingsScreen() != nullptr; }));
    root->settingsScreen()->findChild<QPushButton*>(QStringLiteral("tonalButton"))->click();
    signIn("other@example.org");
    EXPECT_TRUE(isEmpty());
}

// The converter refuses what the validator would flag, so a flow cannot produce a failed validation: the view is
// driven directly here.
TEST(XmlOutputView, ShowsValidityMessagesAndTheTextAsGiven)
{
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
        XmlOutput view;
        view.resize(600, 400);
        view.show();
        view.setXml(c.xml);
        view.setValidation(c.valid, c.messages);
        EXPECT_EQ(view.placeholder()->isVisible(), c.placeholder) << c.name;
        EXPECT_EQ(view.copyButton()->isVisible(), !c.placeholder) << c.name;
        if (!c.placeholder) {
            EXPECT_EQ(view.headerTitle()->text(), QString::fromUtf8(c.header)) << c.name;
            EXPECT_EQ(view.messages()->isVisible(), !c.messageText.isEmpty()) << c.name;
            EXPECT_EQ(view.messages()->text(), c.messageText) << c.name;
        }
    }

    // Text that does not parse is shown character for character, still coloured; copying shows its state.
    XmlOutput view;
    view.show();
    const QString broken = QStringLiteral("<a><b></a>\n<c x=\"1\">");
    view.setXml(broken);
    EXPECT_EQ(view.textView()->toPlainText(), broken);
    const QTextBlock first = view.textView()->document()->firstBlock();
    const QList<QTextLayout::FormatRange> formats = first.layout()->formats();
    EXPECT_FALSE(formats.isEmpty()) << "the names are coloured";
    view.setCopying(true);
    EXPECT_FALSE(view.copyButton()->isEnabled());
    EXPECT_EQ(view.copyButton()->text(), QStringLiteral("Copying..."));
    view.setCopying(false);
    EXPECT_EQ(view.copyButton()->text(), QStringLiteral("Copy for FileMaker"));

    // The colours follow the theme: Atom One Light, then Dark.
    const auto nameColour = [&] {
        for (const QTextLayout::FormatRange& range : view.textView()->document()->firstBlock().layout()->formats()) {
            if (range.start == 1) {
                return range.format.foreground().color().rgba();
            }
        }
        return QRgb(0);
    };
    EXPECT_EQ(nameColour(), 0xFFE45649);
    view.highlighter()->setDark(true);
    EXPECT_EQ(nameColour(), 0xFFE06C75);
}

TEST_F(Workspace, ReferencesAreCheckedAgainstTheSelectedProject)
{
    const QString exportPath =
        QStringLiteral(STEPWRIGHT_CORPUS_DIR "/saxml/Blue-Kachina__fm-doc-saxml__EverythingBagel.xml");
    if (!QFile::exists(exportPath)) {
        GTEST_SKIP() << "no corpus export at " << exportPath.toStdString();
    }
    ProjectRow* row = screen->projectRow();
    ASSERT_TRUE(test::waitUntil([&] { return row->selector()->isVisible(); }));
    EXPECT_EQ(row->selector()->currentText(), QStringLiteral("No project"));
    EXPECT_FALSE(row->deleteButton()->isVisible());
    row->addButton()->click();
    ProjectImportDialog* dialog = row->importDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->addButton()->isEnabled());
    dialog->readFile(exportPath);
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("Blue-Kachina__fm-doc-saxml__EverythingBagel"));
    dialog->nameField()->clear();
    EXPECT_FALSE(dialog->addButton()->isEnabled()) << "a name is needed";
    dialog->nameField()->setText(QStringLiteral("Badges"));
    dialog->addButton()->click();
    EXPECT_TRUE(dialog->isParsing());
    ASSERT_TRUE(test::waitUntil([&] { return row->importDialog() == nullptr; }, 30000))
        << dialog->errorLabel()->text().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return row->selector()->currentText() == QStringLiteral("Badges"); }));
    EXPECT_EQ(screen->notices()->plainText(), QStringLiteral("Project added: Badges"));
    EXPECT_TRUE(row->deleteButton()->isVisible());

    // The result names a table the project does not have: the checks say so above the XML.
    generate(QStringLiteral("Mark invoices as paid"));
    ASSERT_TRUE(screen->generateOutput()->findings()->isVisible());
    EXPECT_TRUE(screen->generateOutput()->findings()->text().contains(QStringLiteral("Invoices")))
        << screen->generateOutput()->findings()->text().toStdString();

    // Renamed, then refreshed from a new export (its name stays), then deleted back to no project.
    row->setPrompts(
        {[](QWidget*) { return std::nullopt; },
         [](QWidget*, const QString& name) { return name == QStringLiteral("Badges 2"); },
         [](QWidget*, const QString& name) { return std::optional<QString>(name + QStringLiteral(" 2")); }});
    row->renameButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return row->selector()->currentText() == QStringLiteral("Badges 2"); }));
    row->refreshButton()->click();
    ProjectImportDialog* refresh = row->importDialog();
    ASSERT_NE(refresh, nullptr);
    EXPECT_FALSE(refresh->nameField()->isVisible()) << "a refresh keeps the name";
    refresh->readFile(exportPath);
    refresh->addButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return row->importDialog() == nullptr; }, 30000))
        << refresh->errorLabel()->text().toStdString();
    ASSERT_TRUE(test::waitUntil(
        [&] { return screen->notices()->plainText() == QStringLiteral("Project refreshed: Badges 2"); }));
    EXPECT_EQ(row->selector()->currentText(), QStringLiteral("Badges 2"));
    row->deleteButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return row->selector()->count() == 1; }));
    EXPECT_EQ(row->selector()->currentText(), QStringLiteral("No project"));
    EXPECT_FALSE(row->deleteButton()->isVisible());
}

TEST_F(Workspace, PasteExplainWhileItStreamsCarryProblemsAndImprove)
{
    // Nothing of FileMaker's on the pasteboard, then too many steps, then a script.
    pasteboard->setText("just prose");
    screen->tabs()->setCurrentIndex(2);
    screen->explainPasteButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return screen->notices()->isVisible(); }));
    EXPECT_EQ(screen->notices()->plainText(), QStringLiteral("No FileMaker script found in clipboard."));
    std::string large = "<fmxmlsnippet type=\"FMObjectList\">";
    for (int i = 0; i < 201; ++i) {
        large += "<Step enable=\"True\" id=\"93\" name=\"Beep\"/>";
    }
    large += "</fmxmlsnippet>";
    pasteboard->writeItem(kStepsType, large);
    screen->explainPasteButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return screen->notices()->plainText().contains(QStringLiteral("201")); }));
    EXPECT_EQ(screen->notices()->plainText(), QStringLiteral("Script too large (201 steps). Maximum is 200."));

    const std::string script = exampleScriptXml();
    pasteboard->writeItem(kStepsType, script);
    screen->explainPasteButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return screen->explainCardText()->isVisible(); }));
    EXPECT_TRUE(screen->explainCardText()->text().startsWith(QStringLiteral("Script \u2014 ")))
        << screen->explainCardText()->text().toStdString();
    EXPECT_FALSE(screen->explainPasteButton()->isVisible());
    ASSERT_TRUE(screen->analysisCard()->isVisible());
    QStringList analysis;
    for (QLabel* label : screen->analysisLabels()) {
        analysis << label->text();
    }
    EXPECT_TRUE(analysis.join(QLatin1Char('|')).contains(QStringLiteral("Layouts: Invoices")))
        << analysis.join(QLatin1Char('|')).toStdString();

    // The explanation grows in as it streams.
    screen->explainButton()->click();
    GenerationNotifier& explain = container.generationProvider(GenerationMode::explain);
    std::set<qsizetype> lengths;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            lengths.insert(screen->explanationView()->toPlainText().size());
            return !explain.state().isLoading && explain.state().explanation.has_value();
        },
        10000));
    lengths.erase(0);
    EXPECT_GE(lengths.size(), 3U) << "the text grew in at least three steps";
    EXPECT_TRUE(screen->explanationView()->toPlainText().contains(QStringLiteral("Problems detected")));
    ASSERT_TRUE(screen->fixButton()->isVisible());
    EXPECT_EQ(screen->fixButton()->text(), QStringLiteral("Fix these issues \u00B7 2 credits"));

    // The problems go to the Improve tab; nothing is sent until the user asks.
    screen->fixButton()->click();
    EXPECT_EQ(screen->tabs()->currentIndex(), 1);
    EXPECT_TRUE(screen->requestField()->toPlainText().startsWith(QStringLiteral("Fix the issues listed below.")));
    EXPECT_TRUE(screen->requestField()->toPlainText().contains(QStringLiteral("SUGGESTIONS (apply only if safe):")));
    EXPECT_TRUE(screen->improveCardText()->text().endsWith(QStringLiteral("2 credits")));
    EXPECT_FALSE(container.generationProvider(GenerationMode::improve).state().isLoading);
    screen->improveButton()->click();
    GenerationNotifier& improve = container.generationProvider(GenerationMode::improve);
    ASSERT_TRUE(test::waitUntil([&] { return improve.state().xml.has_value(); }, 10000));
    EXPECT_TRUE(screen->improveOutput()->isVisible());
    EXPECT_TRUE(screen->improveOutput()->textView()->toPlainText().contains(QStringLiteral("Set Error Capture")));

    // Stopped while it streams: loading ends at once and what arrived stays, without an error.
    screen->tabs()->setCurrentIndex(2);
    screen->explainButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return explain.state().isLoading && explain.state().explanation; }, 10000));
    ASSERT_TRUE(screen->stopExplainButton()->isVisible());
    screen->stopExplainButton()->click();
    EXPECT_FALSE(explain.state().isLoading);
    EXPECT_FALSE(explain.state().error.has_value());
    const QString partial = screen->explanationView()->toPlainText();
    EXPECT_FALSE(partial.isEmpty());
    EXPECT_FALSE(partial.contains(QStringLiteral("Suggestions"))) << "the rest never came";
    EXPECT_FALSE(screen->stopExplainButton()->isVisible());
    test::waitUntil([] { return false; }, 600); // the answer's remaining pieces would have come by now
    EXPECT_EQ(screen->explanationView()->toPlainText(), partial);

    // Closing the card brings the paste button back; the result stays.
    screen->tabs()->setCurrentIndex(1);
    screen->improveCardClose()->click();
    EXPECT_TRUE(screen->improvePasteButton()->isVisible());
    EXPECT_TRUE(screen->improveOutput()->isVisible());
}

TEST_F(Workspace, BadFeedbackEarnsTheRewardShownLive)
{
    generate(QStringLiteral("Mark invoices as paid"));
    ASSERT_TRUE(test::waitUntil([&] { return balance() == 19; }));
    // The reward reaches the screen through the profile's live channel: it must be listening first.
    ASSERT_TRUE(test::waitUntil([&] { return container.realtimeClient().isJoined(ProfileNotifier::kChannel); }, 10000));
    FeedbackWidget* feedback = screen->generateFeedback();
    feedback->badButton()->click();
    EXPECT_TRUE(feedback->isProblemFormShown());
    EXPECT_FALSE(feedback->submitButton()->isEnabled()) << "a category first";
    feedback->categoryChips()[2]->click();
    EXPECT_TRUE(feedback->submitButton()->isEnabled());
    feedback->notesField()->setPlainText(QStringLiteral("  The field is misspelt.  "));
    feedback->submitButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return feedback->isThanking(); }));
    // The credit arrives through the profile's live channel; the notice shows once and the rewards are cleared.
    ASSERT_TRUE(test::waitUntil(
        [&] { return screen->notices()->plainText() == QStringLiteral("You earned 1 credits for your feedback."); },
        10000));
    ASSERT_TRUE(test::waitUntil([&] { return balance() == 20; }));
    EXPECT_EQ(screen->usageIndicator()->label()->text(), QStringLiteral("20 credits"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return container.profileNotifierProvider().profile().value_or(Profile{}).pendingFeedbackRewards == 0; }));
}

TEST_F(Workspace, HistoryOpensAnItemAndCopiesItAgain)
{
    generate(QStringLiteral("Multiple scripts for the weekly jobs"));
    ASSERT_TRUE(container.generationProvider(GenerationMode::generate).state().xml.has_value());
    screen->historyButton()->click();
    ASSERT_EQ(root->page(), RootWidget::Page::history);
    HistoryScreen* history = root->historyScreen();
    ASSERT_TRUE(test::waitUntil([&] { return history->items().size() == 1; }))
        << history->items().size() << " " << history->errorLabel()->text().toStdString();
    HistoryItem* item = history->items().front();
    EXPECT_EQ(item->promptLabel()->text(), QStringLiteral("Multiple scripts for the weekly jobs"));
    history->openDetail(item->generation());
    ASSERT_NE(history->detail(), nullptr);
    ASSERT_NE(history->detail()->copyButton(), nullptr);
    pasteboard->setText("");
    history->detail()->copyButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return history->notices()->isVisible(); }));
    EXPECT_TRUE(test::waitUntil([&] { return history->detail() == nullptr; })) << "the dialog closed";
    EXPECT_EQ(history->notices()->plainText(), QStringLiteral("Copied!"));
    EXPECT_TRUE(pasteboard->data(kScriptsType).has_value()) << "copied again as the scripts it holds";

    // Rating: the thumbs follow the stored verdict once the list has reloaded.
    item->helpfulButton()->click();
    ASSERT_TRUE(test::waitUntil([&] {
        const QList<HistoryItem*> items = history->items();
        return items.size() == 1 && items.front()->generation().feedback == Feedback::good;
    }));
    history->backButton()->click();
    EXPECT_EQ(root->page(), RootWidget::Page::signedIn);
}

TEST_F(Workspace, SpanishMidFlowChangesEveryVisibleText)
{
    generate(QStringLiteral("Mark invoices as paid"));
    ASSERT_TRUE(screen->generateOutput()->isVisible());
    container.localeProvider().setLocale("es");
    ASSERT_TRUE(test::waitUntil([&] { return screen->tabs()->tabText(0) == QStringLiteral("Generar"); }));
    EXPECT_EQ(screen->tabs()->tabText(1), QStringLiteral("Mejorar"));
    EXPECT_EQ(screen->tabs()->tabText(2), QStringLiteral("Explicar"));
    EXPECT_EQ(screen->generateButton()->text(), QStringLiteral("Generar XML"));
    EXPECT_EQ(screen->formatChoice()->itemText(0), QStringLiteral("Pasos de script"));
    EXPECT_EQ(screen->generateOutput()->headerTitle()->text(), QStringLiteral("XML v\u00E1lido"));
    EXPECT_EQ(screen->generateOutput()->copyButton()->text(), QStringLiteral("Copiar para FileMaker"));
    EXPECT_TRUE(screen->generateHint()->text().startsWith(QStringLiteral("Pega en FileMaker")));
    EXPECT_EQ(screen->usageIndicator()->label()->text(), QStringLiteral("19 cr\u00E9ditos"));
    EXPECT_EQ(screen->generateFeedback()->goodButton()->text(), QStringLiteral("Correcto"));
    EXPECT_EQ(screen->historyButton()->toolTip(), QStringLiteral("Historial de generaciones"));
    EXPECT_EQ(screen->projectRow()->selector()->itemText(0), QStringLiteral("Sin proyecto"));
    container.localeProvider().setLocale("en");
}

class WorkspaceWithoutCredits : public Workspace
{
protected:
    WorkspaceWithoutCredits()
        : Workspace(0)
    {}
};

TEST_F(WorkspaceWithoutCredits, GenerationIsRefusedBeforeAnyRequest)
{
    EXPECT_EQ(screen->usageIndicator()->label()->text(), QStringLiteral("0 credits"));
    EXPECT_EQ(screen->usageIndicator()->colourFor(0), UsageIndicator::colourFor(-3)) << "red below one";
    EXPECT_FALSE(screen->lowCreditBanner()->isVisible()) << "only from 1 to 5";
    generate(QStringLiteral("Mark invoices as paid"));
    EXPECT_TRUE(screen->generateError()->isVisible());
    EXPECT_EQ(screen->generateError()->text(), QStringLiteral("No credits remaining. Purchase more to continue."));
    EXPECT_FALSE(screen->generateHint()->isVisible());
    EXPECT_FALSE(screen->generateFeedback()->isVisible());
    EXPECT_TRUE(screen->generateOutput()->placeholder()->isVisible()) << "the empty placeholder under the banner";
    // Nothing reached the backend: the history is empty.
    runToEnd(container.historyNotifierProvider().refresh());
    const HistoryNotifier::State& history = container.historyNotifierProvider().state();
    ASSERT_TRUE(history.hasData());
    EXPECT_TRUE(history.value->empty());
}

TEST(GenerationErrors, EachKindHasItsText)
{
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
