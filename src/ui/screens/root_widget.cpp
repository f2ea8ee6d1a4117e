/*
 * Decides which page of the stack is seen. follow() is the centre: it runs at construction, on
 * each signal that the authentication state or the user changed, and after a page closes, and it
 * picks the spinner, the login screen or the workspace. Sign-up, settings and history are made
 * when opened, and while one of their pointers is set follow() leaves the root alone, except that
 * a sign-out closes the history. Closing a page therefore means clearing its pointer first and
 * calling follow() last.
 */
#include "ui/screens/root_widget.h"

#include "app/providers/history_notifier.h"
#include "app/providers/locale_notifier.h"
#include "app/providers/provider_container.h"
#include "app/services/clipboard_service.h"
#include "ui/screens/generate_screen.h"
#include "ui/screens/history_screen.h"
#include "ui/screens/login_screen.h"
#include "ui/screens/settings_screen.h"
#include "ui/screens/signup_screen.h"
#include "ui/widgets/notices.h"
#include "ui/widgets/spinner.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace sw {

// The spinner page and the login screen start without a parent; addWidget() hands them to the
// stack, which then owns them. The closing follow() is needed because a state reached before the
// connections were made sends no further signal.
RootWidget::RootWidget(ProviderContainer& container, MethodChannels& channels, QWidget* parent)
    : QStackedWidget(parent)
    , _container(container)
    , _channels(channels)
    , _loading(new QWidget)
    , _login(new LoginScreen(container.authServiceProvider()))
{
    _login->setLocalBackend(container.localBackendServiceProvider());
    auto* loadingLayout = new QVBoxLayout(_loading);
    loadingLayout->addWidget(new Spinner(40), 0, Qt::AlignCenter);
    addWidget(_loading);
    addWidget(_login);
    connect(_login, &LoginScreen::signUpRequested, this, &RootWidget::openSignup);
    connect(&container, &ProviderContainer::authStateProviderChanged, this, &RootWidget::follow);
    connect(&container, &ProviderContainer::currentUserProviderChanged, this, &RootWidget::follow);
    follow();
}

GenerateScreen* RootWidget::generateScreen()
{
    if (_workspace == nullptr) {
        _workspace = new GenerateScreen(_container);
        addWidget(_workspace);
        connect(_workspace, &GenerateScreen::settingsRequested, this, &RootWidget::openSettings);
        connect(_workspace, &GenerateScreen::historyRequested, this, &RootWidget::openHistory);
        connect(_workspace, &GenerateScreen::modelSettingsRequested, this, [this] {
            // Leaves _settings set whether it made the screen or found it open, so the next line
            // can use it.
            openSettings();
            _settings->showModelSection();
        });
    }
    return _workspace;
}

void RootWidget::openSignup()
{
    if (_signup != nullptr) {
        return;
    }
    // The lambda keeps a reference and asks for the language when it is called, not when the
    // screen opens, so the container must outlive the sign-up screen.
    LocaleNotifier& locale = _container.localeProvider();
    _signup = new SignupScreen(_container.authServiceProvider(),
                               [&locale] { return QString::fromStdString(locale.chosenOrEnglish()); });
    addWidget(_signup);
    setCurrentWidget(_signup);
    connect(_signup, &SignupScreen::signedUp, this, [this] {
        closePage(_signup);
        generateScreen()->showSuccess(SignupScreen::tr("Account created."));
    });
    connect(_signup, &SignupScreen::backToLogin, this, [this] {
        // Going back discards the screen and what was typed.
        SignupScreen* closing = _signup;
        // Cleared before follow(), which returns early as long as _signup is set and would not
        // choose the root page.
        _signup = nullptr;
        removeWidget(closing);
        closing->deleteLater();
        follow();
    });
}

void RootWidget::openSettings()
{
    if (_settings != nullptr) {
        return;
    }
    _settings = new SettingsScreen(_container, _channels);
    addWidget(_settings);
    setCurrentWidget(_settings);
    // Signed out or deleted: nothing above the sign-in screen is left to go back to.
    connect(_settings, &SettingsScreen::leftAccount, this, [this](const QString& notice) {
        closePage(_settings);
        if (!notice.isEmpty()) {
            _login->showNotice(Notices::Kind::success, notice);
        }
    });
    connect(_settings, &SettingsScreen::closed, this, [this] { closePage(_settings); });
}

void RootWidget::openHistory()
{
    if (_history != nullptr) {
        return;
    }
    _history = new HistoryScreen(_container);
    addWidget(_history);
    setCurrentWidget(_history);
    connect(_history, &HistoryScreen::closed, this, [this] { closePage(_history); });
    // Each visit shows the list as it is now.
    _container.historyNotifierProvider().refresh();
}

// Takes the pointer by reference so that the member itself is null before follow() runs.
// deleteLater() is needed because the call can come from a signal of the very page being closed,
// whose code is still running.
template <typename Screen>
void RootWidget::closePage(Screen*& page)
{
    Screen* closing = page;
    page = nullptr;
    removeWidget(closing);
    closing->deleteLater();
    follow();
}

RootWidget::Page RootWidget::page() const
{
    if (_settings != nullptr && currentWidget() == _settings) {
        return Page::settings;
    }
    if (_history != nullptr && currentWidget() == _history) {
        return Page::history;
    }
    if (_signup != nullptr && currentWidget() == _signup) {
        return Page::signup;
    }
    if (currentWidget() == _login) {
        return Page::login;
    }
    return _workspace != nullptr && currentWidget() == _workspace ? Page::signedIn : Page::loading;
}

void RootWidget::follow()
{
    if (_history != nullptr && !_container.isAuthenticatedProvider()) {
        // closePage() ends in follow() again, now with _history null, and that inner call picks
        // the root page.
        closePage(_history); // signed out elsewhere: the history was the old user's
        return;
    }
    if (_signup != nullptr || _settings != nullptr || _history != nullptr) {
        return; // a page over the root stays until it is left; the root below follows then
    }
    const AsyncValue<supabase::AuthState>& state = _container.authStateProvider();
    if (state.isLoading()) {
        setCurrentWidget(_loading);
    } else if (state.hasData() && state.value && state.value->session) {
        setCurrentWidget(generateScreen());
    } else {
        // Read before the switch: a state signal that comes while the login screen is already up
        // must neither wipe a half-typed password nor move the focus.
        const bool arriving = currentWidget() != _login;
        if (arriving) {
            _login->clearPassword(); // signed out: the last password typed is gone
        }
        setCurrentWidget(_login);
        if (arriving) {
            _login->focusEmail(); // where the next sign-in starts
        }
    }
}

// Show events come again after the widget was hidden, so the flag lets only the first one through.
// The delay is read at that moment; setUpdateCheckDelay() has no effect afterwards.
void RootWidget::showEvent(QShowEvent* event)
{
    QStackedWidget::showEvent(event);
    if (_shownOnce) {
        return;
    }
    _shownOnce = true;
    // Once per process, whoever is signed in; the answer is not waited for.
    QTimer::singleShot(_updateCheckDelay, this, [this] { SparkleService::checkInBackground(_channels); });
}

} // namespace sw
