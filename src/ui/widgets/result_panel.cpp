/*
 * Mirrors the state of one generation notifier in widgets. A change of the generation, the shared
 * copy flag, the project list or the selected project ends in refresh(), which sets the parts anew
 * from that state, so handlers change the source and leave the drawing to it. The XML view only
 * emits requests; the panel carries them out with the notifier's own text and reports the outcome
 * through notice(). Findings worked out here are cached in _findings, which must be dropped when
 * the project list or the language changes.
 */
#include "ui/widgets/result_panel.h"

#include "app/models/finding_text.h"
#include "app/providers/generation_notifier.h"
#include "app/providers/locale_notifier.h"
#include "app/providers/project_list_notifier.h"
#include "app/providers/provider_container.h"
#include "app/providers/selected_project_id.h"
#include "app/services/clipboard_service.h"
#include "core/checks/reference_checker.h"
#include "ui/dialogs/dialogs.h"
#include "ui/screens/screen_parts.h"
#include "ui/widgets/error_banner.h"
#include "ui/widgets/feedback_widget.h"
#include "ui/widgets/xml_output.h"

#include <QDir>
#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QSaveFile>
#include <QVBoxLayout>

namespace sw {

namespace {

// Prefix of the widgets' object names, so it is not translated: improve gives "improveResult" and
// "improveError", and a mode other than improve takes the "generate" names.
QString modeName(GenerationMode mode)
{
    return mode == GenerationMode::improve ? QStringLiteral("improve") : QStringLiteral("generate");
}

} // namespace

// A free function that borrows ResultPanel::tr, so its texts belong to that class's translation
// context. The steps format leaves the switch, which makes the last return the answer for a value
// that matches no case as well.
QString pasteHint(OutputFormat format)
{
    const QString keys = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    switch (format) {
    case OutputFormat::customFunction:
        return ResultPanel::tr("Paste in FileMaker: File \u2192 Manage \u2192 Custom Functions \u2192 Paste (%1)")
            .arg(keys);
    case OutputFormat::scripts:
        return ResultPanel::tr("Paste in FileMaker: Script Workspace \u2192 paste in the script list (%1)").arg(keys);
    case OutputFormat::steps:
        break;
    }
    return ResultPanel::tr("Paste in FileMaker: Script Workspace \u2192 open a script \u2192 Paste (%1)").arg(keys);
}

// The children are made without a parent and get one when the layout takes them. The container and
// the copy flag are held by reference, so both must outlive the panel. The closing refresh() is
// needed because no signal has yet reported the state the panel starts with.
ResultPanel::ResultPanel(ProviderContainer& container, GenerationMode mode, CopyInProgress& copying, QWidget* parent)
    : QWidget(parent)
    , _container(container)
    , _generation(container.generationProvider(mode))
    , _copying(copying)
    , _error(new ErrorBanner(modeName(mode) + QStringLiteral("Error")))
    , _output(new XmlOutput)
    , _hint(new QLabel)
    , _feedback(new FeedbackWidget(container.clipboardServiceProvider()))
{
    const QString name = modeName(mode);
    setObjectName(name + QStringLiteral("Result"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(_error);
    _output->setObjectName(name + QStringLiteral("Output"));
    _output->setMinimumHeight(260);
    layout->addWidget(_output, 1);
    _hint->setObjectName(name + QStringLiteral("Hint"));
    _hint->setProperty("look", QStringLiteral("hint"));
    _hint->setWordWrap(true);
    layout->addWidget(_hint);
    _feedback->setObjectName(name + QStringLiteral("Feedback"));
    // The page in the language the screen is in (the system's when none was chosen).
    _feedback->setLanguage(
        [this] { return QString::fromStdString(_container.localeProvider().code().value_or(std::string("en"))); });
    layout->addWidget(_feedback);

    connect(_output, &XmlOutput::copyRequested, this, &ResultPanel::handleCopy);
    connect(_output, &XmlOutput::copyTextRequested, this, &ResultPanel::handleCopyText);
    connect(_output, &XmlOutput::saveRequested, this, &ResultPanel::handleSave);
    connect(_feedback, &FeedbackWidget::submitted, this, &ResultPanel::submitFeedback);
    connect(&_generation, &GenerationNotifier::stateChanged, this, &ResultPanel::refresh);
    connect(&copying, &CopyInProgress::changed, this, &ResultPanel::refresh);
    connect(&container.projectListProvider(), &ProjectListNotifier::stateChanged, this, [this] {
        _findings = {}; // a refreshed project may name other fields
        refresh();
    });
    // No reset of _findings here: findings() compares the project's id, so another choice misses
    // the cache by itself.
    connect(&container.selectedProjectIdProvider(), &SelectedProjectId::stateChanged, this, &ResultPanel::refresh);
    refresh();
}

// Only the hint follows this format; the file name handleSave() offers follows the clipboard
// format in the generation's state.
void ResultPanel::setOutputFormat(OutputFormat format)
{
    _format = format;
    refresh();
}

void ResultPanel::setOutputShownOnError(bool shown)
{
    _outputOnError = shown;
    refresh();
}

bool ResultPanel::hasResult() const
{
    const GenerationState& state = _generation.state();
    return state.xml || state.error;
}

void ResultPanel::setOutputMinimumHeight(int height)
{
    _output->setMinimumHeight(height);
}

// The shortcut's way in has to test the flag itself, because handleCopy() does not; a click is
// held back by the disabled button instead.
void ResultPanel::copyResult()
{
    if (_generation.state().xml && !_copying.value()) {
        handleCopy();
    }
}

// Safe to call at any time and often, as it keeps nothing of its own: the XML view ignores values
// equal to those it already has.
void ResultPanel::refresh()
{
    const GenerationState& state = _generation.state();
    _error->setMessage(state.error.has_value(), localizedGenerationError(state.error, state.errorType));
    // An error without XML shows the view only if the tab asked for it, and then with its
    // placeholder, since setXml() gets nothing.
    _output->setVisible(state.xml || (_outputOnError && state.error));
    _output->setXml(state.xml ? std::optional<QString>(QString::fromStdString(*state.xml)) : std::nullopt);
    QStringList messages;
    for (const std::string& message : state.validationErrors) {
        messages << QString::fromStdString(message);
    }
    _output->setValidation(state.isValid, messages);
    _output->setFindings(findings());
    _output->setCopying(_copying.value());
    _hint->setVisible(state.xml.has_value());
    _hint->setText(pasteHint(_format));
    _feedback->setVisible(state.xml.has_value());
    _feedback->setState(state.feedbackSubmitted, QString::fromStdString(state.xml.value_or("")));
}

// Returns the generation's own findings, then those of a check made here against the selected
// project. The second part is added only if there is XML, the project list has loaded, and the
// generation was not already checked against that project. With project "a" checked and "b"
// selected, the lines for "b" are added; with "a" selected again, only the first part returns.
QStringList ResultPanel::findings()
{
    const GenerationState& state = _generation.state();
    QStringList lines;
    for (const Finding& finding : state.findings) {
        lines << localizedFinding(finding);
    }
    const std::optional<std::string>& selected = _container.selectedProjectIdProvider().value();
    const ProjectListNotifier::State& projects = _container.projectListProvider().state();
    // The backend checked the references against the project selected now: its findings are the ones above, each
    // said once.
    if (!state.xml || !selected || !projects.hasData() || !projects.value || state.checkedAgainst == selected) {
        return lines;
    }
    if (!_findings.valid || _findings.xml != *state.xml || _findings.projectId != selected) {
        // The key is stored before the search, so a project missing from the list is remembered as
        // having no lines and is not looked for on each refresh.
        _findings = {*state.xml, selected, {}, true};
        for (const UserProject& project : *projects.value) {
            if (project.id != *selected) {
                continue;
            }
            for (const Finding& finding : ReferenceChecker(project.schemaJson()).check(*state.xml)) {
                _findings.lines << localizedFinding(finding);
            }
        }
    }
    return lines + _findings.lines;
}

// Setting the flag first refreshes the panels that listen to it, so the copy buttons are disabled
// before the copy starts.
void ResultPanel::handleCopy()
{
    _copying.set(true);
    // The notice speaks the language of the moment the copy began.
    const QString copied = tr("Copied to clipboard! Ready to paste in FileMaker.");
    const QString failed = tr("Failed to copy to clipboard.");
    // The lambda captures nothing on purpose: it is a temporary that is gone once the coroutine
    // first suspends, while parameters are kept in the coroutine's frame. The QPointer turns null
    // if the panel is destroyed during the wait, hence the test before it is used.
    [](QPointer<ResultPanel> self, GenerationNotifier* notifier, QString copied, QString failed) -> QCoro::Task<void> {
        const bool ok = co_await notifier->copyToClipboard();
        if (!self) {
            co_return;
        }
        self->_copying.set(false);
        emit self->notice(ok ? Notices::Kind::success : Notices::Kind::error, ok ? copied : failed);
    }(this, &_generation, copied, failed);
}

// Puts the XML on the clipboard as plain text. It leaves the shared copy flag alone, so the button
// for FileMaker stays as it is meanwhile.
void ResultPanel::handleCopyText()
{
    const std::optional<std::string>& xml = _generation.state().xml;
    if (!xml) {
        return;
    }
    const QString copied = tr("Copied as text.");
    const QString failed = tr("Failed to copy to clipboard.");
    [](QPointer<ResultPanel> self, ClipboardService* clipboard, QString text, QString copied, QString failed)
        -> QCoro::Task<void> {
        const bool ok = co_await withoutBridgeAs(clipboard->copyPlainText(std::move(text)), false);
        if (self) {
            emit self->notice(ok ? Notices::Kind::success : Notices::Kind::error, ok ? copied : failed);
        }
    }(this, &_container.clipboardServiceProvider(), QString::fromStdString(*xml), copied, failed);
}

void ResultPanel::handleSave()
{
    const GenerationState& state = _generation.state();
    if (!state.xml) {
        return;
    }
    // A copy, because `state` refers to the notifier's live state, which could change while the
    // dialog is open.
    const std::string xml = *state.xml;
    const QString suggested = state.clipboardFormat == ClipboardFormat::scripts ? QStringLiteral("scripts.xml")
                              : state.clipboardFormat == ClipboardFormat::customFunction
                                  ? QStringLiteral("custom-function.xml")
                                  : QStringLiteral("script-steps.xml");
    const std::optional<QString> path = dialogs::saveFile(
        this, tr("Save as file"), QDir(dialogStartFolder()).filePath(suggested), tr("XML files (*.xml)"));
    if (!path) {
        return;
    }
    rememberDialogFolder(*path);
    // Written whole or not at all: an existing file is replaced only once the new one is complete.
    QSaveFile file(*path);
    // The chain stops at the first failure, so a short write is never committed and QSaveFile
    // discards its temporary file. The bytes go out without text mode, which keeps the line
    // endings as they are.
    const bool saved = file.open(QIODevice::WriteOnly)
                       && file.write(xml.data(), static_cast<qint64>(xml.size())) == static_cast<qint64>(xml.size())
                       && file.commit();
    if (saved) {
        emit notice(Notices::Kind::success, tr("Saved to %1").arg(QDir::toNativeSeparators(*path)));
    } else {
        emit notice(Notices::Kind::error, tr("Could not save the file: %1").arg(file.errorString()));
    }
}

// Passes the form on to the notifier. A field that was not given stays absent and does not become
// an empty string.
void ResultPanel::submitFeedback(const FeedbackSubmission& s)
{
    auto toStd = [](const std::optional<QString>& text) {
        return text ? std::optional<std::string>(text->toStdString()) : std::nullopt;
    };
    _generation.submitFeedback(s.category, toStd(s.correctedXml), toStd(s.notes), s.feedback);
}

// The generation's own findings are worded anew on each refresh, so only the cached lines have to
// be dropped.
void ResultPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        _findings = {}; // the suggestions are worded in the language
        refresh();
    }
    QWidget::changeEvent(event);
}

} // namespace sw
