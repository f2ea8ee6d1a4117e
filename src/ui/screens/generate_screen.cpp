/*
 * Puts the work screen together: a title bar, banners for demo mode and low credit, the three tabs
 * and the floating notices. It works mainly by connections: the tabs send their notices up,
 * Explain's fix request is passed to Improve, and the history, settings and purchase buttons are
 * forwarded as signals. Credits and rewards arrive from the profile notifier through
 * profileChanged, demo mode from the model settings through modelChanged. The constructor builds
 * everything first and then calls retranslate, which fills in texts and icons and runs both of
 * these.
 */
#include "ui/screens/generate_screen.h"

#include "app/providers/generation_notifier.h"
#include "app/providers/model_settings_notifier.h"
#include "app/providers/profile_notifier.h"
#include "app/providers/provider_container.h"
#include "ui/screens/explain_tab.h"
#include "ui/screens/generate_tab.h"
#include "ui/screens/improve_tab.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/assets.h"
#include "ui/widgets/notices.h"
#include "ui/widgets/result_panel.h"
#include "ui/widgets/usage_indicator.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace sw {

namespace {

// The values are the tabs' indexes, so their order must match the order in which the constructor
// adds the pages. Unscoped, to compare directly with QTabWidget's int.
enum Tab
{
    generateTab,
    improveTab,
    explainTab,
};

} // namespace

// One CopyInProgress is shared by Generate and Improve, which are given it by reference. Members
// are initialised in the order the class declares them, so _copying must stay declared before
// those two.
GenerateScreen::GenerateScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , _container(container)
    , _appIcon(new QLabel)
    , _appName(new QLabel)
    , _usage(new UsageIndicator)
    , _history(new QToolButton)
    , _settings(new QToolButton)
    , _tabs(new QTabWidget)
    , _copying(new CopyInProgress(this))
    , _generate(new GenerateTab(container, *_copying))
    , _improve(new ImproveTab(container, *_copying))
    , _explain(new ExplainTab(container))
    , _lowCredit(new QFrame)
    , _lowCreditIcon(new QLabel)
    , _lowCreditText(new QLabel)
    , _buyMore(new QPushButton)
    , _demo(new QFrame)
    , _demoIcon(new QLabel)
    , _demoText(new QLabel)
    , _connectModel(new QPushButton)
    , _notices(new Notices)
{
    setObjectName(QStringLiteral("generateScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget;
    buildTitleBar(bar);
    layout->addWidget(bar);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 0, 12, 12);
    _demo->setObjectName(QStringLiteral("demoBanner"));
    _demo->setProperty("look", QStringLiteral("banner"));
    auto* demoLayout = new QHBoxLayout(_demo);
    demoLayout->setContentsMargins(12, 6, 6, 6);
    demoLayout->addWidget(_demoIcon, 0, Qt::AlignVCenter);
    _demoText->setObjectName(QStringLiteral("demoBannerText"));
    _demoText->setWordWrap(true);
    demoLayout->addWidget(_demoText, 1);
    _connectModel->setObjectName(QStringLiteral("connectModelButton"));
    _connectModel->setProperty("look", QStringLiteral("linkButton"));
    _connectModel->setCursor(Qt::PointingHandCursor);
    demoLayout->addWidget(_connectModel, 0, Qt::AlignVCenter);
    _demo->hide();
    body->addWidget(_demo);
    body->addSpacing(4);
    _tabs->setObjectName(QStringLiteral("workspaceTabs"));
    for (QWidget* page :
         {static_cast<QWidget*>(_generate), static_cast<QWidget*>(_improve), static_cast<QWidget*>(_explain)}) {
        // A tab taller than the window (an open feedback form, a long error) scrolls rather than squeezing.
        auto* scroller = new QScrollArea;
        // The page takes the scroll area's width and, with the horizontal bar off, has to fit into
        // it; only its height may exceed the view.
        scroller->setWidgetResizable(true);
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setWidget(page);
        // The tab widget holds the scroller, so its widget(index) gives the scroller and not the
        // page inside. The title is empty until retranslate names it.
        _tabs->addTab(scroller, QString());
    }
    body->addWidget(_tabs, 1);

    _lowCredit->setObjectName(QStringLiteral("lowCreditBanner"));
    _lowCredit->setProperty("look", QStringLiteral("banner"));
    auto* lowLayout = new QHBoxLayout(_lowCredit);
    lowLayout->setContentsMargins(12, 6, 6, 6);
    lowLayout->addWidget(_lowCreditIcon);
    _lowCreditText->setObjectName(QStringLiteral("lowCreditText"));
    lowLayout->addWidget(_lowCreditText, 1);
    _buyMore->setProperty("look", QStringLiteral("linkButton"));
    _buyMore->setCursor(Qt::PointingHandCursor);
    lowLayout->addWidget(_buyMore);
    _lowCredit->hide();
    body->addSpacing(8);
    body->addWidget(_lowCredit);
    _notices->floatOver(this); // over the bottom edge, taking no room
    layout->addLayout(body, 1);

    connect(_buyMore, &QPushButton::clicked, this, &GenerateScreen::settingsRequested);
    connect(_connectModel, &QPushButton::clicked, this, &GenerateScreen::modelSettingsRequested);
    // There may be no model settings at all; the demo banner then stays hidden.
    if (ModelSettingsNotifier* model = _container.modelSettingsProvider()) {
        connect(model, &ModelSettingsNotifier::stateChanged, this, &GenerateScreen::modelChanged);
    }
    connect(_history, &QToolButton::clicked, this, &GenerateScreen::historyRequested);
    connect(_settings, &QToolButton::clicked, this, &GenerateScreen::settingsRequested);
    const auto showNotice = [this](Notices::Kind kind, const QString& text) { _notices->show(kind, text); };
    connect(_generate, &GenerateTab::notice, this, showNotice);
    connect(_improve, &ImproveTab::notice, this, showNotice);
    connect(_explain, &ExplainTab::notice, this, showNotice);
    connect(_explain, &ExplainTab::fixRequested, this, [this](const PastedScript& script, const QString& request) {
        // Improve is given the script and the request before it comes to the front.
        _improve->takeScript(script, request);
        _tabs->setCurrentIndex(improveTab);
    });
    connect(
        &_container.profileNotifierProvider(), &ProfileNotifier::stateChanged, this, &GenerateScreen::profileChanged);
    connect(&_container, &ProviderContainer::workspaceCleared, this, &GenerateScreen::clearInputs);
    // A finished result is brought into view.
    for (const auto& [mode, index] :
         {std::pair{GenerationMode::generate, int(generateTab)}, std::pair{GenerationMode::improve, int(improveTab)}}) {
        GenerationNotifier& generation = _container.generationProvider(mode);
        connect(&generation,
                &GenerationNotifier::stateChanged,
                this,
                [this, &generation, index, loading = false]() mutable {
                    // Each connection keeps its own loading flag from one signal to the next, and
                    // a finish is the step from loading to not loading with XML there. A run that
                    // ends without XML does not scroll, nor do signals that come after the finish.
                    // This has to be worked out before the flag is overwritten below.
                    const bool finished = loading && !generation.state().isLoading && generation.state().xml;
                    loading = generation.state().isLoading;
                    if (!finished) {
                        return;
                    }
                    auto* scroller = qobject_cast<QScrollArea*>(_tabs->widget(index));
                    ResultPanel* panel = scroller != nullptr ? scroller->widget()->findChild<ResultPanel*>() : nullptr;
                    if (panel != nullptr) {
                        // Left to the next turn of the event loop, so that the panel can be shown
                        // and laid out before its place is used. With the scroller as context, the
                        // call is dropped if the scroller has been destroyed by then.
                        QTimer::singleShot(
                            0, scroller, [scroller, panel] { scroller->ensureWidgetVisible(panel, 0, 0); });
                    }
                });
    }

    // Ctrl+Enter (Cmd+Enter on macOS) runs the tab; Ctrl+Shift+C copies its result for FileMaker.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        // Return and the keypad's Enter are different keys to Qt, hence a shortcut for each. Both
        // work while the focus is anywhere inside this screen.
        auto* run = new QShortcut(keys, this);
        run->setContext(Qt::WidgetWithChildrenShortcut);
        connect(run, &QShortcut::activated, this, &GenerateScreen::runCurrentTab);
    }
    auto* copy = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), this);
    copy->setContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QShortcut::activated, this, [this] {
        if (_tabs->currentIndex() == generateTab) {
            _generate->copyResult();
        } else if (_tabs->currentIndex() == improveTab) {
            _improve->copyResult();
        }
    });

    // The holders load when first watched.
    _container.profileNotifierProvider();
    _container.projectListProvider();
    retranslate();
    profileChanged();
}

GenerateScreen::~GenerateScreen() = default;

void GenerateScreen::buildTitleBar(QWidget* bar)
{
    bar->setObjectName(QStringLiteral("titleBar"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(16, 10, 12, 6);
    _appIcon->setPixmap(applicationIcon().pixmap(48, 48));
    _appIcon->setFixedSize(48, 48);
    layout->addWidget(_appIcon);
    layout->addSpacing(8);
    _appName->setProperty("look", QStringLiteral("appName"));
    _appName->setText(QStringLiteral("Stepwright"));
    layout->addWidget(_appName);
    layout->addStretch(1);
    _usage->setObjectName(QStringLiteral("usageIndicator"));
    _usage->hide();
    layout->addWidget(_usage);
    _history->setObjectName(QStringLiteral("historyButton"));
    _settings->setObjectName(QStringLiteral("settingsButton"));
    // Icons and tooltips follow in retranslate, since they depend on theme and language.
    for (QToolButton* button : {_history, _settings}) {
        button->setProperty("look", QStringLiteral("iconButton"));
        button->setCursor(Qt::PointingHandCursor);
        button->setIconSize(QSize(22, 22));
        layout->addWidget(button);
    }
}

void GenerateScreen::runCurrentTab()
{
    // Whether a run may start is left to the tab: Explain, for one, returns when no script is
    // pasted or its button is disabled.
    switch (_tabs->currentIndex()) {
    case generateTab:
        _generate->run();
        break;
    case improveTab:
        _improve->run();
        break;
    default:
        _explain->run();
        break;
    }
}

void GenerateScreen::clearInputs()
{
    _generate->clear();
    _improve->clear();
    _explain->clear();
}

void GenerateScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A result has half the window: its header, the XML view, the paste hint and the question whether it is
    // correct, which so stays in reach without scrolling on a 768-pixel screen.
    for (ResultPanel* panel : findChildren<ResultPanel*>()) {
        // A height of 768 gives 384 - 150 = 234; up to 700 the floor of 200 holds. The search for
        // panels goes down through the scroll areas too.
        panel->setOutputMinimumHeight(std::max(200, height() / 2 - 150));
    }
}

void GenerateScreen::modelChanged()
{
    const ModelSettingsNotifier* model = _container.modelSettingsProvider();
    _demo->setVisible(model != nullptr && model->isDemo());
}

void GenerateScreen::showSuccess(const QString& text)
{
    _notices->show(Notices::Kind::success, text);
}

// Runs on each profile signal and from retranslate as well, so it sets its widgets afresh each
// time and must not repeat the reward notice; _previousRewards sees to that.
void GenerateScreen::profileChanged()
{
    const ProfileNotifier::State& state = _container.profileNotifierProvider().state();
    // Two layers are opened: the state must have data, and that data must be a profile. Otherwise
    // profile is empty and the counts below fall to 0.
    const std::optional<Profile> profile = state.hasData() && state.value ? *state.value : std::optional<Profile>();
    const long long pending = profile ? profile->pendingFeedbackRewards : 0;
    // Only the step up from none counts: 0 to 3 shows the notice and asks for the rewards to be
    // cleared, 3 to 3 or 3 to 4 does not, and after a fall to 0 the next reward shows again.
    if (pending >= 1 && _previousRewards == 0) {
        _notices->showUntilDismissed(
            Notices::Kind::reward,
            tr("You earned %n credit(s) for your feedback.", nullptr, static_cast<int>(pending)),
            tr("OK"));
        // The rewards were counted; should the server not clear them, the notice may come again: said so.
        [](QPointer<GenerateScreen> self, QCoro::Task<void> clearing) -> QCoro::Task<void> {
            // The lambda object is gone as soon as this statement ends, while the coroutine may
            // still be waiting. That is why it captures nothing and takes the screen and the task
            // as parameters, which live in the coroutine's frame. The QPointer turns null if the
            // screen is destroyed meanwhile, and the failure is then dropped.
            try {
                co_await std::move(clearing);
            } catch (const std::exception&) {
                if (self) {
                    self->_notices->show(Notices::Kind::error,
                                         tr("Your feedback reward could not be marked as seen. It may be shown "
                                            "again."));
                }
            }
        }(this, _container.profileNotifierProvider().clearPendingRewards());
    }
    _previousRewards = pending;
    _usage->setVisible(profile.has_value());
    // No profile counts as 0 credits, which is why the banner also asks for a profile: otherwise
    // it would say "Out of credits" before one is there. With a profile, 5 credits show it and 6
    // do not.
    const long long credits = profile ? profile->credits : 0;
    _usage->setCredits(credits);
    // From five credits down, and persistent at none: the way to buy more is always at hand.
    _lowCredit->setVisible(profile && credits <= 5);
    _lowCreditText->setText(credits <= 0 ? tr("Out of credits")
                                         : tr("You have %n credit(s) left.", nullptr, static_cast<int>(credits)));
}

// Needs the tabs to be added already, as it names them by index. It ends with profileChanged
// because the credit text carries a number and is written there.
void GenerateScreen::retranslate()
{
    const ColorScheme& scheme = activeScheme();
    const QColor muted = QColor::fromRgba(scheme.color(ColorRole::onSurfaceVariant));
    _history->setIcon(symbolIcon(QStringLiteral("history"), muted, 22));
    _history->setToolTip(tr("Generation History"));
    // A button with only an icon has no text for a screen reader to speak, so the tooltip serves
    // as its name.
    _history->setAccessibleName(_history->toolTip());
    _settings->setIcon(symbolIcon(QStringLiteral("settings"), muted, 22));
    _settings->setToolTip(tr("Settings"));
    _settings->setAccessibleName(_settings->toolTip());
    _tabs->setTabText(generateTab, tr("Generate"));
    _tabs->setTabText(improveTab, tr("Improve"));
    _tabs->setTabText(explainTab, tr("Explain"));
    _lowCreditIcon->setPixmap(
        symbolIcon(QStringLiteral("warning"), QColor::fromRgba(scheme.color(ColorRole::onTertiaryContainer)), 18)
            .pixmap(18, 18));
    _buyMore->setText(tr("Buy More"));
    _demoIcon->setPixmap(
        symbolIcon(QStringLiteral("info"), QColor::fromRgba(scheme.color(ColorRole::onTertiaryContainer)), 18)
            .pixmap(18, 18));
    // Looked up in the context GenerationError and not in this class's own, so its translation has
    // to be kept there.
    _demoText->setText(QCoreApplication::translate(
        "GenerationError",
        "Demo mode: only the example prompts are answered. Connect a model in Settings to write any script."));
    _connectModel->setText(tr("Connect a model"));
    profileChanged();
    modelChanged();
}

void GenerateScreen::changeEvent(QEvent* event)
{
    // A palette change counts too, as the icons are painted in the scheme's colours.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

} // namespace sw
