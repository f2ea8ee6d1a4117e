#pragma once

#include <QStackedWidget>

class QLabel;
class QPushButton;

namespace sw {

class LoginScreen;
class SettingsScreen;
class SignupScreen;
class MethodChannels;
class ProviderContainer;
class Spinner;

/// The page a signed-in user lands on until the workspace screens take its place: who is signed in, and signing
/// out.
class SignedInPage : public QWidget
{
    Q_OBJECT

public:
    explicit SignedInPage(ProviderContainer& container, QWidget* parent = nullptr);

    void refresh();

protected:
    void changeEvent(QEvent* event) override;

signals:
    void settingsRequested();

private:
    ProviderContainer& _container;
    QLabel* _who;
    QPushButton* _settings;
    QPushButton* _signOut;
};

/// The root of the interface: the sign-in gate (a spinner while the session is restored, then the login screen
/// or the signed-in page, following every change of the authentication state), and the one background update
/// check three seconds after it is first shown.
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

    /// How long after the first showing the background update check runs (3 s; tests shorten it).
    void setUpdateCheckDelay(int ms) { _updateCheckDelay = ms; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void follow();

    ProviderContainer& _container;
    MethodChannels& _channels;
    QWidget* _loading;
    LoginScreen* _login;
    SignedInPage* _signedIn;
    SignupScreen* _signup = nullptr;
    SettingsScreen* _settings = nullptr;
    bool _shownOnce = false;
    int _updateCheckDelay = 3000;
};

} // namespace sw
