/*
 * Turns a prompt and a chosen output format into a generation run and shows how it goes. Typing, a
 * format choice, the run's state changes and profile changes all end in refresh(), which works out
 * what is visible from the prompt, _outputFormat and the two notifiers. run() hands the trimmed
 * prompt to the notifier for GenerationMode::generate, and the answer comes back through its
 * stateChanged signal. retranslate() fills in the texts and itself ends in refresh(), so the
 * constructor calls it last, once the widgets exist.
 */
#include "ui/screens/generate_tab.h"

#include "app/providers/generation_notifier.h"
#include "app/providers/profile_notifier.h"
#include "app/providers/provider_container.h"
#include "core/text/credit_estimate.h"
#include "ui/screens/project_row.h"
#include "ui/screens/screen_parts.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/assets.h"
#include "ui/widgets/example_prompts.h"
#include "ui/widgets/result_panel.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/welcome_banner.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace sw {

namespace {

constexpr int kMaxPromptLength = 2000;

} // namespace

// _prompt and _promptCounter start as null because makeLimitedField() creates the pair together:
// it returns the field and sets the counter passed to it. Neither may be used before that call.
GenerateTab::GenerateTab(ProviderContainer& container, CopyInProgress& copying, QWidget* parent)
    : QWidget(parent)
    , _container(container)
    , _projectRow(new ProjectRow(container.projectListProvider(), container.selectedProjectIdProvider()))
    , _format(new QComboBox)
    , _scriptsNote(new QLabel)
    , _prompt(nullptr)
    , _promptCounter(nullptr)
    , _generate(makeRunButton(QStringLiteral("generateButton")))
    , _stop(makeStopButton(QStringLiteral("stopGenerateButton")))
    , _examples(new ExamplePrompts)
    , _result(new ResultPanel(container, GenerationMode::generate, copying))
    , _welcomeArea(new QWidget)
    , _welcome(new WelcomeBanner)
{
    setObjectName(QStringLiteral("generateTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 10, 0); // clear of the scroll bar when the tab scrolls
    layout->setSpacing(8);
    layout->addWidget(_projectRow);
    connect(_projectRow, &ProjectRow::notice, this, &GenerateTab::notice);

    auto* formatRow = new QHBoxLayout;
    _format->setObjectName(QStringLiteral("outputFormat"));
    // The items are added without text, which retranslate() sets by index. An item's index is cast
    // straight to OutputFormat, so the order here, the texts there and the values of the enum must
    // stay in step.
    for (int i = 0; i < 3; ++i) {
        _format->addItem(QString());
    }
    formatRow->addWidget(_format, 1);
    _scriptsNote->setObjectName(QStringLiteral("scriptsNote"));
    _scriptsNote->setProperty("look", QStringLiteral("mutedText"));
    _scriptsNote->hide();
    formatRow->addWidget(_scriptsNote);
    layout->addLayout(formatRow);
    // activated fires on a user's choice and not on setCurrentIndex(), so refresh() can set the
    // box from _outputFormat without coming back here.
    connect(_format, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) {
            _outputFormat = static_cast<OutputFormat>(index);
            refresh();
        }
    });

    _prompt = makeLimitedField(4, kMaxPromptLength, _promptCounter);
    _prompt->setObjectName(QStringLiteral("promptField"));
    _prompt->setAccessibleName(QStringLiteral("prompt"));
    _promptCounter->setObjectName(QStringLiteral("promptCounter"));
    layout->addWidget(_prompt);
    connect(_prompt, &QPlainTextEdit::textChanged, this, &GenerateTab::refresh);
    // The field's height depends on whether it has the keyboard, and a focus change raises no
    // signal on it, so eventFilter() watches for it.
    _prompt->installEventFilter(this);

    auto* actions = new QHBoxLayout;
    actions->addWidget(_promptCounter);
    actions->addStretch(1);
    actions->addWidget(_stop);
    actions->addWidget(_generate);
    layout->addLayout(actions);
    connect(_generate->button(), &QPushButton::clicked, this, &GenerateTab::run);
    connect(_stop, &QPushButton::clicked, this, [this] {
        _container.generationProvider(GenerationMode::generate).cancel();
    });

    _examples->setObjectName(QStringLiteral("examples"));
    // Setting the text emits textChanged, so refresh() runs and hides the examples, as the prompt
    // is no longer empty.
    connect(_examples, &ExamplePrompts::chosen, this, [this](const QString& prompt) {
        _prompt->setPlainText(prompt);
        // The work goes on in the prompt: edited, or sent with Ctrl+Enter.
        _prompt->setFocus(Qt::OtherFocusReason);
        _prompt->moveCursor(QTextCursor::End);
    });
    layout->addWidget(_examples);

    _result->setOutputShownOnError(true);
    connect(_result, &ResultPanel::notice, this, &GenerateTab::notice);
    layout->addWidget(_result, 1);

    _welcome->setObjectName(QStringLiteral("welcome"));
    auto* welcomeLayout = new QVBoxLayout(_welcomeArea);
    welcomeLayout->setContentsMargins(0, 0, 0, 0);
    welcomeLayout->addWidget(_welcome);
    welcomeLayout->addStretch(1);
    // The result and the welcome area have the same stretch, and refresh() shows one of them at a
    // time, so whichever is visible takes the room left below the prompt.
    layout->addWidget(_welcomeArea, 1);

    connect(&container.generationProvider(GenerationMode::generate),
            &GenerationNotifier::stateChanged,
            this,
            &GenerateTab::refresh);
    connect(&container.profileNotifierProvider(), &ProfileNotifier::stateChanged, this, &GenerateTab::refresh);
    retranslate();
}

void GenerateTab::run()
{
    const QString prompt = _prompt->toPlainText().trimmed();
    // A prompt of nothing but spaces counts as empty. The button's state is checked too because a
    // keyboard shortcut can call this without a click, which a disabled button would have blocked.
    if (prompt.isEmpty() || !_generate->button()->isEnabled()) {
        return;
    }
    _container.generationProvider(GenerationMode::generate).generate(prompt.toStdString(), std::nullopt, _outputFormat);
}

void GenerateTab::copyResult()
{
    _result->copyResult();
}

void GenerateTab::clear()
{
    _prompt->clear();
    _outputFormat = OutputFormat::steps;
    _format->setCurrentIndex(0);
    // Clearing the prompt may already have run refresh() through textChanged, but with the old
    // format. This call applies the reset format, and also covers a prompt that was empty before.
    refresh();
}

void GenerateTab::refresh()
{
    const ProfileNotifier::State& profile = _container.profileNotifierProvider().state();
    // The balance is read only when the profile has loaded and really holds a user: both the outer
    // value and the one inside it can be empty. Otherwise the welcome gets 0.
    _welcome->setCredits(profile.hasData() && profile.value && *profile.value ? (*profile.value)->credits : 0);
    const GenerationState& state = _container.generationProvider(GenerationMode::generate).state();
    _format->setCurrentIndex(static_cast<int>(_outputFormat));
    _scriptsNote->setVisible(_outputFormat == OutputFormat::scripts);
    _generate->setBusy(state.isLoading);
    _stop->setVisible(state.isLoading);
    _examples->setVisible(_prompt->toPlainText().isEmpty() && !state.xml);
    // The panel itself decides whether there is something to show; the welcome area is the exact
    // opposite, so the two never appear together.
    const bool shown = _result->hasResult();
    _result->setVisible(shown);
    _welcomeArea->setVisible(!shown);
    _result->setOutputFormat(_outputFormat);
    fitPrompt();
}

void GenerateTab::fitPrompt()
{
    // With a line spacing of 16, four lines give 16 * 4 + 18 = 82 pixels and two lines give 50.
    // The height is fixed, so a longer prompt scrolls inside the field.
    const int lines = _result->hasResult() && !_prompt->hasFocus() ? 2 : 4;
    _prompt->setFixedHeight(_prompt->fontMetrics().lineSpacing() * lines + 18);
}

bool GenerateTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _prompt && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        fitPrompt();
    }
    // The focus event is only observed: it still goes on to the field, which needs it for its
    // cursor.
    return QWidget::eventFilter(watched, event);
}

void GenerateTab::retranslate()
{
    const QColor primary = QColor::fromRgba(activeScheme().color(ColorRole::primary));
    _format->setItemText(0, tr("Script steps"));
    _format->setItemText(1, tr("Multiple scripts"));
    _format->setItemText(2, tr("Custom function"));
    _format->setAccessibleName(tr("Output format"));
    // What the scripts cost, from the one price every backend charges.
    _scriptsNote->setText(tr("%n credit(s)", nullptr, static_cast<int>(generationCost("generate", {}))));
    _prompt->setPlaceholderText(tr("Describe what you want to generate..."));
    _generate->setText(tr("Generate XML"));
    _stop->setText(tr("Stop"));
    _stop->setIcon(symbolIcon(QStringLiteral("stop"), primary, 18));
    refresh();
}

void GenerateTab::changeEvent(QEvent* event)
{
    // A palette change matters as well as a language change, because the stop icon is drawn in the
    // theme's primary colour and has to be made again.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

} // namespace sw
