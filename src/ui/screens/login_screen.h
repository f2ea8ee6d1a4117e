#pragma once

#include "ui/widgets/spinner.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace sw {

class AuthService;

/// Turns a failed sign-in's text into the message shown: too many attempts ("rate_limit" or "429"), e-mail not
/// verified, the server out of reach (`network`), or a failed sign-in.
QString signInFailureMessage(const QString& failure, bool network);

/// The page a signed-out user sees: e-mail and password, the reset dialog, the way to sign up.
class LoginScreen : public QWidget
{
    Q_OBJECT

public:
    explicit LoginScreen(AuthService& auth, QWidget* parent = nullptr);

    QLineEdit* emailField() const { return _email; }

    QLineEdit* passwordField() const { return _password; }

    QPushButton* signInButton() const { return _signIn->button(); }

    QLabel* errorBox() const { return _error; }

    QLabel* emailProblem() const { return _emailProblem; }

    QLabel* passwordProblem() const { return _passwordProblem; }

    bool isLoading() const { return _signIn->isBusy(); }

    /// Opens the password-reset dialog with the e-mail field's contents.
    void openResetDialog();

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
};

/// The modal password-reset dialog: an e-mail field, then "check your email" once the link is sent.
class PasswordResetDialog : public QDialog
{
    Q_OBJECT

public:
    PasswordResetDialog(AuthService& auth, const QString& email, QWidget* parent = nullptr);

    QLineEdit* emailField() const { return _email; }

    QLabel* errorLabel() const { return _error; }

    QPushButton* sendButton() const { return _send->button(); }

    bool isSent() const { return _sent; }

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
    QPushButton* _ok;
    bool _sent = false;
};

} // namespace sw
