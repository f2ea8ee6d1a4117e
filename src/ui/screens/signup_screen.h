#pragma once

#include <QDateTime>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace sw {

class AuthService;
class BusyButton;

/// Turns a failed sign-up's text into the message shown: too many attempts, already registered, or generic.
QString signUpFailureMessage(const QString& failure);

/// The consent text with its two placeholders as links: HTML for a rich-text label.
QString consentHtml(const QString& text, const QString& termsUrl, const QString& privacyUrl, const QString& linkColor);

/// Creating an account: e-mail, password twice, the age-and-terms box; then "check your email" when the backend
/// sends a confirmation mail, or straight into the workspace when it signs the user in at once.
class SignupScreen : public QWidget
{
    Q_OBJECT

public:
    /// `language` answers the interface language the user chose ("en" when none): the terms and privacy pages.
    SignupScreen(AuthService& auth, std::function<QString()> language, QWidget* parent = nullptr);

    bool isLoading() const;

    bool emailSent() const { return _sent; }

    /// The clock the acceptance time is read from (tests).
    void setClock(std::function<QDateTime()> now) { _now = std::move(now); }

    /// The acceptance time as sent: UTC, ISO-8601 with milliseconds.
    static QString acceptanceTime(const QDateTime& now);

signals:
    void backToLogin();
    /// The account was created and signed in at once (no confirmation mail was asked for).
    void signedUp();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void create();

    AuthService& _auth;
    std::function<QString()> _language;
    std::function<QDateTime()> _now = [] { return QDateTime::currentDateTime(); };
    QStackedWidget* _views;
    QLabel* _title;
    QLabel* _error;
    QLabel* _emailLabel;
    QLineEdit* _email;
    QLabel* _emailProblem;
    QLabel* _passwordLabel;
    QLineEdit* _password;
    QLabel* _passwordProblem;
    QLabel* _confirmLabel;
    QLineEdit* _confirm;
    QLabel* _confirmProblem;
    QCheckBox* _terms;
    QLabel* _consent;
    BusyButton* _create;
    QPushButton* _back;
    QLabel* _sentTitle;
    QLabel* _sentText;
    QLabel* _sentHint;
    QPushButton* _backToLogin;
    bool _sent = false;
};

} // namespace sw
