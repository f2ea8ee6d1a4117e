/*
 * Turns a pasted script and a written request into one improve run. The card and the request field
 * both report to refresh(), which works out what is visible, the credit estimate and the enabled
 * buttons from the script, the text and the notifier's state. run() hands the inputs to the
 * container's notifier for the improve mode, and its stateChanged leads back to refresh(). The tab
 * keeps no flag of its own for a run under way.
 */
#include "ui/screens/improve_tab.h"

#include "app/providers/generation_notifier.h"
#include "app/providers/provider_container.h"
#include "core/text/credit_estimate.h"
#include "platform/host_text.h"
#include "ui/screens/screen_parts.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/assets.h"
#include "ui/widgets/result_panel.h"
#include "ui/widgets/spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sw {

namespace {

constexpr int kMaxRequestLength = 6000;

} // namespace

ImproveTab::ImproveTab(ProviderContainer& container, CopyInProgress& copying, QWidget* parent)
    : QWidget(parent)
    , _container(container)
    , _card(new PastedScriptCard(container.clipboardServiceProvider(), QStringLiteral("improve")))
    , _requestArea(new QWidget)
    , _request(nullptr)
    , _requestCounter(nullptr)
    , _improve(makeRunButton(QStringLiteral("improveButton")))
    , _stop(makeStopButton(QStringLiteral("stopImproveButton")))
    , _result(new ResultPanel(container, GenerationMode::improve, copying))
{
    setObjectName(QStringLiteral("improveTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 10, 0); // clear of the scroll bar when the tab scrolls
    layout->setSpacing(8);
    layout->addWidget(_card);
    connect(_card, &PastedScriptCard::changed, this, &ImproveTab::refresh);
    connect(_card, &PastedScriptCard::notice, this, &ImproveTab::notice);

    auto* requestLayout = new QVBoxLayout(_requestArea);
    requestLayout->setContentsMargins(0, 0, 0, 0);
    // This call also fills in _requestCounter, null until now, so it has to come before the
    // counter is added to the row below.
    _request = makeLimitedField(5, kMaxRequestLength, _requestCounter);
    _request->setObjectName(QStringLiteral("requestField"));
    requestLayout->addWidget(_request);
    connect(_request, &QPlainTextEdit::textChanged, this, &ImproveTab::refresh);
    auto* actions = new QHBoxLayout;
    actions->addWidget(_requestCounter);
    actions->addStretch(1);
    actions->addWidget(_stop);
    actions->addWidget(_improve);
    requestLayout->addLayout(actions);
    layout->addWidget(_requestArea);
    connect(_improve->button(), &QPushButton::clicked, this, &ImproveTab::run);
    connect(_stop, &QPushButton::clicked, this, [this] {
        _container.generationProvider(GenerationMode::improve).cancel();
    });

    connect(_result, &ResultPanel::notice, this, &ImproveTab::notice);
    layout->addWidget(_result, 1);
    layout->addStretch(0);

    connect(&container.generationProvider(GenerationMode::improve),
            &GenerationNotifier::stateChanged,
            this,
            &ImproveTab::refresh);
    // Comes last because it touches widgets made above; through refresh() it also sets the first
    // visibility and enabled state.
    retranslate();
}

void ImproveTab::run()
{
    const QString request = _request->toPlainText().trimmed();
    const std::optional<PastedScript>& script = _card->script();
    // run() can be called without a click, so the conditions are checked here too; the disabled
    // button stands for a run under way.
    if (request.isEmpty() || !script || !_improve->button()->isEnabled()) {
        return;
    }
    // The cost is worked out on the same UTF-8 bytes that are sent, with the same call as in
    // refresh(), so the estimate shown matches the one passed on.
    const QByteArray xml = script->xml.toUtf8();
    _container.generationProvider(GenerationMode::improve)
        .generate(
            request.toStdString(), generationCost("improve", viewOf(xml)), OutputFormat::steps, xml.toStdString());
}

void ImproveTab::copyResult()
{
    _result->copyResult();
}

// Replaces the script and request that were there. Nothing is sent: the new text only triggers
// refresh(), and the run waits for run().
void ImproveTab::takeScript(const PastedScript& script, const QString& request)
{
    _card->setScript(script);
    _request->setPlainText(request);
}

void ImproveTab::clear()
{
    _request->clear();
    _card->setScript(std::nullopt);
}

void ImproveTab::refresh()
{
    const GenerationState& state = _container.generationProvider(GenerationMode::improve).state();
    const std::optional<PastedScript>& script = _card->script();
    _requestArea->setVisible(script.has_value());
    if (script) {
        const QByteArray xml = script->xml.toUtf8();
        // The two-argument arg() fills both places in one pass, so a "%2" inside the summary would
        // stay as it is.
        _card->setDescription(
            tr("%1 \u2014 %2")
                .arg(PastedScriptCard::summaryOf(script->info),
                     tr("%n credit(s)", nullptr, static_cast<int>(generationCost("improve", viewOf(xml))))));
    }
    _improve->setBusy(state.isLoading);
    // A request of spaces alone counts as empty, as it does in run().
    _improve->button()->setEnabled(!state.isLoading && !_request->toPlainText().trimmed().isEmpty());
    _stop->setVisible(state.isLoading);
}

void ImproveTab::retranslate()
{
    // The stop icon is drawn in the scheme's primary colour, so a palette change has to make it
    // anew, not only a language change.
    const QColor primary = QColor::fromRgba(activeScheme().color(ColorRole::primary));
    _request->setPlaceholderText(tr("What would you like to improve?"));
    _improve->setText(tr("Improve this"));
    _stop->setText(tr("Stop"));
    _stop->setIcon(symbolIcon(QStringLiteral("stop"), primary, 18));
    refresh();
}

void ImproveTab::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

} // namespace sw
