#pragma once

#include "ui/widgets/notices.h"
#include "ui/widgets/spinner.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace sw {

class AuthService;
class LocalBackendService;

/// Turns a failed sign-in's text into the message shown: too many attempts ("rate_limit" or "429"), e-mail not
/// verified, the server out of reach (`network`), or a failed sign-in.
QString signInFailureMessage(const QString& failure, bool network);

/// The page a signed-out user sees: e-mail and password, the reset dialog, the way to sign up.
class LoginScreen : public QWidget
{
    Q_OBJECT

public:
    explicit LoginScreen(AuthService& auth, QWidget* parent = nullptr);

    bool isLoading() const { return _signIn->isBusy(); }

    /// Forgets the password typed (on sign-out, the next person finds the field empty).
    void clearPassword();

    /// Puts the keyboard in the e-mail field.
    void focusEmail();

    /// Opens the password-reset dialog with the e-mail field's contents.
    void openResetDialog();

    /// A notice at the bottom of the screen (what happened on the way out: "Account deleted successfully.").
    void showNotice(Notices::Kind kind, const QString& text);

    /// The local backend the accounts live on (null on a hosted one): its reset links are opened from here.
    void setLocalBackend(LocalBackendService* local) { _local = local; }

signals:
    void signedIn();
    void signUpRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void signIn();

    AuthService& _auth;
    QLabel* _title;
    QLabel* _subtitle;
    QLabel* _error;
    QLabel* _emailLabel;
    QLineEdit* _email;
    QLabel* _emailProblem;
    QLabel* _passwordLabel;
    QLineEdit* _password;
    QLabel* _passwordProblem;
    BusyButton* _signIn;
    QPushButton* _forgot;
    QPushButton* _signUp;
    Notices* _notices;
    LocalBackendService* _local = nullptr;
};

/// The modal password-reset dialog: an e-mail field, then "check your email" once the link is sent. On the local
/// backend, which sends no mail, it says so and opens the newest reset link of its mailbox in the browser instead.
class PasswordResetDialog : public QDialog
{
    Q_OBJECT

public:
    PasswordResetDialog(AuthService& auth,
                        const QString& email,
                        LocalBackendService* local = nullptr,
                        QWidget* parent = nullptr);

    bool isSent() const { return _sent; }

    /// Opens an address in the browser (tests record it).
    void setUrlOpener(std::function<void(const QString&)> open) { _open = std::move(open); }

    /// Opens the newest reset link of the local mailbox (what "Open reset page" does).
    void openResetPage();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void send();

    AuthService& _auth;
    QStackedWidget* _pages;
    QLabel* _heading;
    QLabel* _intro;
    QLabel* _emailLabel;
    QLineEdit* _email;
    QLabel* _error;
    QPushButton* _cancel;
    BusyButton* _send;
    QLabel* _done;
    QLabel* _doneProblem;
    QPushButton* _openPage;
    QPushButton* _ok;
    LocalBackendService* _local;
    std::function<void(const QString&)> _open;
    QString _sentTo;
    bool _sent = false;
};

} // namespace sw
