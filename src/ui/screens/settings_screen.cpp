/*
 * Shows account, language, version and data actions as cards in one scrolling column, and carries
 * the actions out. The constructor builds the widgets; retranslate() fills in the translated texts
 * and ends in refresh(), which reads user, profile and language from the container and runs again
 * when one of them signals a change. Account requests go to the account service through
 * whenDone(), and their outcome comes back as a notice. The screen does not close itself: it emits
 * closed or leftAccount and its owner takes it away, so anything that must happen on leaving is
 * done before the signal.
 */
#include "ui/screens/settings_screen.h"

#include "app/config/deployment.h"
#include "app/providers/locale_notifier.h"
#include "app/providers/model_settings_notifier.h"
#include "app/providers/profile_notifier.h"
#include "app/providers/provider_container.h"
#include "app/services/account_service.h"
#include "app/services/auth_service.h"
#include "app/services/clipboard_service.h"
#include "app/services/private_file.h"
#include "core/text/credit_estimate.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/question_dialog.h"
#include "ui/screens/guarded_task.h"
#include "ui/screens/model_section.h"
#include "ui/screens/screen_parts.h"
#include "ui/theme/assets.h"
#include "ui/widgets/notices.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace sw {
namespace {

// Makes an empty card and points `rows` at its layout. The constructor passes the same variable
// for each card, so its addWidget() calls fill the card made last.
QFrame* card(QVBoxLayout*& rows)
{
    auto* frame = new QFrame;
    frame->setProperty("look", QStringLiteral("card"));
    rows = new QVBoxLayout(frame);
    rows->setContentsMargins(16, 12, 16, 12);
    rows->setSpacing(6);
    return frame;
}

QPushButton* rowButton()
{
    auto* button = new QPushButton;
    button->setProperty("look", QStringLiteral("rowButton"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel* heading()
{
    auto* label = new QLabel;
    label->setProperty("look", QStringLiteral("cardHeading"));
    return label;
}

// Gives no value for a missing user, a user without an id, or an id that is not a string. The
// order of the tests matters: on a const nlohmann JSON object, [] with a missing key is undefined
// behaviour, and get<std::string>() throws on another type.
std::optional<std::string> signedInUserId(ProviderContainer& container)
{
    const std::optional<nlohmann::ordered_json> user = container.currentUserProvider();
    if (!user || !user->contains("id") || !(*user)["id"].is_string()) {
        return std::nullopt;
    }
    return (*user)["id"].get<std::string>();
}

} // namespace

// _open holds the way to open a link, and the methods below go through it rather than calling
// QDesktopServices themselves. The two language buttons get their names here and retranslate()
// leaves them alone, so each language is named in itself whatever the interface shows. The
// application version is read once, so it must be set before the screen is made.
SettingsScreen::SettingsScreen(ProviderContainer& container, MethodChannels& channels, QWidget* parent)
    : QWidget(parent)
    , _container(container)
    , _channels(channels)
    , _open([](const QString& url) { QDesktopServices::openUrl(QUrl(url)); })
    , _title(new QLabel)
    , _accountHeading(heading())
    , _emailLabel(new QLabel)
    , _emailValue(new QLabel)
    , _creditsRow(new QWidget)
    , _creditsLabel(new QLabel)
    , _creditsValue(new QLabel)
    , _buy(new QPushButton)
    , _languageHeading(heading())
    , _english(new QPushButton(QStringLiteral("English")))
    , _spanish(new QPushButton(QStringLiteral("Español")))
    , _aboutHeading(heading())
    , _versionLabel(new QLabel)
    , _versionValue(new QLabel(QCoreApplication::applicationVersion()))
    , _updates(rowButton())
    , _help(rowButton())
    , _terms(rowButton())
    , _privacy(rowButton())
    , _dataHeading(heading())
    , _changePassword(rowButton())
    , _export(rowButton())
    , _delete(rowButton())
    , _signOut(new QPushButton)
    , _notices(new Notices)
    , _back(new QToolButton)
    , _emailIcon(new QLabel)
    , _creditsIcon(new QLabel)
    , _versionIcon(new QLabel)
{
    setObjectName(QStringLiteral("settingsScreen"));
    _title->setProperty("look", QStringLiteral("screenTitle"));
    for (QLabel* value : {_emailValue, _creditsValue, _versionValue}) {
        value->setProperty("look", QStringLiteral("mutedText"));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    _buy->setProperty("look", QStringLiteral("primaryButton"));
    _delete->setProperty("look", QStringLiteral("dangerRow"));
    _signOut->setProperty("look", QStringLiteral("tonalButton"));
    for (QPushButton* part : {_english, _spanish}) {
        part->setCheckable(true);
    }
    // Material's segmented button: rounded at its two outer ends.
    _english->setProperty("look", QStringLiteral("segmentFirst"));
    _spanish->setProperty("look", QStringLiteral("segmentLast"));

    auto* column = new QWidget;
    column->setMaximumWidth(560);
    auto* c = new QVBoxLayout(column);
    c->setSpacing(14);
    auto* titleRow = new QHBoxLayout;
    _back->setProperty("look", QStringLiteral("iconButton"));
    _back->setCursor(Qt::PointingHandCursor);
    _back->setIconSize(QSize(22, 22));
    titleRow->addWidget(_back);
    titleRow->addWidget(_title, 1);
    c->addLayout(titleRow);

    QVBoxLayout* rows = nullptr;
    c->addWidget(card(rows));
    rows->addWidget(_accountHeading);
    auto* emailRow = new QHBoxLayout;
    emailRow->addWidget(_emailIcon, 0, Qt::AlignTop);
    auto* emailTexts = new QVBoxLayout;
    emailTexts->addWidget(_emailLabel);
    emailTexts->addWidget(_emailValue);
    emailRow->addLayout(emailTexts, 1);
    rows->addLayout(emailRow);
    // The credits sit in a widget of their own, not just a layout, so that refresh() can hide the
    // row with everything in it.
    auto* credits = new QHBoxLayout(_creditsRow);
    credits->setContentsMargins(0, 6, 0, 0);
    credits->addWidget(_creditsIcon, 0, Qt::AlignTop);
    auto* creditTexts = new QVBoxLayout;
    creditTexts->addWidget(_creditsLabel);
    creditTexts->addWidget(_creditsValue);
    credits->addLayout(creditTexts, 1);
    credits->addWidget(_buy);
    rows->addWidget(_creditsRow);

    // The model service: the local backend's to choose; a hosted backend chooses its own.
    if (ModelSettingsNotifier* model = _container.modelSettingsProvider()) {
        // Made only when the container has model settings; showModelSection() tests the pointer
        // for the other case.
        _model = new ModelSection(*model);
        c->addWidget(_model);
        connect(_model, &ModelSection::saved, this, [this](bool ok, const QString& text) {
            _notices->show(ok ? Notices::Kind::success : Notices::Kind::error, text);
        });
    }

    c->addWidget(card(rows));
    rows->addWidget(_languageHeading);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    segments->addWidget(_english);
    segments->addWidget(_spanish);
    rows->addLayout(segments);

    c->addWidget(card(rows));
    rows->addWidget(_aboutHeading);
    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(_versionIcon, 0, Qt::AlignTop);
    auto* versionTexts = new QVBoxLayout;
    versionTexts->addWidget(_versionLabel);
    versionTexts->addWidget(_versionValue);
    versionRow->addLayout(versionTexts, 1);
    rows->addLayout(versionRow);
    for (QPushButton* row : {_updates, _help, _terms, _privacy}) {
        rows->addWidget(row);
    }

    c->addWidget(card(rows));
    rows->addWidget(_dataHeading);
    rows->addWidget(_changePassword);
    rows->addWidget(_export);
    rows->addWidget(_delete);

    c->addWidget(_signOut);
    c->addStretch(1);

    auto* scroller = new QScrollArea;
    _scroller = scroller;
    // Lets the content follow the width of the scroll area; the stretches below could not centre
    // the column otherwise.
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    auto* centred = new QWidget;
    auto* h = new QHBoxLayout(centred);
    h->addStretch(1);
    // Six parts of eight go to the column, up to its maximum. Margins aside, a width of 800 pixels
    // would give it 600, the maximum holds it at 560, and the two stretches share the remaining
    // 240 equally.
    h->addWidget(column, 6);
    h->addStretch(1);
    scroller->setWidget(centred);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroller, 1);
    _notices->floatOver(this); // over the bottom edge, taking no room

    connect(_back, &QToolButton::clicked, this, &SettingsScreen::closed);
    connect(_english, &QPushButton::clicked, this, [this] { _container.localeProvider().setLocale("en"); });
    connect(_spanish, &QPushButton::clicked, this, [this] { _container.localeProvider().setLocale("es"); });
    connect(_updates, &QPushButton::clicked, this, [this] { SparkleService::checkForUpdates(_channels); });
    connect(_help, &QPushButton::clicked, this, [this] {
        // arg() fills only the lowest-numbered marker, here %1. The %20 in the subject also reads
        // as a marker, so a second arg() on this string would replace the encoded space.
        _open(QStringLiteral("mailto:%1?subject=Stepwright%20Support").arg(Deployment::supportEmail()));
    });
    connect(_terms, &QPushButton::clicked, this, [this] { _open(pageUrl(QStringLiteral("terms"))); });
    connect(_privacy, &QPushButton::clicked, this, [this] { _open(pageUrl(QStringLiteral("privacy"))); });
    connect(_export, &QPushButton::clicked, this, &SettingsScreen::exportData);
    connect(_changePassword, &QPushButton::clicked, this, &SettingsScreen::openChangePassword);
    connect(_delete, &QPushButton::clicked, this, &SettingsScreen::deleteAccount);
    connect(_signOut, &QPushButton::clicked, this, &SettingsScreen::signOut);
    connect(_buy, &QPushButton::clicked, this, &SettingsScreen::openBuyCredits);
    applyIcons();
    // Each of the three sources leads to the same refresh(), which reads everything again, so the
    // order in which their signals arrive does not matter. The retranslate() below gives the first
    // values, without waiting for a signal.
    connect(&_container.profileNotifierProvider(), &ProfileNotifier::stateChanged, this, &SettingsScreen::refresh);
    connect(&_container.localeProvider(), &LocaleNotifier::stateChanged, this, &SettingsScreen::refresh);
    connect(&_container, &ProviderContainer::currentUserProviderChanged, this, &SettingsScreen::refresh);
    retranslate();
    // The parts by name, as tests and the screenshot tool find them.
    _back->setObjectName(QStringLiteral("backButton"));
    _delete->setObjectName(QStringLiteral("deleteButton"));
    _emailValue->setObjectName(QStringLiteral("emailValue"));
    _creditsValue->setObjectName(QStringLiteral("creditsValue"));
    _english->setObjectName(QStringLiteral("englishButton"));
    _spanish->setObjectName(QStringLiteral("spanishButton"));
    _updates->setObjectName(QStringLiteral("updatesButton"));
    _export->setObjectName(QStringLiteral("exportButton"));
    _signOut->setObjectName(QStringLiteral("signOutButton"));
    _terms->setObjectName(QStringLiteral("termsButton"));
    _help->setObjectName(QStringLiteral("helpButton"));
}

void SettingsScreen::showModelSection()
{
    if (_model == nullptr) {
        return;
    }
    // Once laid out, so that the card's place is known.
    QTimer::singleShot(0, this, [this] {
        // Scrolls with a margin of 24 pixels above and below, then gives the focus to the child
        // named "modelService" if there is one. RootWidget calls this right after making the
        // screen, before it has a layout; with `this` as the timer's context, nothing runs if the
        // screen is deleted first.
        _scroller->ensureWidgetVisible(_model, 0, 24);
        if (auto* service = _model->findChild<QWidget*>(QStringLiteral("modelService"))) {
            service->setFocus(Qt::OtherFocusReason);
        }
    });
}

// Reads the language on each call. The links call this when clicked, so they follow a language
// change without being connected again.
QString SettingsScreen::pageUrl(const QString& page) const
{
    return AuthService::websitePage(QString::fromStdString(_container.localeProvider().chosenOrEnglish()), page);
}

// The colour is handed to symbolIcon() when the icon is made, so an icon does not follow the
// palette by itself; changeEvent() calls this again when the palette changes. The three labels
// need a pixmap of a fixed size, since a QLabel takes no icon.
void SettingsScreen::applyIcons()
{
    const QColor muted = palette().color(QPalette::PlaceholderText);
    const std::pair<QPushButton*, const char*> rows[] = {
        {_updates, "update"},
        {_help, "help"},
        {_terms, "description"},
        {_privacy, "privacy_tip"},
        {_export, "download"},
        {_changePassword, "lock"},
    };
    for (const auto& [button, icon] : rows) {
        button->setIcon(symbolIcon(QLatin1String(icon), muted));
        button->setIconSize(QSize(20, 20));
    }
    _delete->setIcon(symbolIcon(QStringLiteral("delete"), palette().color(QPalette::BrightText)));
    _delete->setIconSize(QSize(20, 20));
    _signOut->setIcon(symbolIcon(QStringLiteral("logout"), palette().color(QPalette::ButtonText)));
    const int side = 20;
    _emailIcon->setPixmap(symbolIcon(QStringLiteral("mail"), muted, side).pixmap(side, side));
    _creditsIcon->setPixmap(symbolIcon(QStringLiteral("bolt"), muted, side).pixmap(side, side));
    _versionIcon->setPixmap(symbolIcon(QStringLiteral("info"), muted, side).pixmap(side, side));
}

void SettingsScreen::retranslate()
{
    _title->setText(tr("Settings"));
    _back->setToolTip(tr("Back"));
    // The button has no text, so a screen reader needs the name set explicitly. The tooltip is set
    // first because the name is copied from it.
    _back->setAccessibleName(_back->toolTip());
    _back->setIcon(symbolIcon(QStringLiteral("arrow_back"), palette().color(QPalette::PlaceholderText), 22));
    _accountHeading->setText(tr("Account"));
    _emailLabel->setText(tr("Email"));
    _creditsLabel->setText(tr("Credits"));
    _buy->setText(tr("Buy Credits"));
    _languageHeading->setText(tr("Language"));
    _aboutHeading->setText(tr("About"));
    _versionLabel->setText(tr("Version"));
    _updates->setText(QStringLiteral("Check for Updates"));                               // English in both languages
    // Doubled after translating, so that an ampersand in any translation is covered too: "Help &
    // Support" becomes "Help && Support", which a button draws with one ampersand.
    _help->setText(tr("Help & Support").replace(QLatin1Char('&'), QStringLiteral("&&"))); // not a shortcut
    _terms->setText(tr("Terms of Service"));
    _privacy->setText(tr("Privacy Policy"));
    // Not doubled here: a QLabel without a buddy shows an ampersand as it is.
    _dataHeading->setText(tr("Data & Privacy"));
    _export->setText(tr("Export My Data"));
    _changePassword->setText(tr("Change Password"));
    _delete->setText(tr("Delete Account"));
    _signOut->setText(tr("Sign Out"));
    // Needed because the values are translated as well: "Not signed in", "Loading..." and the
    // credit count.
    refresh();
}

// The credits row has three states. While the profile loads it shows a placeholder without the buy
// button; with a profile it shows the count and the button; after a failure or without a profile
// it disappears. A finished load can still hold no profile, which is why both `profile.value` and
// `*profile.value` are tested before the count is read.
void SettingsScreen::refresh()
{
    const std::optional<nlohmann::ordered_json> user = _container.currentUserProvider();
    _emailValue->setText(user && user->contains("email") && (*user)["email"].is_string()
                             ? QString::fromStdString((*user)["email"].get<std::string>())
                             : tr("Not signed in"));
    const ProfileNotifier::State& profile = _container.profileNotifierProvider().state();
    if (profile.isLoading()) {
        _creditsRow->show();
        _creditsValue->setText(tr("Loading..."));
        _buy->hide();
    } else if (profile.hasData() && profile.value && *profile.value) {
        _creditsRow->show();
        _creditsValue->setText(tr("%n credit(s)", nullptr, static_cast<int>((*profile.value)->credits)));
        _buy->show();
    } else {
        _creditsRow->hide();
    }
    const LocaleNotifier& locale = _container.localeProvider();
    // Without a chosen language, and for any code other than "es", English is marked; exactly one
    // of the two buttons is checked afterwards.
    const bool spanish = locale.code() && *locale.code() == "es";
    _english->setChecked(!spanish);
    _spanish->setChecked(spanish);
}

// Qt sends LanguageChange when a translator is installed or removed, and that is what renews the
// labels; the locale notifier's own signal only leads to refresh(). The event still goes on to
// QWidget for its own handling.
void SettingsScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    if (event->type() == QEvent::PaletteChange) {
        applyIcons();
    }
    QWidget::changeEvent(event);
}

void SettingsScreen::openBuyCredits()
{
    // The user is taken when the dialog opens; a pack chosen without one opens nothing.
    const std::optional<std::string> user = signedInUserId(_container);
    // The dialog lives on the stack and owns the widgets added to it. Its buttons capture local
    // variables by reference, which works because dialogs::run() returns only once the dialog is
    // finished.
    QDialog dialog(this);
    dialog.setFixedWidth(340);
    QVBoxLayout* layout = titledDialogLayout(dialog, tr("Buy Credits"));
    auto* line = new QLabel(tr("Each generation costs %n credit(s). Credits never expire.",
                               nullptr,
                               static_cast<int>(generationCost("generate", {}))));
    line->setWordWrap(true);
    layout->addWidget(line);

    struct Pack
    {
        const char* key;
        const char* name;
        QString description;
        const char* price;
        QString badge;
    };

    // The savings are fixed texts measured against the smallest pack, so they must be worked out
    // again when a price or a count changes. Micro costs 5 / 25 = $0.20 a credit; Starter 12 / 80
    // = $0.15, 25% less; Builder 25 / 200 = $0.125, 37.5% less; Power 49 / 500 = $0.098, 51% less.
    const Pack packs[] = {
        {"micro", "Micro", tr("25 credits"), "$5", {}},
        {"starter", "Starter", tr("80 credits — Save 25%"), "$12", {}},
        {"builder", "Builder", tr("200 credits — Save 37%"), "$25", tr("Sweet Spot")},
        {"power", "Power", tr("500 credits — Save 51%"), "$49", {}},
    };
    QString chosen;
    for (const Pack& pack : packs) {
        auto* button = new QPushButton;
        button->setProperty("look",
                            pack.badge.isEmpty() ? QStringLiteral("packButton") : QStringLiteral("featuredPack"));
        // The button has no text of its own, only labels laid out inside it, so its name for
        // screen readers is put together here.
        button->setAccessibleName(
            QStringLiteral("%1 %2 %3").arg(QLatin1String(pack.name), pack.description, QLatin1String(pack.price)));
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(12, 8, 12, 8);
        auto* texts = new QVBoxLayout;
        // Rich text, so the translated badge is escaped; a "<" or "&" in a translation would
        // otherwise be read as markup.
        auto* name = new QLabel(QStringLiteral("<b>%1</b>%2")
                                    .arg(QLatin1String(pack.name),
                                         pack.badge.isEmpty()
                                             ? QString()
                                             : QStringLiteral("  <small>%1</small>").arg(pack.badge.toHtmlEscaped())));
        auto* description = new QLabel(pack.description);
        description->setProperty("look", QStringLiteral("mutedText"));
        texts->addWidget(name);
        texts->addWidget(description);
        row->addLayout(texts, 1);
        auto* price = new QLabel(QLatin1String(pack.price));
        price->setProperty("look", QStringLiteral("packPrice"));
        row->addWidget(price);
        // The labels cover the button. Letting the mouse through them makes a click on a text or
        // the price reach the button.
        for (QLabel* label : {name, description, price}) {
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        // A QPushButton takes its size hint from its text and icon, not from a layout inside it;
        // without a minimum height the two lines of text would be squeezed.
        button->setMinimumHeight(64);
        // Local to this turn of the loop, so the lambda copies it, while `chosen` and `dialog`
        // outlive the buttons' clicks and are captured by reference.
        const QString key = QLatin1String(pack.key);
        connect(button, &QPushButton::clicked, &dialog, [&dialog, &chosen, key] {
            chosen = key;
            dialog.accept();
        });
        layout->addWidget(button);
    }
    auto* consent = new QLabel(tr("By purchasing, you consent to immediate delivery of digital credits and waive your "
                                  "14-day withdrawal right (Directive 2011/83/EU, Art. 16(m))."));
    consent->setProperty("look", QStringLiteral("mutedText"));
    consent->setWordWrap(true);
    layout->addWidget(consent);
    auto* later = new QPushButton(tr("Maybe Later"));
    later->setProperty("look", QStringLiteral("linkButton"));
    connect(later, &QPushButton::clicked, &dialog, &QDialog::reject);
    layout->addWidget(later, 0, Qt::AlignRight);
    dialogs::run(dialog);
    // Only a pack button fills `chosen`; "Maybe Later" or closing the window leaves it empty, and
    // no page is opened. The user id goes to the checkout page as client_reference_id.
    if (!chosen.isEmpty() && user) {
        _open(Deployment::checkoutPage(chosen) + QStringLiteral("?client_reference_id=")
              + QString::fromStdString(*user));
    }
}

void SettingsScreen::openChangePassword()
{
    if (!signedInUserId(_container)) {
        return;
    }
    QDialog dialog(this);
    dialog.setMinimumWidth(400);
    QVBoxLayout* layout = titledDialogLayout(dialog, tr("Change Password"));
    // Adds a caption and its field to the end of the layout, so the order of the calls below is
    // the order on screen.
    auto field = [&](const QString& label, const char* name) {
        auto* caption = new QLabel(label);
        auto* edit = new QLineEdit;
        edit->setObjectName(QString::fromLatin1(name));
        edit->setEchoMode(QLineEdit::Password);
        edit->setAccessibleName(label);
        caption->setBuddy(edit);
        layout->addWidget(caption);
        layout->addWidget(edit);
        return edit;
    };
    // Someone at an unlocked machine cannot take the account over: the current password comes first.
    QLineEdit* current = field(tr("Current Password"), "currentPassword");
    QLineEdit* password = field(tr("New Password"), "newPassword");
    QLineEdit* confirm = field(tr("Confirm Password"), "confirmPassword");
    QLabel* problem = problemLabel();
    // The parts by name, as tests and the screenshot tool find them.
    problem->setObjectName(QStringLiteral("passwordProblem"));
    layout->addWidget(problem);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(tr("Cancel"));
    cancel->setProperty("look", QStringLiteral("linkButton"));
    auto* save = new QPushButton(tr("Save"));
    save->setProperty("look", QStringLiteral("primaryButton"));
    save->setProperty("role", QStringLiteral("savePassword"));
    save->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // The first test that fails gives the message, and the dialog stays open until none does.
    // "abc12" has 5 characters and gets the length message even if the confirmation differs too.
    // The current password is only tested for being there; whether it is right is known after the
    // request, in changePassword().
    connect(save, &QPushButton::clicked, &dialog, [&] {
        QString text;
        if (current->text().isEmpty()) {
            text = tr("Please enter your current password");
        } else if (password->text().size() < 6) {
            text = tr("Password must be at least 6 characters");
        } else if (confirm->text() != password->text()) {
            text = tr("Passwords do not match");
        }
        showProblem(problem, text);
        if (text.isEmpty()) {
            dialog.accept();
        }
    });
    const bool accepted = dialogs::run(dialog) == QDialog::Accepted;
    // The texts are copied before the fields are cleared, and the fields are cleared after a
    // cancel too. They can still be read here because closing a dialog only hides it; it is
    // destroyed at the end of this method.
    const QString currentText = current->text();
    const QString passwordText = password->text();
    for (QLineEdit* edit : {current, password, confirm}) {
        edit->clear();
    }
    if (accepted) {
        changePassword(currentText, passwordText);
    }
}

void SettingsScreen::changePassword(const QString& current, const QString& password)
{
    whenDone(this,
             _container.accountServiceProvider().changePassword(current.toStdString(), password.toStdString()),
             [this](const supabase::Result<AccountService::PasswordChange>& result) {
                 // The request can succeed and still report a wrong current password, so there are
                 // three outcomes. The result is tested first, because it holds a value only when
                 // it is ok.
                 if (!result.ok()) {
                     _notices->show(Notices::Kind::error, tr("Could not change the password. Please try again."));
                 } else if (result.value() == AccountService::PasswordChange::wrongCurrent) {
                     _notices->show(Notices::Kind::error, tr("The current password is not correct."));
                 } else {
                     _notices->show(Notices::Kind::success, tr("Password changed."));
                 }
             });
}

void SettingsScreen::exportData()
{
    if (!signedInUserId(_container)) {
        return;
    }
    whenDone(this,
             _container.accountServiceProvider().exportData(),
             [this](const supabase::Result<nlohmann::ordered_json>& result) {
                 // Stands for the whole export: first that the data arrived, then that the file
                 // was written, so both failures end in the same notice. The file dialog comes
                 // after the data, so nobody is asked for a place when there is nothing to save.
                 bool ok = result.ok();
                 if (ok) {
                     const std::optional<QString> path =
                         dialogs::saveFile(this,
                                           tr("Export My Data"),
                                           QStringLiteral("stepwright-data-export.json"),
                                           QStringLiteral("JSON (*.json)"));
                     if (!path) {
                         return; // cancelled: nothing written, nothing said
                     }
                     // Done before the write, so the next file dialog starts here even if writing
                     // fails. The dump below indents by 2 and keeps non-ASCII characters as UTF-8;
                     // its `replace` handler puts a replacement character in place of invalid
                     // UTF-8, where the default handler would throw and lose the export.
                     rememberDialogFolder(*path);
                     // Written whole or not at all, for the owner's eyes only: a failed write leaves no partial file.
                     ok = writePrivateFile(*path,
                                           QByteArray::fromStdString(result.value().dump(
                                               2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)));
                 }
                 if (ok) {
                     _notices->show(Notices::Kind::success, tr("Data exported successfully."));
                 } else {
                     _notices->show(Notices::Kind::error, tr("Could not export data. Please try again."));
                 }
             });
}

bool SettingsScreen::confirmDeletion()
{
    QuestionDialog question(this,
                            tr("Delete Account"),
                            tr("Are you sure you want to delete your account? This action is permanent and cannot be "
                               "undone. All your data (generations, projects, credits) will be permanently deleted."),
                            tr("Cancel"),
                            tr("Delete Permanently"),
                            QuestionDialog::Action::destructive);
    return dialogs::confirm(question);
}

void SettingsScreen::deleteAccount()
{
    // The user is tested first, so the question is not asked when nobody is signed in.
    if (!signedInUserId(_container) || !confirmDeletion()) {
        return;
    }
    whenDone(this, _container.accountServiceProvider().deleteAccount(), [this](const supabase::Result<void>& result) {
        // After a failure the account is taken to exist still: the workspace and this screen stay,
        // and the deletion can be tried again.
        if (!result.ok()) {
            _notices->show(Notices::Kind::error, tr("Could not delete account. Please try again."));
            return;
        }
        // The workspace is emptied before leftAccount is emitted, since RootWidget answers that
        // signal by closing this page and showing the root. The notice shown here goes away with
        // the page, so the text travels with the signal as well and RootWidget shows it on the
        // login screen.
        _container.clearWorkspace();
        _notices->show(Notices::Kind::success, tr("Account deleted successfully."));
        emit leftAccount(tr("Account deleted successfully."));
    });
}

void SettingsScreen::signOut()
{
    // Disabled until the answer comes, so a second click cannot start another sign-out.
    _signOut->setEnabled(false);
    // The session is dropped locally whatever the server answered.
    whenDone(this, _container.accountServiceProvider().signOut(), [this](const supabase::Result<void>&) {
        _container.clearWorkspace();
        _signOut->setEnabled(true);
        // An empty text tells RootWidget to close the page without showing a notice.
        emit leftAccount(QString());
    });
}

} // namespace sw
