/*
 * Shows the account creation form and, when the new account still waits for confirmation by mail,
 * a second page that points the user to the inbox. The create button and Return in a field both
 * lead to create(), which checks the input locally and then sends address, password and time of
 * acceptance to the auth service. A failure lands in the box above the fields, an answer with a
 * session emits signedUp(), and one without turns the stack to the second page. The button's busy
 * state marks a request in progress: it makes create() return early and keeps retranslate() off
 * the caption.
 */
#include "ui/screens/signup_screen.h"

#include "app/services/auth_service.h"
#include "ui/screens/guarded_task.h"
#include "ui/widgets/spinner.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimeZone>
#include <QUrl>
#include <QVBoxLayout>

namespace sw {
// Maps the service's error text to a translated message by case-sensitive substring search. The
// rate limit is tested first, so a text holding both "429" and "already registered" reports too
// many attempts. Unrecognised text, an empty one included, gets the general message, and the raw
// text isn't shown.
QString signUpFailureMessage(const QString& failure)
{
    if (failure.contains(QLatin1String("rate_limit")) || failure.contains(QLatin1String("429"))) {
        return SignupScreen::tr("Too many attempts. Please wait a few minutes.");
    }
    if (failure.contains(QLatin1String("already registered")) || failure.contains(QLatin1String("already_exists"))) {
        return SignupScreen::tr("This email is already registered.");
    }
    return SignupScreen::tr("Something went wrong. Please try again.");
}

QString consentHtml(const QString& text, const QString& termsUrl, const QString& privacyUrl, const QString& linkColor)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{\\{(TERMS|PRIVACY)\\}\\}"));
    QString html;
    qsizetype at = 0;
    QRegularExpressionMatchIterator it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        html += text.mid(at, m.capturedStart() - at).toHtmlEscaped();
        const bool terms = m.captured(1) == QLatin1String("TERMS");
        // One arg() call with three values fills the markers in a single pass. Chained calls would
        // take a percent escape in the address, such as "%20", for another marker.
        html += QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:underline;\">%3</a>")
                    .arg((terms ? termsUrl : privacyUrl).toHtmlEscaped(),
                         linkColor,
                         (terms ? SignupScreen::tr("Terms of Service") : SignupScreen::tr("Privacy Policy"))
                             .toHtmlEscaped());
        at = m.capturedEnd();
    }
    // The rest after the last placeholder; without placeholders `at` is still 0 and this is the
    // whole text.
    html += text.mid(at).toHtmlEscaped();
    return html;
}

// Converting to UTC first makes the text independent of the local time zone and ends it in "Z":
// 14:30:00.250 at two hours ahead of UTC gives 12:30:00.250Z.
QString SignupScreen::acceptanceTime(const QDateTime& now)
{
    return now.toUTC().toString(Qt::ISODateWithMs);
}

SignupScreen::SignupScreen(AuthService& auth, std::function<QString()> language, QWidget* parent)
    : QWidget(parent)
    , _auth(auth)
    , _language(std::move(language))
    , _views(new QStackedWidget)
    , _title(new QLabel)
    , _error(new QLabel)
    , _emailLabel(new QLabel)
    , _email(new QLineEdit)
    , _emailProblem(problemLabel())
    , _passwordLabel(new QLabel)
    , _password(new QLineEdit)
    , _passwordProblem(problemLabel())
    , _confirmLabel(new QLabel)
    , _confirm(new QLineEdit)
    , _confirmProblem(problemLabel())
    , _terms(new QCheckBox)
    , _consent(new QLabel)
    , _create(new BusyButton)
    , _back(new QPushButton)
    , _sentTitle(new QLabel)
    , _sentText(new QLabel)
    , _sentHint(new QLabel)
    , _backToLogin(new QPushButton)
{
    setObjectName(QStringLiteral("signupScreen"));
    _title->setProperty("look", QStringLiteral("screenTitle"));
    _error->setProperty("look", QStringLiteral("errorBox"));
    _error->setWordWrap(true);
    _error->hide();
    _email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    _password->setEchoMode(QLineEdit::Password);
    _confirm->setEchoMode(QLineEdit::Password);
    _emailLabel->setBuddy(_email);
    _passwordLabel->setBuddy(_password);
    _confirmLabel->setBuddy(_confirm);
    _consent->setWordWrap(true);
    _consent->setTextFormat(Qt::RichText);
    _consent->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // QLabel emits linkActivated only while it doesn't open links itself, so the handler below
    // depends on this being off.
    _consent->setOpenExternalLinks(false);
    connect(_consent, &QLabel::linkActivated, this, [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    _create->button()->setProperty("look", QStringLiteral("primaryButton"));
    _create->button()->setDefault(true);
    _back->setProperty("look", QStringLiteral("linkButton"));
    _backToLogin->setProperty("look", QStringLiteral("primaryButton"));
    _sentTitle->setProperty("look", QStringLiteral("dialogTitle"));
    _sentText->setWordWrap(true);
    _sentText->setAlignment(Qt::AlignHCenter);
    _sentHint->setProperty("look", QStringLiteral("mutedText"));

    auto* form = new QWidget;
    form->setMaximumWidth(400);
    auto* f = new QVBoxLayout(form);
    f->setSpacing(8);
    f->addWidget(_title, 0, Qt::AlignHCenter);
    f->addSpacing(12);
    f->addWidget(_error);
    for (auto [label, field, problem] : {std::tuple{_emailLabel, _email, _emailProblem},
                                         std::tuple{_passwordLabel, _password, _passwordProblem},
                                         std::tuple{_confirmLabel, _confirm, _confirmProblem}}) {
        f->addWidget(label);
        f->addWidget(field);
        f->addWidget(problem);
    }
    auto* consentRow = new QHBoxLayout;
    consentRow->addWidget(_terms, 0, Qt::AlignTop);
    consentRow->addWidget(_consent, 1);
    f->addSpacing(4);
    f->addLayout(consentRow);
    f->addSpacing(12);
    f->addWidget(_create);
    f->addWidget(_back, 0, Qt::AlignHCenter);

    auto* sent = new QWidget;
    sent->setMaximumWidth(400);
    auto* v = new QVBoxLayout(sent);
    auto* icon = new QLabel(QStringLiteral("\u2709"));
    QFont iconFont = icon->font();
    iconFont.setPointSizeF(iconFont.pointSizeF() * 4);
    icon->setFont(iconFont);
    v->addWidget(icon, 0, Qt::AlignHCenter);
    v->addWidget(_sentTitle, 0, Qt::AlignHCenter);
    v->addWidget(_sentText);
    v->addWidget(_sentHint, 0, Qt::AlignHCenter);
    v->addSpacing(16);
    v->addWidget(_backToLogin);

    // The order fixes the page numbers: the form becomes 0 and the confirmation 1, the index
    // create() switches to. The 1:4:1 stretch centres the view, and once it reaches its maximum
    // width of 400 the extra room goes to the sides.
    for (QWidget* view : {form, sent}) {
        auto* page = new QWidget;
        auto* outer = new QVBoxLayout(page);
        outer->addStretch(1);
        auto* centre = new QHBoxLayout;
        centre->addStretch(1);
        centre->addWidget(view, 4);
        centre->addStretch(1);
        outer->addLayout(centre);
        outer->addStretch(1);
        _views->addWidget(page);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_views);

    // Each call places its second widget right after its first, so the chain has to be built from
    // front to back.
    setTabOrder(_email, _password);
    setTabOrder(_password, _confirm);
    setTabOrder(_confirm, _terms);
    setTabOrder(_terms, _create->button());
    setTabOrder(_create->button(), _back);

    connect(_create->button(), &QPushButton::clicked, this, &SignupScreen::create);
    for (QLineEdit* field : {_email, _password, _confirm}) {
        connect(field, &QLineEdit::returnPressed, this, &SignupScreen::create);
    }
    connect(_back, &QPushButton::clicked, this, &SignupScreen::backToLogin);
    connect(_backToLogin, &QPushButton::clicked, this, &SignupScreen::backToLogin);
    retranslate();
    // The parts by name, as tests and the screenshot tool find them.
    _email->setObjectName(QStringLiteral("emailField"));
    _password->setObjectName(QStringLiteral("passwordField"));
    _error->setObjectName(QStringLiteral("errorBox"));
    _emailProblem->setObjectName(QStringLiteral("emailProblem"));
    _passwordProblem->setObjectName(QStringLiteral("passwordProblem"));
    _confirm->setObjectName(QStringLiteral("confirmField"));
    _terms->setObjectName(QStringLiteral("termsBox"));
    _consent->setObjectName(QStringLiteral("consentLabel"));
    _confirmProblem->setObjectName(QStringLiteral("confirmProblem"));
    _create->button()->setObjectName(QStringLiteral("createButton"));
}

bool SignupScreen::isLoading() const
{
    return _create->isBusy();
}

// Sets the captions anew and can run at any time, also during a request.
void SignupScreen::retranslate()
{
    _title->setText(tr("Create Account"));
    _emailLabel->setText(tr("Email"));
    _passwordLabel->setText(tr("Password"));
    _confirmLabel->setText(tr("Confirm Password"));
    // Without a language callback the web pages are linked in English.
    const QString language = _language ? _language() : QStringLiteral("en");
    _consent->setText(
        consentHtml(tr("I confirm that I am at least 14 years old and I agree to the {{TERMS}} and {{PRIVACY}}"),
                    AuthService::websitePage(language, QStringLiteral("terms")),
                    AuthService::websitePage(language, QStringLiteral("privacy")),
                    palette().color(QPalette::Link).name()));
    // The box has no caption of its own, as the sentence sits in a separate label, so a screen
    // reader needs it here in plain words without placeholders.
    _terms->setAccessibleName(tr("I confirm that I am at least 14 years old and I agree to the Terms of Service and "
                                 "Privacy Policy"));
    // The visible caption stays untouched during a request; the "idleText" property below receives
    // the new translation either way.
    if (!_create->isBusy()) {
        _create->setText(tr("Create Account"));
    }
    _create->button()->setProperty("idleText", tr("Create Account"));
    _back->setText(tr("Back to Login"));
    _sentTitle->setText(tr("Check your email"));
    _sentText->setText(tr("We sent a verification link to your email. Click it to activate your account."));
    _sentHint->setText(tr("Can't find it? Check your spam folder."));
    _backToLogin->setText(tr("Back to Login"));
    _email->setAccessibleName(tr("Email"));
    _password->setAccessibleName(tr("Password"));
    _confirm->setAccessibleName(tr("Confirm Password"));
}

// A palette change matters too, because the link colour is written into the consent HTML and
// wouldn't follow a new theme by itself.
void SignupScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

// Checks consent first, then all fields together, and contacts the service only when everything
// passes.
void SignupScreen::create()
{
    // Return in a field arrives here without going through the button, so a second submission has
    // to be refused here.
    if (_create->isBusy()) {
        return;
    }
    if (!_terms->isChecked()) {
        // Messages from an earlier attempt are emptied, leaving the consent message alone on the
        // form.
        showProblem(_emailProblem, QString());
        showProblem(_passwordProblem, QString());
        showProblem(_confirmProblem, QString());
        showProblem(_error, tr("You must confirm your age and agree to the Terms of Service and Privacy Policy"));
        return;
    }
    // Checked as typed and trimmed only on sending: " a@b " passes and goes out as "a@b", while a
    // lone space fails for want of an "@".
    const QString email = _email->text();
    QString emailProblem;
    if (email.isEmpty()) {
        emailProblem = tr("Please enter your email");
    } else if (!email.contains(QLatin1Char('@'))) {
        emailProblem = tr("Please enter a valid email");
    }
    QString passwordProblem;
    if (_password->text().isEmpty()) {
        // The password isn't trimmed, so spaces count towards the length: five characters are
        // refused, six pass.
        passwordProblem = tr("Please enter a password");
    } else if (_password->text().size() < 6) {
        passwordProblem = tr("Password must be at least 6 characters");
    }
    // Two empty fields are equal, so an untouched form gets the missing password message but no
    // mismatch.
    const QString confirmProblem = _confirm->text() != _password->text() ? tr("Passwords do not match") : QString();
    // All three are shown before the decision to stop, so the user sees every field problem at
    // once and a corrected field loses its old message.
    showProblem(_emailProblem, emailProblem);
    showProblem(_passwordProblem, passwordProblem);
    showProblem(_confirmProblem, confirmProblem);
    if (!emailProblem.isEmpty() || !passwordProblem.isEmpty() || !confirmProblem.isEmpty()) {
        return;
    }
    // Set before the request starts, so that a repeated Return meets the check at the top.
    _create->setBusy(true);
    showProblem(_error, QString());
    nlohmann::ordered_json metadata = {{"terms_accepted_at", acceptanceTime(_now()).toStdString()}};
    whenDone(this,
             _auth.signUpWithEmail(email.trimmed().toStdString(), _password->text().toStdString(), std::move(metadata)),
             [this](const supabase::Result<nlohmann::ordered_json>& result) {
                 // Released before the outcome is looked at, so the form can be submitted again
                 // after a failure.
                 _create->setBusy(false);
                 if (!result.ok()) {
                     showProblem(_error, signUpFailureMessage(QString::fromStdString(result.error().what())));
                     return;
                 }
                 // Without confirmation by mail (the local backend's default) the answer is a session: the user
                 // is signed in already, and no mail was sent.
                 if (result.value().contains("access_token")) {
                     emit signedUp();
                     return;
                 }
                 _sent = true;
                 _views->setCurrentIndex(1);
                 // The field or button that had the focus is on the page just hidden, so the
                 // keyboard is given the one button on this page.
                 _backToLogin->setFocus();
             });
}

} // namespace sw
