/*
 * Signs a user in by email and password and, in a second dialog, requests a password reset link.
 * Both forms check their fields first, mark their button busy, and pass the request to whenDone(),
 * whose callback clears the busy state before it looks at the result. A successful sign-in is
 * announced by a signal. A successful reset request moves the dialog to its second page, where a
 * local backend, if there is one, can supply the link directly.
 */
#include "ui/screens/login_screen.h"

#include "app/config/local_backend_status.h"
#include "app/services/auth_service.h"
#include "app/services/local_backend_service.h"
#include "supabase/supabase_error.h"
#include "ui/dialogs/dialogs.h"
#include "ui/screens/guarded_task.h"
#include "ui/widgets/spinner.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace sw {
// Looks for known fragments in the error's full text, the first match deciding. A text with
// "status 429" gives the waiting message whatever else it says, while "Invalid login credentials
// (status 400, code invalid_credentials)" matches nothing and, not being a network failure, ends
// at the general message. The strings belong to LoginScreen's translation context because a free
// function has no tr() of its own.
QString signInFailureMessage(const QString& failure, bool network)
{
    if (failure.contains(QLatin1String("rate_limit")) || failure.contains(QLatin1String("429"))) {
        return LoginScreen::tr("Too many attempts. Please wait a few minutes.");
    }
    if (failure.contains(QLatin1String("Email not confirmed"))) {
        return LoginScreen::tr("Email not verified. Check your inbox (or spam) for the verification link.");
    }
    if (network) {
        // A local backend that cannot be reached has its own message, which is more use than
        // advice to check the connection.
        if (const std::optional<QString> local = LocalBackendStatus::unreachableMessage()) {
            return *local;
        }
        return LoginScreen::tr("Cannot reach the server. Check your connection.");
    }
    return LoginScreen::tr("Sign in failed. Please check your credentials.");
}

LoginScreen::LoginScreen(AuthService& auth, QWidget* parent)
    : QWidget(parent)
    , _auth(auth)
    , _title(new QLabel)
    , _subtitle(new QLabel)
    , _error(new QLabel)
    , _emailLabel(new QLabel)
    , _email(new QLineEdit)
    , _emailProblem(problemLabel())
    , _passwordLabel(new QLabel)
    , _password(new QLineEdit)
    , _passwordProblem(problemLabel())
    , _signIn(new BusyButton)
    , _forgot(new QPushButton)
    , _signUp(new QPushButton)
    , _notices(new Notices)
{
    setObjectName(QStringLiteral("loginScreen"));
    _title->setProperty("look", QStringLiteral("screenTitle"));
    _subtitle->setProperty("look", QStringLiteral("screenSubtitle"));
    _error->setProperty("look", QStringLiteral("errorBox"));
    _error->setWordWrap(true);
    _error->hide();
    _email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    _password->setEchoMode(QLineEdit::Password);
    _emailLabel->setBuddy(_email);
    _passwordLabel->setBuddy(_password);
    _signIn->button()->setProperty("look", QStringLiteral("primaryButton"));
    _signIn->button()->setDefault(true);
    _forgot->setFlat(true);
    _forgot->setProperty("look", QStringLiteral("linkButton"));
    _signUp->setFlat(true);
    _signUp->setProperty("look", QStringLiteral("linkButton"));

    auto* column = new QWidget;
    column->setMaximumWidth(400);
    auto* form = new QVBoxLayout(column);
    form->setSpacing(8);
    form->addWidget(_title, 0, Qt::AlignHCenter);
    form->addWidget(_subtitle, 0, Qt::AlignHCenter);
    form->addSpacing(16);
    form->addWidget(_error);
    form->addWidget(_emailLabel);
    form->addWidget(_email);
    form->addWidget(_emailProblem);
    form->addSpacing(4);
    form->addWidget(_passwordLabel);
    form->addWidget(_password);
    form->addWidget(_passwordProblem);
    form->addSpacing(12);
    form->addWidget(_signIn);
    form->addWidget(_forgot, 0, Qt::AlignHCenter);
    form->addWidget(_signUp, 0, Qt::AlignHCenter);

    auto* page = new QVBoxLayout(this);
    page->addStretch(1);
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addWidget(column, 4);
    centre->addStretch(1);
    page->addLayout(centre);
    page->addStretch(1);
    _notices->floatOver(this); // over the bottom edge, taking no room

    // Each pair starts where the one before ended, giving one chain from email to sign-up. Qt
    // needs both widgets in the same window, so this follows the layouts that give them their
    // parent.
    setTabOrder(_email, _password);
    setTabOrder(_password, _signIn->button());
    setTabOrder(_signIn->button(), _forgot);
    setTabOrder(_forgot, _signUp);

    connect(_signIn->button(), &QPushButton::clicked, this, &LoginScreen::signIn);
    // A default button answers Enter only inside a QDialog, and this screen is a plain widget, so
    // both fields start the sign-in themselves.
    connect(_email, &QLineEdit::returnPressed, this, &LoginScreen::signIn);
    connect(_password, &QLineEdit::returnPressed, this, &LoginScreen::signIn);
    connect(_forgot, &QPushButton::clicked, this, &LoginScreen::openResetDialog);
    connect(_signUp, &QPushButton::clicked, this, &LoginScreen::signUpRequested);
    retranslate();
    // The parts by name, as tests and the screenshot tool find them.
    _email->setObjectName(QStringLiteral("emailField"));
    _password->setObjectName(QStringLiteral("passwordField"));
    _error->setObjectName(QStringLiteral("errorBox"));
    _emailProblem->setObjectName(QStringLiteral("emailProblem"));
    _passwordProblem->setObjectName(QStringLiteral("passwordProblem"));
    _signIn->button()->setObjectName(QStringLiteral("signInButton"));
}

void LoginScreen::clearPassword()
{
    _password->clear();
}

void LoginScreen::retranslate()
{
    _title->setText(QStringLiteral("Stepwright"));
    _subtitle->setText(tr("Sign in to your account"));
    _emailLabel->setText(tr("Email"));
    _passwordLabel->setText(tr("Password"));
    // While a request runs the button's text is left alone; the idleText property below takes the
    // new language's label in either case.
    if (!_signIn->isBusy()) {
        _signIn->setText(tr("Sign In"));
    }
    _signIn->button()->setProperty("idleText", tr("Sign In"));
    _forgot->setText(tr("Forgot password?"));
    _signUp->setText(tr("Don't have an account? Sign up"));
    _email->setAccessibleName(tr("Email"));
    _password->setAccessibleName(tr("Password"));
    _signIn->button()->setAccessibleName(tr("Sign In"));
}

void LoginScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void LoginScreen::signIn()
{
    // Enter in a field gets here without going through the button, so the busy state is what stops
    // a second request.
    if (_signIn->isBusy()) {
        return;
    }
    const QString email = _email->text();
    QString emailProblem;
    // The text is tested as typed: a single space is not empty, but has no "@" and so gets the
    // second message. Spaces around an address are removed only when it is sent.
    if (email.isEmpty()) {
        emailProblem = tr("Please enter your email");
    } else if (!email.contains(QLatin1Char('@'))) {
        emailProblem = tr("Please enter a valid email");
    }
    const QString passwordProblem = _password->text().isEmpty() ? tr("Please enter your password") : QString();
    // Both fields are judged before returning, so "ann" with no password shows two problems at
    // once; an empty text hides the label of a field that has since been put right.
    showProblem(_emailProblem, emailProblem);
    showProblem(_passwordProblem, passwordProblem);
    if (!emailProblem.isEmpty() || !passwordProblem.isEmpty()) {
        return;
    }
    _signIn->setBusy(true);
    showProblem(_error, QString());
    // The request may end after this screen has gone. whenDone() watches the screen and then drops
    // the callback, which is why the callback can use this. The password is sent exactly as typed,
    // spaces included.
    whenDone(this,
             _auth.signInWithEmail(email.trimmed().toStdString(), _password->text().toStdString()),
             [this](const supabase::Result<supabase::Session>& result) {
                 _signIn->setBusy(false);
                 if (!result.ok()) {
                     // what() is used and not message(), because the status and the service's code
                     // that the function looks for are part of the full text.
                     showProblem(_error,
                                 signInFailureMessage(QString::fromStdString(result.error().what()),
                                                      result.error().isNetwork()));
                     return;
                 }
                 _password->clear(); // never left in the form for whoever signs in next
                 // Comes after the field is cleared, so whoever handles the signal already finds
                 // the form without a password.
                 emit signedIn();
             });
}

void LoginScreen::focusEmail()
{
    _email->setFocus(Qt::OtherFocusReason);
}

void LoginScreen::showNotice(Notices::Kind kind, const QString& text)
{
    _notices->show(kind, text);
}

void LoginScreen::openResetDialog()
{
    // The dialog starts with the address already typed and lives on the stack. If it is closed
    // while a request is pending it is destroyed here, and whenDone() then leaves its callback
    // uncalled.
    PasswordResetDialog dialog(_auth, _email->text(), _local, this);
    dialogs::run(dialog);
}

// `local` may be null and decides how the second page looks: with a local backend the main action
// is opening the reset page, without one it is just OK. Links are opened through _open, which
// starts out as the system's handler for URLs.
PasswordResetDialog::PasswordResetDialog(AuthService& auth,
                                         const QString& email,
                                         LocalBackendService* local,
                                         QWidget* parent)
    : QDialog(parent)
    , _auth(auth)
    , _pages(new QStackedWidget)
    , _heading(new QLabel)
    , _intro(new QLabel)
    , _emailLabel(new QLabel)
    , _email(new QLineEdit(email))
    , _error(new QLabel)
    , _cancel(new QPushButton)
    , _send(new BusyButton)
    , _done(new QLabel)
    , _doneProblem(problemLabel())
    , _openPage(new QPushButton)
    , _ok(new QPushButton)
    , _local(local)
    , _open([](const QString& url) { QDesktopServices::openUrl(QUrl(url)); })
{
    setModal(true);
    setMinimumWidth(440);
    _intro->setWordWrap(true);
    _error->setProperty("look", QStringLiteral("fieldProblem"));
    _error->setWordWrap(true);
    _error->hide();
    _emailLabel->setBuddy(_email);
    _done->setWordWrap(true);
    _send->button()->setDefault(true);
    _send->button()->setProperty("look", QStringLiteral("primaryButton"));
    _cancel->setProperty("look", QStringLiteral("linkButton"));
    _ok->setProperty("look", QStringLiteral("primaryButton"));
    _heading->setProperty("look", QStringLiteral("dialogTitle"));

    auto* form = new QWidget;
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(8);
    formLayout->addWidget(_heading);
    formLayout->addWidget(_intro);
    formLayout->addSpacing(4);
    formLayout->addWidget(_emailLabel);
    formLayout->addWidget(_email);
    formLayout->addWidget(_error);
    formLayout->addSpacing(8);
    auto* formButtons = new QHBoxLayout;
    formButtons->addStretch(1);
    formButtons->addWidget(_cancel);
    formButtons->addWidget(_send);
    formLayout->addLayout(formButtons);

    auto* sent = new QWidget;
    auto* sentLayout = new QVBoxLayout(sent);
    sentLayout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(QStringLiteral("\u2709"));
    QFont iconFont = icon->font();
    iconFont.setPointSizeF(iconFont.pointSizeF() * 3);
    icon->setFont(iconFont);
    sentLayout->addWidget(icon, 0, Qt::AlignHCenter);
    sentLayout->addWidget(_done);
    sentLayout->addWidget(_doneProblem);
    auto* sentButtons = new QHBoxLayout;
    sentButtons->addStretch(1);
    // With two buttons, closing steps back to a link look so that only the reset page button
    // stands out.
    if (_local != nullptr) {
        _ok->setProperty("look", QStringLiteral("linkButton"));
        _openPage->setProperty("look", QStringLiteral("primaryButton"));
        sentButtons->addWidget(_ok);
        sentButtons->addWidget(_openPage);
    } else {
        _openPage->hide();
        sentButtons->addWidget(_ok);
    }
    sentLayout->addLayout(sentButtons);

    // The order matters: the form is page 0, shown first, and send() switches to page 1 by its
    // number.
    _pages->addWidget(form);
    _pages->addWidget(sent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->addWidget(_pages);

    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_send->button(), &QPushButton::clicked, this, &PasswordResetDialog::send);
    // Enter in the field can reach send() twice, by this signal and by the dialog's default
    // button; the check at the top of send() drops the second call while the first is still
    // running.
    connect(_email, &QLineEdit::returnPressed, this, &PasswordResetDialog::send);
    connect(_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(_openPage, &QPushButton::clicked, this, &PasswordResetDialog::openResetPage);
    retranslate();
    // The parts by name, as tests and the screenshot tool find them.
    _error->setObjectName(QStringLiteral("errorLabel"));
    _email->setObjectName(QStringLiteral("emailField"));
    _send->button()->setObjectName(QStringLiteral("sendButton"));
    _done->setObjectName(QStringLiteral("doneLabel"));
    _doneProblem->setObjectName(QStringLiteral("resetPageProblem"));
    _openPage->setObjectName(QStringLiteral("openResetPageButton"));
}

// The texts are looked up in LoginScreen's translation context, so a translation has to be filed
// there and not under this dialog's name.
void PasswordResetDialog::retranslate()
{
    setWindowTitle(LoginScreen::tr("Forgot password?"));
    _heading->setText(LoginScreen::tr("Forgot password?"));
    _intro->setText(LoginScreen::tr("Enter your email and we'll send you a link to reset your password."));
    _emailLabel->setText(LoginScreen::tr("Email"));
    _email->setAccessibleName(LoginScreen::tr("Email"));
    _cancel->setText(LoginScreen::tr("Cancel"));
    if (!_send->isBusy()) {
        _send->setText(LoginScreen::tr("Send reset link"));
    }
    _send->button()->setProperty("idleText", LoginScreen::tr("Send reset link"));
    // The second page's texts depend on _local as well as on the language, matching the buttons
    // chosen in the constructor.
    _done->setText(_local != nullptr ? LoginScreen::tr("This is a local account: open the reset page now.")
                                     : LoginScreen::tr("Check your email for the reset link. It may take a minute."));
    _openPage->setText(LoginScreen::tr("Open reset page"));
    _ok->setText(_local != nullptr ? LoginScreen::tr("Close") : LoginScreen::tr("OK"));
}

void PasswordResetDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QDialog::changeEvent(event);
}

void PasswordResetDialog::send()
{
    // One dialog sends at most one successful request: a failure leaves _sent false and the form
    // open for another try, a success ends sending for good.
    if (_send->isBusy() || _sent) {
        return;
    }
    // Trimmed before the test, so spaces alone count as empty; an empty address and one without
    // "@" share one message.
    const QString email = _email->text().trimmed();
    if (email.isEmpty() || !email.contains(QLatin1Char('@'))) {
        showProblem(_error, LoginScreen::tr("Please enter a valid email"));
        return;
    }
    _send->setBusy(true);
    showProblem(_error, QString());
    whenDone(this, _auth.resetPassword(email.toStdString()), [this](const supabase::Result<void>& result) {
        _send->setBusy(false);
        if (!result.ok()) {
            // Every failure gets the same words, whether the server refused or could not be
            // reached.
            showProblem(_error, LoginScreen::tr("Something went wrong. Please try again."));
            return;
        }
        // openResetPage() does nothing until this is set.
        _sent = true;
        _sentTo = _email->text().trimmed();
        _pages->setCurrentIndex(1);
        // The default moves from the send button, now on the hidden page, to the next sensible
        // step, so Enter carries on from there.
        QPushButton* next = _local != nullptr ? _openPage : _ok;
        next->setDefault(true);
        next->setFocus();
    });
}

void PasswordResetDialog::openResetPage()
{
    // The disabled button doubles as the sign that a lookup is already running, so a second call
    // cannot start another.
    if (_local == nullptr || !_sent || !_openPage->isEnabled()) {
        return;
    }
    _openPage->setEnabled(false);
    showProblem(_doneProblem, QString());
    whenDone(this, _local->newestLink(_sentTo, QStringLiteral("recovery")), [this](const LocalAnswer& link) {
        // Enabled again before the answer is examined, so that after a failed lookup the person
        // can try once more in the same dialog.
        _openPage->setEnabled(true);
        if (!link.ok) {
            // An address with no account gets no link (the backend answers alike either way).
            showProblem(_doneProblem, LoginScreen::tr("No reset link was found for this address."));
            return;
        }
        // On success the answer's text is the link itself. The dialog closes only on this path; a
        // failed lookup returns above and keeps it open with its problem shown.
        _open(link.text);
        accept();
    });
}

} // namespace sw
