// stepwright-screenshots: pictures of the account screens and the workspace in English and Spanish, light and dark,
// at 1366 x 768 and (the main window again, as "NAME_small") 1024 x 640, for people to look at. The workspace is drawn
// signed in to a throw-away local server (the stepwright-server beside this program, with its example answers), driven
// as a person would drive it. Usage: stepwright-screenshots FOLDER   (run offscreen: QT_QPA_PLATFORM=offscreen)

#include "app/config/app_identity.h"
#include "app/config/embedded_backend.h"
#include "app/config/local_backend_status.h"
#include "app/config/supabase_config.h"
#include "app/providers/generation_notifier.h"
#include "app/providers/history_notifier.h"
#include "app/providers/locale_notifier.h"
#include "app/providers/provider_container.h"
#include "app/services/local_backend_service.h"
#include "core/steps/fm_xml_converter.h"
#include "core/steps/generated_json.h"
#include "platform/clipboard/clipboard_plugin.h"
#include "platform/clipboard/pasteboard.h"
#include "platform/method_channel.h"
#include "supabase/coroutine_run.h"
#include "supabase/secret_store.h"
#include "supabase/supabase_client.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/question_dialog.h"
#if !defined(__APPLE__)
#include "ui/dialogs/update_dialog.h"
#endif
#include "ui/screens/generate_screen.h"
#include "ui/screens/history_screen.h"
#include "ui/screens/interface_language.h"
#include "ui/screens/login_screen.h"
#include "ui/screens/main_window.h"
#include "ui/screens/project_row.h"
#include "ui/screens/root_widget.h"
#include "ui/screens/settings_screen.h"
#include "ui/screens/signup_screen.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/assets.h"
#include "ui/widgets/example_prompts.h"
#include "ui/widgets/feedback_widget.h"
#include "ui/widgets/notices.h"
#include "ui/widgets/usage_indicator.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

namespace {

// Pending layout and paint events run first, so the picture shows the widget's current state. A
// failure is printed and returned rather than ending the run, and the flush makes each line appear
// at once when the output goes to a pipe.
bool save(QWidget& widget, const QString& path)
{
    QApplication::processEvents();
    const bool ok = widget.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    std::fflush(stdout);
    return ok;
}

constexpr QSize kLarge(1366, 768); // the commonest laptop screen
constexpr QSize kSmall(1024, 640); // a small one

// Declared ahead of its definition because saveWindow() already needs it.
bool waitUntil(const std::function<bool()>& done, int ms = 10000);

/// The main window at both sizes: NAME at the large one, NAME_small at the small one.
bool saveWindow(QWidget& window, const QDir& folder, const QString& name, const QString& suffix)
{
    // The window is expected to be at kLarge already; this first picture does not resize it.
    bool ok = save(window, folder.filePath(QStringLiteral("%1_%2.png").arg(name, suffix)));
    window.resize(kSmall);
    // A condition that never holds turns waitUntil() into a fixed pause, here 100 ms in which the
    // event loop can lay the window out at its new size.
    waitUntil([] { return false; }, 100);
    // save() stands left of && so that the small picture is taken even when the large one failed.
    ok = save(window, folder.filePath(QStringLiteral("%1_small_%2.png").arg(name, suffix))) && ok;
    // Back to the large size, which the next call counts on.
    window.resize(kLarge);
    waitUntil([] { return false; }, 100);
    return ok;
}

/// Runs the event loop until `done` holds or `ms` pass.
bool waitUntil(const std::function<bool()>& done, int ms)
{
    // The condition is tested before any waiting, so one that already holds returns at once.
    // Otherwise a short nested event loop runs between tests, which keeps timers, network replies
    // and process output moving. On a timeout the result is false and nothing is printed; a caller
    // that ignores it goes on with whatever state the screen is in.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QEventLoop loop;
        // Having the loop as its context, the timer cannot fire into a loop that is already gone.
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

/// A local server in a folder of its own, for the workspace's pictures.
class LocalServer
{
public:
    // Starts the server, learns its address from its log, then runs the same program a second time
    // to print the client key. Nothing is thrown on failure: url or key stays empty, and main()
    // tests both. Port 0 lets the system pick a free port, which is why the address has to be read
    // back.
    LocalServer()
    {
        const QString program = sw::EmbeddedBackend::defaultServerProgram();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("STEPWRIGHT_MIN_INTERVAL_MS"),
                           QStringLiteral("0")); // one click after another
        // One account serves all four passes of captureWorkspace(), and each pass sends four
        // requests from the workspace tabs: two from Generate, one from Improve and one from
        // Explain.
        environment.insert(QStringLiteral("STEPWRIGHT_SIGNUP_CREDITS"), QStringLiteral("100"));
        _process.setProcessEnvironment(environment);
        _process.start(program,
                       {QStringLiteral("--port"),
                        QStringLiteral("0"),
                        QStringLiteral("--data-dir"),
                        _dir.path(),
                        QStringLiteral("--quiet")});
        QByteArray log;
        // The output may arrive in pieces, so it is collected, and the wait goes on until the line
        // break after the address is there too; otherwise the address could be cut short. A server
        // that ends early, or never starts, stops the wait as well.
        const bool up = waitUntil([&] {
            log += _process.readAllStandardError();
            return (log.contains("listening on ") && log.indexOf('\n', log.indexOf("listening on ")) > 0)
                   || _process.state() == QProcess::NotRunning;
        });
        const qsizetype at = log.indexOf("listening on ");
        // The wait also succeeds when the process has ended, so the marker itself has to be looked
        // for.
        if (!up || at < 0) {
            return;
        }
        // "listening on " is 13 characters long. With the marker at 0 and the line break at 17,
        // the address is the 4 characters from 13 to 16; trimming drops a carriage return.
        url = QString::fromUtf8(log.mid(at + 13, log.indexOf('\n', at) - at - 13)).trimmed();
        QProcess print;
        // The same data folder is passed, so the key belongs to the server started above.
        print.start(program, {QStringLiteral("--print-client-env"), QStringLiteral("--data-dir"), _dir.path()});
        print.waitForFinished(10000);
        for (const QByteArray& line : print.readAllStandardOutput().split('\n')) {
            if (line.startsWith("SUPABASE_ANON_KEY=")) {
                // 18 is the length of "SUPABASE_ANON_KEY=".
                key = QString::fromUtf8(line.mid(18)).trimmed();
            }
        }
    }

    // Gives the server up to five seconds to end by itself before the members are destroyed.
    ~LocalServer()
    {
        _process.terminate();
        _process.waitForFinished(5000);
    }

    // Empty until the server has reported its address; key is filled after it, so a key is never
    // there without an address.
    QString url;
    QString key;

    // Lets main() point the LocalBackendService at the data of this very server.
    QString dataDir() const { return _dir.path(); }

private:
    // Declared before the process, so it is destroyed after it: the folder is removed only once
    // the server using it is gone.
    QTemporaryDir _dir;
    QProcess _process;
};

/// Clipboard XML of a script to paste: the first example answer, written by our converter.
std::string exampleScript()
{
    // The literal needs its own delimiter: the text contains a closing parenthesis followed by a
    // quote, in "# (comment)", which would end a plain raw string there.
    const sw::Json json = sw::Json::parse(R"json({"steps": [
        {"step": "# (comment)", "text": "Mark every record of the found set as reviewed"},
        {"step": "Go to Layout", "layout": "Invoices"},
        {"step": "Go to Record/Request/Page", "target": "First"},
        {"step": "Loop", "steps": [
          {"step": "Set Field", "table": "Invoices", "field": "Status", "value": "\"Reviewed\""},
          {"step": "Go to Record/Request/Page", "target": "Next", "exitAfterLast": true}]},
        {"step": "Perform Script", "script": "Send Summary", "parameter": "$count"}]})json");
    sw::FmXmlConverter converter(false);
    return sw::convertGeneratedJson(json, converter).xml;
}

/// The workspace in one language and theme: the Generate tab empty, with a result, with the feedback panel open and
/// with an error; Improve with its result; Explain while it streams; the project dialogs; the history and a detail.
bool captureWorkspace(sw::ProviderContainer& container,
                      sw::MethodChannels& channels,
                      sw::Pasteboard& pasteboard,
                      const QDir& folder,
                      const QString& suffix)
{
    // Gathers the result of each picture. A picture that cannot be saved does not stop the pass,
    // so one run shows all the failures.
    bool ok = true;
    // The container is shared by all four passes, so what the pass before generated has to go
    // before the new widgets are built; the first picture shows an empty tab.
    container.invalidateGenerations();
    sw::MainWindow window;
    window.resize(kLarge);
    // The window takes ownership through setCentralWidget() below, so root is never deleted here.
    auto* root = new sw::RootWidget(container, channels);
    // One day, 86,400,000 ms, which still fits an int. It keeps the update check from starting
    // while pictures are taken.
    root->setUpdateCheckDelay(24 * 3600 * 1000);
    window.setCentralWidget(root);
    window.show();
    // The one wait here whose timeout ends the pass, because everything below works on the
    // signed-in screen.
    if (!waitUntil([&] { return root->page() == sw::RootWidget::Page::signedIn; })) {
        std::printf("FAILED the workspace did not open\n");
        return false;
    }
    sw::GenerateScreen* screen = root->generateScreen();
    // Widgets are found by object name throughout and used without a check, so a name changed in
    // the interface has to be changed here too; the compiler will not notice.
    waitUntil([&] { return screen->findChild<sw::UsageIndicator*>(QStringLiteral("usageIndicator"))->isVisible(); });
    // The main window gives two files and any other widget one. With the suffix "en_dark",
    // "history" becomes history_en_dark.png and history_small_en_dark.png, while "project_delete"
    // becomes project_delete_en_dark.png alone.
    const auto shot = [&](QWidget& widget, const char* name) {
        ok = (&widget == &window
                  ? saveWindow(window, folder, QLatin1String(name), suffix)
                  : save(widget, folder.filePath(QStringLiteral("%1_%2.png").arg(QLatin1String(name), suffix))))
             && ok;
    };
    // As a new account first sees it: signed in at once, in demo mode.
    screen->showSuccess(sw::SignupScreen::tr("Account created."));
    waitUntil([&] { return screen->findChild<QWidget*>(QStringLiteral("demoBanner"))->isVisible(); });
    shot(window, "generate_empty");
    screen->findChild<sw::Notices*>(QStringLiteral("notice"))->hide(); // gone by the time a result comes

    sw::GenerationNotifier& generate = container.generationProvider(sw::GenerationMode::generate);
    screen->findChild<QPlainTextEdit*>(QStringLiteral("promptField"))->setPlainText(sw::ExamplePrompts::prompts()[0]);
    screen->findChild<QPushButton*>(QStringLiteral("generateButton"))->click();
    // Works only if the click has set isLoading by the time it returns, since the condition is
    // tested at once. The same holds for the other waits on isLoading.
    waitUntil([&] { return !generate.state().isLoading; });
    shot(window, "generate_result");
    screen->findChild<sw::FeedbackWidget*>(QStringLiteral("generateFeedback"))
        ->findChild<QPushButton*>(QStringLiteral("badButton"))
        ->click();
    // Picks the second category, so the panel needs at least two.
    screen->findChild<sw::FeedbackWidget*>(QStringLiteral("generateFeedback"))->categoryChips()[1]->click();
    screen->findChild<sw::FeedbackWidget*>(QStringLiteral("generateFeedback"))
        ->findChild<QPushButton*>(QStringLiteral("editorToggle"))
        ->click();
    waitUntil([] { return false; }, 300); // the panel opens over 200 ms
    // Opening the panel makes the page longer, so it is scrolled into view. A tab page that is no
    // scroll area is left as it is.
    if (auto* scroller = qobject_cast<QScrollArea*>(
            screen->findChild<QTabWidget*>(QStringLiteral("workspaceTabs"))->currentWidget())) {
        scroller->ensureWidgetVisible(screen->findChild<sw::FeedbackWidget*>(QStringLiteral("generateFeedback")));
    }
    shot(window, "feedback_open");

    // A prompt that has nothing to do with scripts, sent to bring up the error state.
    screen->findChild<QPlainTextEdit*>(QStringLiteral("promptField"))->setPlainText(QStringLiteral("Make me a coffee"));
    screen->findChild<QPushButton*>(QStringLiteral("generateButton"))->click();
    waitUntil([&] { return !generate.state().isLoading; });
    shot(window, "generate_error");

    // Has to be on the pasteboard before either paste button is pressed. It is written once and
    // serves both the Improve and the Explain tab.
    pasteboard.writeItem("dyn.ah62d4rv4gk8zuxnxnq", exampleScript());
    // Tabs are chosen by position: 0 is Generate, 1 Improve and 2 Explain. A new order of tabs
    // needs new numbers here.
    screen->findChild<QTabWidget*>(QStringLiteral("workspaceTabs"))->setCurrentIndex(1);
    screen->findChild<QPushButton*>(QStringLiteral("improvePasteButton"))->click();
    // The request field appears only after the pasted script has been taken in, so it is waited
    // for before being filled.
    waitUntil([&] { return screen->findChild<QPlainTextEdit*>(QStringLiteral("requestField"))->isVisible(); });
    screen->findChild<QPlainTextEdit*>(QStringLiteral("requestField"))
        ->setPlainText(QStringLiteral("Capture errors and commit before leaving the layout"));
    screen->findChild<QPushButton*>(QStringLiteral("improveButton"))->click();
    sw::GenerationNotifier& improve = container.generationProvider(sw::GenerationMode::improve);
    waitUntil([&] { return !improve.state().isLoading; });
    shot(window, "improve");

    screen->findChild<QTabWidget*>(QStringLiteral("workspaceTabs"))->setCurrentIndex(2);
    screen->findChild<QPushButton*>(QStringLiteral("explainPasteButton"))->click();
    waitUntil([&] { return screen->findChild<QPushButton*>(QStringLiteral("explainButton"))->isVisible(); });
    screen->findChild<QPushButton*>(QStringLiteral("explainButton"))->click();
    sw::GenerationNotifier& explain = container.generationProvider(sw::GenerationMode::explain);
    // Caught while the text still grows (the example answer arrives in pieces 40 ms apart).
    waitUntil([&] {
        // Stops once the text has passed a size of 120, or when loading ends, so that a short or
        // failed answer does not use up the whole timeout. The optional is tested before it is
        // read. Looking every 5 ms or so is fine enough to catch pieces 40 ms apart.
        return !explain.state().isLoading || (explain.state().explanation && explain.state().explanation->size() > 120);
    });
    shot(window, "explain_streaming");
    // The stream is allowed to finish, both for the second picture and so that no request is still
    // running when the next steps begin.
    waitUntil([&] { return !explain.state().isLoading; });
    shot(window, "explain_done");

    screen->findChild<QTabWidget*>(QStringLiteral("workspaceTabs"))->setCurrentIndex(0);
    screen->findChild<sw::ProjectRow*>(QStringLiteral("projectRow"))->openImport();
    // openImport() leaves the dialog open and returns, so it can be fetched here. Without a dialog
    // the picture is left out and the result stays as it was.
    if (sw::ProjectImportDialog* dialog =
            screen->findChild<sw::ProjectRow*>(QStringLiteral("projectRow"))->importDialog()) {
        QApplication::processEvents();
        shot(*dialog, "project_import");
        dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    }
    {
        // The file dialog the import starts with (Qt's own: this system has none), in a folder of exports.
        QTemporaryDir exports;
        // Names of very different lengths show how the list copes with them. The contents do not
        // matter, since only names are listed.
        for (const char* name : {"Invoicing.xml",
                                 "Contacts and Companies (Save a Copy as XML, 2026-12-01).xml",
                                 "Inventory_fmsave_as_xml_with_a_long_name_from_the_server_backup.xml"}) {
            QFile file(QDir(exports.path()).filePath(QString::fromUtf8(name)));
            if (file.open(QIODevice::WriteOnly)) {
                file.write("<FMSaveAsXML/>");
            }
        }
        QDir(exports.path()).mkdir(QStringLiteral("Older exports"));
        const std::unique_ptr<QFileDialog> files = sw::dialogs::makeFileDialog(&window,
                                                                               sw::ProjectRow::tr("Select XML file"),
                                                                               exports.path(),
                                                                               sw::ProjectRow::tr("XML files (*.xml)"),
                                                                               false);
        // show() rather than exec(), which would block here until somebody answered. The other
        // dialogs built in this function are opened the same way.
        files->show();
        waitUntil([] { return false; }, 300); // the folder is read in the background
        shot(*files, "file_open");
        files->close();
    }
    const std::unique_ptr<sw::QuestionDialog> remove = sw::makeDeleteProjectBox(&window, QStringLiteral("Invoicing"));
    remove->show();
    shot(*remove, "project_delete");
    remove->close();

    // The model card, reached from the demo banner, with a local model server chosen.
    screen->findChild<QPushButton*>(QStringLiteral("connectModelButton"))->click();
    // Without a settings screen this whole block is skipped, dialogs included.
    if (sw::SettingsScreen* settings = root->findChild<sw::SettingsScreen*>()) {
        auto* service = settings->findChild<QComboBox*>(QStringLiteral("modelService"));
        service->setCurrentIndex(service->findData(QStringLiteral("ollama")));
        // Setting the index from code does not emit activated(), which Qt keeps for a choice made
        // by the user, so the signal is raised by hand for whatever listens to it.
        QMetaObject::invokeMethod(service, "activated", Q_ARG(int, service->currentIndex()));
        settings->findChild<QComboBox*>(QStringLiteral("modelName"))->setEditText(QStringLiteral("qwen2.5-coder"));
        settings->findChild<QPushButton*>(QStringLiteral("testModel"))->click();
        // The test button being enabled again is taken as the sign that the connection test is
        // over; the short pause after it leaves time for the layout.
        waitUntil([&] { return settings->findChild<QPushButton*>(QStringLiteral("testModel"))->isEnabled(); });
        waitUntil([] { return false; }, 100);
        shot(window, "settings_model");
        // The settings' dialogs: buying credits, changing the password, deleting the account.
        sw::dialogs::setNextAnswer(std::function<void(QDialog&)>([&](QDialog& dialog) {
            // This callback stands in for the person answering. It has to be set before the call
            // that opens the dialog, and each dialog gets a callback of its own.
            dialog.show();
            shot(dialog, "buy_credits");
        }));
        settings->openBuyCredits();
        sw::dialogs::setNextAnswer(std::function<void(QDialog&)>([&](QDialog& dialog) {
            dialog.show();
            shot(dialog, "change_password");
        }));
        settings->openChangePassword();
        // Built here instead of being opened from the settings, so the account stays and the later
        // passes can use it. tr() finds a translation by class and exact source text, so these
        // strings have to match the translated ones letter for letter, or the Spanish picture
        // shows English.
        sw::QuestionDialog deletion(&window,
                                    sw::SettingsScreen::tr("Delete Account"),
                                    sw::SettingsScreen::tr("Are you sure you want to delete your account? This action "
                                                           "is permanent and cannot be undone. All your data "
                                                           "(generations, projects, credits) will be permanently "
                                                           "deleted."),
                                    sw::SettingsScreen::tr("Cancel"),
                                    sw::SettingsScreen::tr("Delete Permanently"),
                                    sw::QuestionDialog::Action::destructive);
        deletion.show();
        shot(deletion, "delete_account");
        deletion.close();
        // These texts are looked up under QObject, not under a screen class, so the context has to
        // stay as it is.
        sw::QuestionDialog updateError(
            &window,
            QObject::tr("Update Error!"),
            QObject::tr("The update could not be checked or installed. Please try again later."),
            QObject::tr("OK"));
        updateError.setDetail(QStringLiteral("Host appcast.stepwright.app not found"));
        updateError.show();
        shot(updateError, "update_error");
        updateError.close();
#if !defined(__APPLE__)
        // The offer of a new version, with its notes (the feed updater's window; Sparkle draws its own).
        sw::AppcastItem item;
        // A made-up release; it is offered below to an application said to be at 0.1.0, so the
        // picture shows a newer version.
        item.title = "Stepwright 0.2.0";
        item.version = "0.2.0";
        item.displayVersion = "0.2.0";
        item.releaseNotes = "<h3>What's new</h3><ul><li>Connect OpenAI, Anthropic or a local model server from "
                            "Settings.</li><li>History shows explanations as text.</li></ul>";
        sw::dialogs::setNextAnswer(std::function<void(QDialog&)>([&](QDialog& dialog) {
            dialog.show();
            shot(dialog, "update_offer");
        }));
        sw::DialogUpdateUi().offer(item, QStringLiteral("0.1.0"));
#endif
        // Leaves the settings the way a person would, before the reset dialog and the history are
        // opened.
        settings->findChild<QToolButton*>(QStringLiteral("backButton"))->click();
        QApplication::processEvents();
    }

    // The reset dialog of a local account, once the link is in the local mailbox.
    {
        // Given the local backend service, unlike the reset dialog in main(), which gets a null
        // pointer; the two pictures show the two forms of the dialog.
        sw::PasswordResetDialog reset(container.authServiceProvider(),
                                      QStringLiteral("reset.%1@example.org").arg(suffix), // one mail a minute each
                                      container.localBackendServiceProvider(),
                                      &window);
        reset.show();
        reset.findChild<QPushButton*>(QStringLiteral("sendButton"))->click();
        waitUntil([&] { return reset.isSent(); });
        QApplication::processEvents();
        shot(reset, "reset_local");
        reset.close();
    }

    root->openHistory();
    waitUntil([&] {
        // Both have to hold: the data can be there before its rows are, and the detail below is
        // opened from the first row.
        return container.historyNotifierProvider().state().hasData() && !root->historyScreen()->items().isEmpty();
    });
    shot(window, "history");
    sw::HistoryScreen* history = root->historyScreen();
    history->openDetail(history->items().front()->generation());
    // The detail is pictured only if it opened, and is then dismissed so that the window is free
    // again.
    if (history->detail() != nullptr) {
        QApplication::processEvents();
        shot(*history->detail(), "history_detail");
        history->detail()->reject();
    }
    return ok;
}

} // namespace

// Works in two halves. The signed-out screens come first, on a client whose address answers
// nothing; the workspace follows, on a client signed in to a LocalServer. Each half goes through
// English and Spanish, light and dark, which gives the four suffixes en_light, en_dark, es_light
// and es_dark. A failed picture does not stop the run but makes it end with 1.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: stepwright-screenshots FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());
    // Fusion is drawn by Qt itself, so the pictures do not take on the look of the system they are
    // made on.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    sw::setApplicationIdentity();
    sw::useBundledTypeface();
    QApplication::setWindowIcon(sw::applicationIcon());
    QApplication::setApplicationVersion(QStringLiteral(STEPWRIGHT_VERSION));
    sw::ThemeController theme(app);
    // Nothing is asked of the backend: the screens are drawn as a signed-out user first sees them.
    sw::supabase::SupabaseClient client(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("key"), nullptr);
    sw::MethodChannels channels;
    // Built on the client and the channels, so it is declared after them and destroyed before
    // them.
    sw::ProviderContainer container(client, &channels);
    sw::InterfaceLanguage language(container.localeProvider());
    bool ok = true;
    for (const char* code : {"en", "es"}) {
        // The language is changed and its events delivered before any widget is built, so the new
        // window starts out in the right one.
        container.localeProvider().setLocale(code);
        QApplication::processEvents();
        for (const bool dark : {false, true}) {
            theme.setDark(dark, false);
            const QString suffix =
                QStringLiteral("%1_%2").arg(QLatin1String(code), QLatin1String(dark ? "dark" : "light"));
            // A new window for each pass, so no text typed or message shown in one pass reaches
            // the next.
            sw::MainWindow window;
            window.resize(kLarge);
            auto* root = new sw::RootWidget(container, channels);
            root->setUpdateCheckDelay(24 * 3600 * 1000);
            window.setCentralWidget(root);
            // Goes straight to the login screen instead of waiting for the root widget to choose a
            // page.
            root->setCurrentWidget(root->loginScreen());
            window.show();
            ok = saveWindow(window, folder, QStringLiteral("login"), suffix) && ok;

            // An address without a dot after the @, together with an empty password, is what the
            // form has to complain about.
            root->loginScreen()
                ->findChild<QLineEdit*>(QStringLiteral("emailField"))
                ->setText(QStringLiteral("ana@example"));
            root->loginScreen()->findChild<QPushButton*>(QStringLiteral("signInButton"))->click();
            ok = saveWindow(window, folder, QStringLiteral("login_problems"), suffix) && ok;

            // Without a local backend service, so the dialog has no local mailbox to turn to.
            sw::PasswordResetDialog reset(
                container.authServiceProvider(), QStringLiteral("ana@example.org"), nullptr, &window);
            reset.show();
            ok = save(reset, folder.filePath(QStringLiteral("reset_%1.png").arg(suffix))) && ok;
            reset.close();

            // The local backend restarting under a sign-in (nothing answers at this client's address).
            sw::LocalBackendStatus::instance().set(sw::LocalBackendStatus::Health::restarting);
            // This time both fields are filled in acceptably, so that the sign-in really is
            // attempted and fails for want of a server.
            root->loginScreen()
                ->findChild<QLineEdit*>(QStringLiteral("emailField"))
                ->setText(QStringLiteral("ana@example.org"));
            root->loginScreen()->findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(QStringLiteral("x"));
            root->loginScreen()->findChild<QPushButton*>(QStringLiteral("signInButton"))->click();
            waitUntil([&] { return !root->loginScreen()->isLoading(); });
            ok = saveWindow(window, folder, QStringLiteral("login_restarting"), suffix) && ok;
            // The status is one instance for the whole program. Left at restarting, it would carry
            // over into the sign-up pictures, the next pass and the workspace.
            sw::LocalBackendStatus::instance().set(sw::LocalBackendStatus::Health::none);
            root->loginScreen()->clearPassword();

            root->openSignup();
            ok = saveWindow(window, folder, QStringLiteral("signup"), suffix) && ok;
            // A three-letter password with the terms accepted, so the complaints in the picture
            // are about the fields and not the box.
            root->signupScreen()
                ->findChild<QLineEdit*>(QStringLiteral("passwordField"))
                ->setText(QStringLiteral("abc"));
            root->signupScreen()->findChild<QCheckBox*>(QStringLiteral("termsBox"))->setChecked(true);
            root->signupScreen()->findChild<QPushButton*>(QStringLiteral("createButton"))->click();
            ok = saveWindow(window, folder, QStringLiteral("signup_problems"), suffix) && ok;
            // Called by its name, so it has to remain a slot or otherwise invokable; a renamed
            // method would fail only at run time.
            QMetaObject::invokeMethod(root->signupScreen(), "backToLogin");
            QApplication::processEvents();
        }
    }

    container.localeProvider().setLocale("en"); // one interface language at a time

    // The workspace, signed in to a local server of its own.
    LocalServer server;
    // Ends with 1 here, but the signed-out pictures are already written and stay.
    if (server.url.isEmpty() || server.key.isEmpty()) {
        std::fprintf(stderr, "stepwright-screenshots: the local server did not start\n");
        return 1;
    }
    // Declared before the client, so the folder outlives the client that keeps its session in it.
    QTemporaryDir secrets;
    sw::supabase::SupabaseClient signedIn(
        server.url, server.key, std::make_shared<sw::supabase::FileSecretStore>(secrets.filePath(QStringLiteral("s"))));
    sw::MethodChannels workspaceChannels;
    sw::ProviderContainer workspace(signedIn, &workspaceChannels);
    workspace.setLocalBackend(
        std::make_unique<sw::LocalBackendService>(sw::EmbeddedBackend::defaultServerProgram(), server.dataDir()));
    sw::InterfaceLanguage workspaceLanguage(workspace.localeProvider());
    const std::unique_ptr<sw::Pasteboard> pasteboard = sw::makeQtPasteboard();
    // Connects the workspace's paste buttons to the same pasteboard that captureWorkspace() writes
    // the example script to.
    sw::ClipboardPlugin::registerWith(workspaceChannels, *pasteboard);
    // Runs the coroutine to its end before going on. The secret store is new, so there is no
    // session to find, and the account is created next.
    sw::runToEnd(signedIn.restoreSession());
    // Signs up once for the whole run. The server's data folder is new each time, so the address
    // cannot be taken already.
    sw::runToEnd(signedIn.signUp("pictures@example.org", "S3cret-pass", nlohmann::ordered_json::object()));
    for (const char* code : {"en", "es"}) {
        workspace.localeProvider().setLocale(code);
        QApplication::processEvents();
        for (const bool dark : {false, true}) {
            theme.setDark(dark, false);
            const QString suffix =
                QStringLiteral("%1_%2").arg(QLatin1String(code), QLatin1String(dark ? "dark" : "light"));
            // The call stands left of &&, so a failure in one language or theme does not skip the
            // others.
            ok = captureWorkspace(workspace, workspaceChannels, *pasteboard, folder, suffix) && ok;
        }
    }
    // The handler was given the pasteboard by reference, and locals are destroyed in reverse
    // order: the pasteboard goes before the channels. Taking the handler out first means the
    // channels never hold one whose pasteboard is gone.
    workspaceChannels.removeHandler(sw::ClipboardPlugin::kChannel);
    return ok ? 0 : 1;
}
