// stepwright-screenshots: pictures of the account screens in English and Spanish, light and dark, at 1000 x 860,
// for people to look at.
// Usage: stepwright-screenshots FOLDER   (run offscreen: QT_QPA_PLATFORM=offscreen)

#include "app_identity.h"
#include "app_theme.h"
#include "assets.h"
#include "interface_language.h"
#include "locale_notifier.h"
#include "login_screen.h"
#include "main_window.h"
#include "method_channel.h"
#include "provider_container.h"
#include "root_widget.h"
#include "signup_screen.h"
#include "supabase_client.h"
#include "supabase_config.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>

namespace {

// Pending events are handled first, so that text, theme and layout changes made just before the
// call are in the picture. A failed write is printed and returned, and the caller decides whether
// to go on.
bool save(QWidget& widget, const QString& path)
{
    QApplication::processEvents();
    const bool ok = widget.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // Built before the argument count is looked at, because QApplication takes its own options
    // (such as -platform) out of argc and argv; what is left at argv[1] is the folder.
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: stepwright-screenshots FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // The result is not looked at: if the folder cannot be made, each save into it fails and the
    // exit code becomes 1.
    QDir().mkpath(folder.path());
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    sw::setApplicationIdentity();
    sw::useBundledTypeface();
    QApplication::setWindowIcon(sw::applicationIcon());
    QApplication::setApplicationVersion(QStringLiteral(STEPWRIGHT_VERSION));
    sw::ThemeController theme(app);
    // Nothing is asked of the backend: the screens are drawn as a signed-out user first sees them.
    sw::supabase::SupabaseClient client(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("key"), nullptr);
    // A separate set of channels, not the global one the desktop application uses; main here
    // registers neither the clipboard nor the update bridge on it.
    sw::MethodChannels channels;
    sw::ProviderContainer container(client, &channels);
    sw::InterfaceLanguage language(container.localeProvider());
    bool ok = true;
    // Two languages by two themes make four passes of six pictures, 24 files in all. Client,
    // container and theme are shared by the passes; the window and its screens are new in each.
    for (const char* code : {"en", "es"}) {
        container.localeProvider().setLocale(code);
        QApplication::processEvents();
        for (const bool dark : {false, true}) {
            theme.setDark(dark, false);
            // Goes into every file name of the pass: "es" with dark gives "es_dark", hence
            // "login_es_dark.png".
            const QString suffix = QStringLiteral("%1_%2").arg(QLatin1String(code), dark ? "dark" : "light");
            sw::MainWindow window;
            window.resize(1000, 860);
            auto* root = new sw::RootWidget(container, channels);
            // A day in milliseconds, 86,400,000, which still fits a 32-bit int: the update check
            // does not come due while the pictures are taken.
            root->setUpdateCheckDelay(24 * 3600 * 1000);
            window.setCentralWidget(root);
            root->setCurrentWidget(root->loginScreen());
            window.show();
            // save stands to the left of && so that it runs even after an earlier failure; with
            // `ok` first, one failed picture would skip all the later ones.
            ok = save(window, folder.filePath(QStringLiteral("login_%1.png").arg(suffix))) && ok;

            // An address without a dot in its domain, and a password left untouched, so that the
            // click brings up the form's complaints for the next picture.
            root->loginScreen()->emailField()->setText(QStringLiteral("ana@example"));
            root->loginScreen()->signInButton()->click();
            ok = save(window, folder.filePath(QStringLiteral("login_problems_%1.png").arg(suffix))) && ok;

            // The dialog is both a child of the window and a local. Being declared later it is
            // destroyed first and leaves the window's children, so the window does not delete it a
            // second time.
            sw::PasswordResetDialog reset(container.authServiceProvider(), QStringLiteral("ana@example.org"), &window);
            reset.show();
            ok = save(reset, folder.filePath(QStringLiteral("reset_%1.png").arg(suffix))) && ok;
            reset.close();

            root->openSignup();
            ok = save(window, folder.filePath(QStringLiteral("signup_%1.png").arg(suffix))) && ok;
            // A three-letter password with the terms accepted: the picture shows the complaints
            // that remain once the box is ticked.
            root->signupScreen()->passwordField()->setText(QStringLiteral("abc"));
            root->signupScreen()->termsBox()->setChecked(true);
            root->signupScreen()->createButton()->click();
            ok = save(window, folder.filePath(QStringLiteral("signup_problems_%1.png").arg(suffix))) && ok;
            // Called by name at run time, so renaming backToLogin would still compile here and the
            // call would merely fail with a warning.
            QMetaObject::invokeMethod(root->signupScreen(), "backToLogin");
            QApplication::processEvents();

            // Settings as a signed-out visitor would see its frame (the e-mail row says so).
            root->openSettings();
            ok = save(window, folder.filePath(QStringLiteral("settings_%1.png").arg(suffix))) && ok;
        }
    }
    // 1 when at least one picture could not be written; 2 is kept for a missing folder argument.
    return ok ? 0 : 1;
}
