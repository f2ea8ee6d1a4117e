// stepwright: the desktop application. Opens the main window over the application's state, with the host's
// bridges registered as the host does it: the update bridge while the window is set up, the clipboard bridge once
// launching has finished.

#include "app/config/app_identity.h"
#include "host/deployment_report.h"
#include "platform/clipboard/clipboard_plugin.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/assets.h"
#if !defined(__APPLE__)
#include "ui/dialogs/update_dialog.h"
#endif
#include "app/config/embedded_backend.h"
#include "app/config/supabase_config.h"
#include "app/providers/provider_container.h"
#include "app/services/local_backend_service.h"
#include "platform/clipboard/pasteboard.h"
#include "platform/method_channel.h"
#include "platform/update/sparkle_plugin.h"
#include "supabase/supabase_client.h"
#include "ui/screens/interface_language.h"
#include "ui/screens/login_screen.h"
#include "ui/screens/main_window.h"
#include "ui/screens/root_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMessageBox>
#include <QStyleFactory>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

namespace sw {

/// With the probe on, prints "mark NAME MS" as start-up passes each of its stages (milliseconds since main began),
/// so that bench/startup can say where the time goes.
class StartupMarks
{
public:
    static const StartupMarks& instance()
    {
        static const StartupMarks marks;
        return marks;
    }

    StartupMarks()
        : _on(qEnvironmentVariableIsSet("STEPWRIGHT_STARTUP_PROBE"))
    {
        _clock.start();
    }

    void mark(const char* stage) const
    {
        if (_on) {
            std::printf("mark %s %.2f\n", stage, static_cast<double>(_clock.nsecsElapsed()) / 1e6);
        }
    }

private:
    bool _on;
    QElapsedTimer _clock;
};

/// Prints "first-frame" and quits when the watched widget is painted the first time.
class FirstPaintProbe : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !_seen) {
            _seen = true;
            StartupMarks::instance().mark("painted");
            std::printf("first-frame\n");
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool _seen = false;
};

} // namespace sw

int main(int argc, char** argv)
{
    const sw::StartupMarks& marks = sw::StartupMarks::instance();
    // --version [--verbose]: what this build is and how it was configured, without opening a window.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (std::find(args.begin(), args.end(), "--version") != args.end()) {
        const bool verbose = std::find(args.begin(), args.end(), "--verbose") != args.end();
        std::printf("%s\n", qPrintable(sw::deploymentReport(verbose)));
        return 0;
    }
    QApplication app(argc, argv);
    marks.mark("application");
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    sw::setApplicationIdentity();
    sw::useBundledTypeface();
    marks.mark("typefaces");
    QApplication::setWindowIcon(sw::applicationIcon());
    marks.mark("icon");
    QApplication::setApplicationVersion(QStringLiteral(STEPWRIGHT_VERSION));
    QApplication::setApplicationDisplayName(QStringLiteral("Stepwright"));
    QApplication::setQuitOnLastWindowClosed(true);
    sw::ThemeController theme(app);
    marks.mark("theme");

    // The backend: a hosted project from ".env", or the local one, started here when nothing answers.
    sw::SupabaseConfig::loadAtStart(QStringLiteral(":/.env"));
    sw::EmbeddedBackend backend;
    if (!backend.ensure(sw::EmbeddedBackend::defaultServerProgram())) {
        QMessageBox::critical(nullptr, QStringLiteral("Stepwright"), backend.error());
        return 1;
    }
    marks.mark("backend");
    sw::supabase::SupabaseClient client(
        sw::SupabaseConfig::url(), sw::SupabaseConfig::anonKey(), sw::SupabaseConfig::sessionStore());
    sw::MethodChannels& channels = sw::MethodChannels::global();
    sw::ProviderContainer container(client, &channels);
    if (backend.isLocal()) {
        // The local backend's model settings and mailbox, through its own program.
        container.setLocalBackend(
            std::make_unique<sw::LocalBackendService>(sw::EmbeddedBackend::defaultServerProgram()));
    }
    sw::InterfaceLanguage language(container.localeProvider()); // English or Spanish, switched live

    marks.mark("state");
    sw::MainWindow window;
    window.restoreSize();
    // The update bridge, with the window; off Apple platforms the feed updater shows our update windows.
#if defined(__APPLE__)
    sw::UpdateUi* updateWindows = nullptr;
#else
    static sw::DialogUpdateUi dialogs;
    sw::UpdateUi* updateWindows = &dialogs;
#endif
    sw::SparklePlugin::registerWith(channels, [updateWindows](sw::UpdaterDelegate& delegate) {
        return sw::makeSystemUpdater(delegate, updateWindows);
    });
    auto* root = new sw::RootWidget(container, channels);
    window.setCentralWidget(root);
    // STEPWRIGHT_STARTUP_PROBE=1: say when the login screen is first painted, then quit (bench/startup).
    if (qEnvironmentVariableIsSet("STEPWRIGHT_STARTUP_PROBE")) {
        auto* probe = new sw::FirstPaintProbe(root->loginScreen());
        root->loginScreen()->installEventFilter(probe);
    }
    marks.mark("window");
    window.show();
    marks.mark("shown");

    const std::unique_ptr<sw::Pasteboard> pasteboard = sw::makeSystemPasteboard();
    QTimer::singleShot(0, &app, [&] { sw::ClipboardPlugin::registerWith(channels, *pasteboard); });

    // The session of the last run, restored in the background; the gate shows a spinner meanwhile.
    [](sw::supabase::SupabaseClient* c) -> QCoro::Task<void> {
        try {
            co_await c->restoreSession();
        } catch (...) {
            // Nothing to restore, or the backend is not there yet: the login screen shows.
        }
    }(&client);

    const int status = QApplication::exec();
    sw::SparklePlugin::shutdown();
    channels.removeHandler(sw::ClipboardPlugin::kChannel);
    return status;
}
