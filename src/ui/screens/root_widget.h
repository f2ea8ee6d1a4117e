#pragma once

#include <QStackedWidget>

class QLabel;
class QPushButton;

namespace sw {

class GenerateScreen;
class HistoryScreen;
class LoginScreen;
class SettingsScreen;
class SignupScreen;
class MethodChannels;
class ProviderContainer;
class Spinner;

/// The root of the interface: the sign-in gate (a spinner while the session is restored, then the login screen
/// or the workspace, following every change of the authentication state), the pages opened over the workspace
/// (history, settings), and the one background update check three seconds after it is first shown.
class RootWidget : public QStackedWidget
{
    Q_OBJECT

public:
    RootWidget(ProviderContainer& container, MethodChannels& channels, QWidget* parent = nullptr);

    enum class Page
    {
        loading,
        login,
        signedIn,
        signup,
        settings,
        history,
    };

    Page page() const;

    LoginScreen* loginScreen() const { return _login; }

    /// The sign-up screen while it is shown over the root, else null.
    SignupScreen* signupScreen() const { return _signup; }

    /// Shows the sign-up screen over the root page (the login screen's link).
    void openSignup();

    /// Shows the settings screen over the root page; signing out or deleting the account leaves it.
    void openSettings();

    SettingsScreen* settingsScreen() const { return _settings; }

    /// Shows the history over the workspace.
    void openHistory();

    HistoryScreen* historyScreen() const { return _history; }

    /// The workspace, made when first needed (the first sign-in, or a caller asking for it): start-up draws the
    /// sign-in screen without it.
    GenerateScreen* generateScreen();

    /// How long after the first showing the background update check runs (3 s; tests shorten it).
    void setUpdateCheckDelay(int ms) { _updateCheckDelay = ms; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void follow();
    /// Takes a page opened over the root away again.
    template <typename Screen>
    void closePage(Screen*& page);

    ProviderContainer& _container;
    MethodChannels& _channels;
    QWidget* _loading;
    LoginScreen* _login;
    GenerateScreen* _workspace = nullptr;
    HistoryScreen* _history = nullptr;
    SignupScreen* _signup = nullptr;
    SettingsScreen* _settings = nullptr;
    bool _shownOnce = false;
    int _updateCheckDelay = 3000;
};

} // namespace sw
