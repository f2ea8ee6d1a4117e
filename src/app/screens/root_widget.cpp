/*
 * Keeps one page in front in a widget stack: a spinner, the login screen or the signed-in page,
 * with a sign-up or settings screen laid over them on request. The three root pages are built
 * once, while the other two are built on opening and discarded on leaving. Changes of the
 * authentication state and of the current user both run follow(), which picks the root page from
 * the container's state but does nothing while _signup or _settings is set. Leaving such a screen
 * therefore clears its pointer first and calls follow() last.
 */
#include "root_widget.h"

#include "clipboard_service.h"
#include "locale_notifier.h"
#include "login_screen.h"
#include "provider_container.h"
#include "settings_screen.h"
#include "signup_screen.h"
#include "spinner.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace sw {

SignedInPage::SignedInPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , _container(container)
    , _who(new QLabel)
    , _settings(new QPushButton)
    , _signOut(new QPushButton)
{
    _settings->setObjectName(QStringLiteral("primaryButton"));
    _signOut->setObjectName(QStringLiteral("linkButton"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(_who, 0, Qt::AlignHCenter);
    layout->addWidget(_settings, 0, Qt::AlignHCenter);
    layout->addWidget(_signOut, 0, Qt::AlignHCenter);
    connect(_settings, &QPushButton::clicked, this, &SignedInPage::settingsRequested);
    layout->addStretch(1);
    // The container goes in as a parameter, not as a capture: the inner lambda is a temporary
    // whose captures would be gone when the coroutine resumes after co_await, while parameters are
    // kept in the coroutine's own frame.
    connect(_signOut, &QPushButton::clicked, this, [this] {
        // Blocks a second click while the call runs; refresh() enables the button again.
        _signOut->setEnabled(false);
        [](ProviderContainer* container) -> QCoro::Task<void> {
            try {
                co_await container->authServiceProvider().signOut();
            } catch (...) {
                // The session is dropped locally whatever the server says; the gate follows the state.
            }
        }(&_container);
    });
    refresh();
}

void SignedInPage::refresh()
{
    // The address is used only when the key exists and holds a string, as get<std::string>()
    // throws on another type. Otherwise the line is shown with an empty address.
    const std::optional<nlohmann::ordered_json> user = _container.currentUserProvider();
    const QString email = user && user->contains("email") && (*user)["email"].is_string()
                              ? QString::fromStdString((*user)["email"].get<std::string>())
                              : QString();
    _who->setText(tr("Signed in as %1").arg(email));
    _signOut->setText(tr("Sign Out"));
    _signOut->setEnabled(true);
    _settings->setText(tr("Settings"));
}

void SignedInPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        refresh();
    }
    QWidget::changeEvent(event);
}

RootWidget::RootWidget(ProviderContainer& container, MethodChannels& channels, QWidget* parent)
    : QStackedWidget(parent)
    , _container(container)
    , _channels(channels)
    , _loading(new QWidget)
    , _login(new LoginScreen(container.authServiceProvider()))
    , _signedIn(new SignedInPage(container))
{
    auto* loadingLayout = new QVBoxLayout(_loading);
    loadingLayout->addWidget(new Spinner(40), 0, Qt::AlignCenter);
    // The first widget added to a stack becomes its current one, so the spinner is in front until
    // follow() decides.
    addWidget(_loading);
    addWidget(_login);
    addWidget(_signedIn);
    connect(_login, &LoginScreen::signUpRequested, this, &RootWidget::openSignup);
    connect(_signedIn, &SignedInPage::settingsRequested, this, &RootWidget::openSettings);
    connect(&container, &ProviderContainer::authStateProviderChanged, this, &RootWidget::follow);
    connect(&container, &ProviderContainer::currentUserProviderChanged, this, &RootWidget::follow);
    // The signals report later changes only, so the state already reached is read once here.
    follow();
}

void RootWidget::openSignup()
{
    if (_signup != nullptr) {
        return;
    }
    LocaleNotifier& locale = _container.localeProvider();
    // The language is handed over as a callback, so each call gets the choice in force at that
    // moment.
    _signup = new SignupScreen(_container.authServiceProvider(),
                               [&locale] { return QString::fromStdString(locale.chosenOrEnglish()); });
    addWidget(_signup);
    setCurrentWidget(_signup);
    connect(_signup, &SignupScreen::backToLogin, this, [this] {
        // Going back discards the screen and what was typed.
        SignupScreen* closing = _signup;
        _signup = nullptr;
        removeWidget(closing);
        // removeWidget() leaves the object alive, and this code runs inside a signal the screen
        // itself emits, so its deletion has to wait for the event loop.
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
    connect(_settings, &SettingsScreen::leftAccount, this, [this] {
        // Signed out or deleted: nothing above the sign-in screen is left to go back to.
        SettingsScreen* closing = _settings;
        _settings = nullptr;
        removeWidget(closing);
        closing->deleteLater();
        follow();
    });
}

// Worked out from the current widget instead of being stored, so it can't drift from what is
// shown.
RootWidget::Page RootWidget::page() const
{
    if (_settings != nullptr && currentWidget() == _settings) {
        return Page::settings;
    }
    if (_signup != nullptr && currentWidget() == _signup) {
        return Page::signup;
    }
    if (currentWidget() == _login) {
        return Page::login;
    }
    return currentWidget() == _signedIn ? Page::signedIn : Page::loading;
}

void RootWidget::follow()
{
    if (_signup != nullptr || _settings != nullptr) {
        return; // a page over the root stays until it is left; the root below follows then
    }
    const AsyncValue<supabase::AuthState>& state = _container.authStateProvider();
    // Loading is tested first; a state that is neither loading nor holds a session, an error
    // included, ends at the login screen.
    if (state.isLoading()) {
        setCurrentWidget(_loading);
    } else if (state.hasData() && state.value && state.value->session) {
        _signedIn->refresh();
        setCurrentWidget(_signedIn);
    } else {
        setCurrentWidget(_login);
    }
}

void RootWidget::showEvent(QShowEvent* event)
{
    QStackedWidget::showEvent(event);
    if (_shownOnce) {
        return;
    }
    // A show event comes again after each hiding, hence the flag. The delay is read now, so
    // setUpdateCheckDelay() has an effect only before the first showing. With this widget as the
    // timer's context, the check is dropped if the widget dies first.
    _shownOnce = true;
    // Once per process, whoever is signed in; the answer is not waited for.
    QTimer::singleShot(_updateCheckDelay, this, [this] { SparkleService::checkInBackground(_channels); });
}

} // namespace sw
