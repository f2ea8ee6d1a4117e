/*
 * Follows the explain notifier and the script card, and redraws itself from both: whatever
 * changes, refresh reads the current state and script and sets the widgets from them. The run and
 * stop buttons only talk to the notifier, whose stateChanged leads back to refresh. Two remembered
 * strings, _analysedXml and _shownExplanation, keep the list of dependencies and the rendered text
 * from being rebuilt when a signal leaves them as they were. Fixing is not done here but handed
 * out through fixRequested.
 */
#include "ui/screens/explain_tab.h"

#include "app/providers/generation_notifier.h"
#include "app/providers/provider_container.h"
#include "core/text/credit_estimate.h"
#include "core/text/fix_request.h"
#include "platform/host_text.h"
#include "ui/screens/screen_parts.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/assets.h"
#include "ui/widgets/error_banner.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/spinner.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

namespace sw {

ExplainTab::ExplainTab(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , _container(container)
    , _card(new PastedScriptCard(container.clipboardServiceProvider(), QStringLiteral("explain")))
    , _analysis(new QFrame)
    , _runRow(new QWidget)
    , _explain(makeRunButton(QStringLiteral("explainButton")))
    , _stop(makeStopButton(QStringLiteral("stopExplainButton")))
    , _error(new ErrorBanner(QStringLiteral("explainError")))
    , _explanation(new QTextBrowser)
    , _fix(new QPushButton)
    , _stoppedNote(new QLabel)
{
    setObjectName(QStringLiteral("explainTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 10, 0); // clear of the scroll bar when the tab scrolls
    layout->setSpacing(8);
    layout->addWidget(_card);
    connect(_card, &PastedScriptCard::changed, this, &ExplainTab::refresh);
    connect(_card, &PastedScriptCard::notice, this, &ExplainTab::notice);

    _analysis->setObjectName(QStringLiteral("analysisCard"));
    _analysis->setProperty("look", QStringLiteral("outlinedCard"));
    // The layout installs itself on the frame, which owns it; rebuildAnalysis reaches it again
    // through layout().
    new FlowLayout(_analysis, 12);
    _analysis->layout()->setContentsMargins(12, 8, 12, 8);
    _analysis->hide();
    layout->addWidget(_analysis);

    auto* actions = new QHBoxLayout(_runRow);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->addStretch(1);
    actions->addWidget(_stop);
    actions->addWidget(_explain);
    layout->addWidget(_runRow);
    connect(_explain->button(), &QPushButton::clicked, this, &ExplainTab::run);
    connect(_stop, &QPushButton::clicked, this, [this] {
        _container.generationProvider(GenerationMode::explain).cancel();
    });

    layout->addWidget(_error);
    _stoppedNote->setObjectName(QStringLiteral("stoppedNote"));
    _stoppedNote->setProperty("look", QStringLiteral("mutedText"));
    _stoppedNote->hide();
    layout->addWidget(_stoppedNote);
    _explanation->setObjectName(QStringLiteral("explanation"));
    // A click on a link in the explanation must not load its target in place of the text.
    _explanation->setOpenLinks(false);
    _explanation->setFrameShape(QFrame::NoFrame);
    _explanation->document()->setDocumentMargin(12);
    _explanation->setMinimumHeight(240);
    layout->addWidget(_explanation, 1);
    auto* fixRow = new QHBoxLayout;
    fixRow->addStretch(1);
    _fix->setObjectName(QStringLiteral("fixButton"));
    _fix->setProperty("look", QStringLiteral("tonalButton"));
    _fix->setCursor(Qt::PointingHandCursor);
    _fix->hide();
    fixRow->addWidget(_fix);
    layout->addLayout(fixRow);
    connect(_fix, &QPushButton::clicked, this, &ExplainTab::requestFix);

    connect(&container.generationProvider(GenerationMode::explain),
            &GenerationNotifier::stateChanged,
            this,
            &ExplainTab::refresh);
    // Comes last, since it gives texts and icons to the widgets made above and ends in the first
    // refresh.
    retranslate();
}

void ExplainTab::run()
{
    const std::optional<PastedScript>& script = _card->script();
    // The screen's shortcut calls this too, without a click going through the button, so the
    // button's enabled state is asked here.
    if (!script || !_explain->button()->isEnabled()) {
        return;
    }
    _shownExplanation.clear();
    _container.generationProvider(GenerationMode::explain).generateExplainStream(script->xml.toStdString());
}

void ExplainTab::clear()
{
    _card->setScript(std::nullopt);
    _shownExplanation.clear();
    refresh();
}

void ExplainTab::requestFix()
{
    // Takes the explanation and the script as they are at the click; if either is missing, nothing
    // is emitted.
    const GenerationState& state = _container.generationProvider(GenerationMode::explain).state();
    if (state.explanation && _card->script()) {
        emit fixRequested(*_card->script(), QString::fromStdString(fixIssuesRequest(*state.explanation)));
    }
}

void ExplainTab::refresh()
{
    const GenerationState& state = _container.generationProvider(GenerationMode::explain).state();
    const std::optional<PastedScript>& script = _card->script();
    _runRow->setVisible(script.has_value());
    // Cheap to call on every signal: it returns at once while the script is the same.
    rebuildAnalysis();
    if (script) {
        _card->setDescription(PastedScriptCard::summaryOf(script->info));
    }
    _explain->setBusy(state.isLoading);
    _stop->setVisible(state.isLoading);
    _error->setMessage(state.error.has_value(), localizedGenerationError(state.error, state.errorType));
    showExplanation(QString::fromStdString(state.explanation.value_or("")));
    _stoppedNote->setText(tr("Stopped: partial explanation"));
    _stoppedNote->setVisible(state.stopped && state.explanation.has_value());
    // Waits for the run to end, as a text still streaming may yet name more problems. A stopped
    // run counts too: its partial explanation can already hold something to fix.
    const bool problems = state.explanation && !state.isLoading && script && explanationHasProblems(*state.explanation);
    _fix->setVisible(problems);
    if (script) {
        const QByteArray xml = script->xml.toUtf8();
        // Priced as an improvement of this very script, because the Improve tab takes over the
        // fix.
        _fix->setText(tr(
            "Fix these issues \u00B7 %n credit(s)", nullptr, static_cast<int>(generationCost("improve", viewOf(xml)))));
    }
}

void ExplainTab::rebuildAnalysis()
{
    const std::optional<PastedScript>& script = _card->script();
    const QString xml = script ? script->xml : QString();
    // An unchanged script keeps its labels. The empty string is left out of this early return, so
    // that having no script still goes on to remove the old labels and hide the card.
    if (xml == _analysedXml && !xml.isEmpty()) {
        return;
    }
    _analysedXml = xml;
    QLayout* flow = _analysis->layout();
    // A layout item does not own its widget, so both are deleted. takeAt gives null once the
    // layout is empty, which ends the loop.
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _analysis->hide();
    if (!script) {
        return;
    }
    const QByteArray bytes = xml.toUtf8();
    const ScriptDependencies found = FmXmlInspector::extractDependencies(viewOf(bytes));
    // The pointers lead into found, which must live until the loop below is over.
    const std::pair<QString, const OrderedSet*> sets[] = {{tr("Tables"), &found.tables},
                                                          {tr("Layouts"), &found.layouts},
                                                          {tr("Subscripts"), &found.subscripts},
                                                          {tr("Variables"), &found.variables}};
    for (const auto& [label, set] : sets) {
        // A kind the script does not use gets no label; tables A and B give "Tables: A, B".
        if (set->empty()) {
            continue;
        }
        QStringList names;
        for (const std::string& name : set->items()) {
            names << QString::fromStdString(name);
        }
        auto* text = new QLabel(label + QStringLiteral(": ") + names.join(QStringLiteral(", ")));
        text->setProperty("look", QStringLiteral("hint"));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // One line when it fits; a long list wraps at the card's width.
        const int room = std::max(200, width() - 60);
        // A tab 700 pixels wide has a room of 640; at 240 the difference would be 180, so the
        // floor of 200 is used.
        if (text->fontMetrics().horizontalAdvance(text->text()) > room) {
            text->setWordWrap(true);
            text->setFixedWidth(room);
        }
        flow->addWidget(text);
    }
    _analysis->setVisible(!found.isEmpty());
}

void ExplainTab::showExplanation(const QString& markdown)
{
    if (markdown == _shownExplanation) {
        return;
    }
    _shownExplanation = markdown;
    // The position is read before rendering, which changes the text and with it the range. Within
    // 4 pixels of the end counts as following: at 497 of 500 the view moves on to the new end, at
    // 300 it stays at 300, so that someone reading further up is not pulled away. An empty view
    // has value and maximum at 0 and so starts out following.
    QScrollBar* bar = _explanation->verticalScrollBar();
    const bool following = bar->value() >= bar->maximum() - 4;
    const int kept = bar->value();
    renderExplanation(*_explanation->document(), markdown, font());
    bar->setValue(following ? bar->maximum() : kept);
}

void ExplainTab::retranslate()
{
    const ColorScheme& scheme = activeScheme();
    const QColor primary = QColor::fromRgba(scheme.color(ColorRole::primary));
    // The price as every backend charges it.
    _explain->setText(tr("Explain \u00B7 %n credit(s)", nullptr, static_cast<int>(generationCost("explain", {}))));
    _stop->setText(tr("Stop"));
    _stop->setIcon(symbolIcon(QStringLiteral("stop"), primary, 18));
    _fix->setIcon(
        symbolIcon(QStringLiteral("build"), QColor::fromRgba(scheme.color(ColorRole::onSecondaryContainer)), 18));
    _analysedXml.clear();      // its labels are in the language too
    _shownExplanation.clear(); // the explanation's colours follow the theme
    refresh();
}

void ExplainTab::changeEvent(QEvent* event)
{
    // The icons and the explanation carry colours of the scheme, so a new palette needs the same
    // pass as a new language.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

} // namespace sw
