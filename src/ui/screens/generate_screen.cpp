#include "ui/screens/generate_screen.h"

#include "app/providers/generation_notifier.h"
#include "app/providers/locale_notifier.h"
#include "app/providers/profile_notifier.h"
#include "app/providers/project_list_notifier.h"
#include "app/providers/provider_container.h"
#include "app/providers/selected_project_id.h"
#include "app/services/clipboard_service.h"
#include "core/checks/reference_checker.h"
#include "core/text/credit_estimate.h"
#include "core/text/fix_request.h"
#include "ui/screens/project_row.h"
#include "ui/screens/screen_parts.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/assets.h"
#include "ui/widgets/example_prompts.h"
#include "ui/widgets/feedback_widget.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/usage_indicator.h"
#include "ui/widgets/welcome_banner.h"
#include "ui/widgets/xml_output.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace sw {

namespace {

constexpr int kMaxPromptLength = 2000;
constexpr int kMaxRequestLength = 6000;
constexpr std::int64_t kMaxPastedSteps = 200;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

std::string_view view(const QByteArray& bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

/// A banner in the error colours with its icon; the label is handed back.
QFrame* makeErrorBanner(QLabel*& text, const QString& objectName)
{
    auto* banner = new QFrame;
    banner->setObjectName(QStringLiteral("errorBanner"));
    auto* layout = new QHBoxLayout(banner);
    layout->setContentsMargins(12, 10, 12, 10);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("errorIcon"));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon);
    text = new QLabel;
    text->setObjectName(objectName);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text, 1);
    banner->hide();
    return banner;
}

/// The card that stands for a pasted script: a document icon, its name and size, and a close button.
QFrame* makeScriptCard(QLabel*& text, QToolButton*& close)
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("outlinedCard"));
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(12, 6, 6, 6);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("cardIcon"));
    layout->addWidget(icon);
    text = new QLabel;
    text->setObjectName(QStringLiteral("scriptCardText"));
    layout->addWidget(text, 1);
    close = new QToolButton;
    close->setObjectName(QStringLiteral("iconButton"));
    close->setCursor(Qt::PointingHandCursor);
    layout->addWidget(close);
    card->hide();
    return card;
}

/// A multi-line field showing `lines` lines, cut at `limit` characters, with a counter under it.
QPlainTextEdit* makeLimitedField(int lines, int limit, QLabel*& counter, QWidget* owner)
{
    auto* field = new QPlainTextEdit;
    field->setObjectName(QStringLiteral("field"));
    field->setTabChangesFocus(true);
    field->setFixedHeight(field->fontMetrics().lineSpacing() * lines + 18);
    counter = new QLabel;
    counter->setObjectName(QStringLiteral("counter"));
    counter->setAlignment(Qt::AlignRight);
    QLabel* shown = counter;
    QObject::connect(field, &QPlainTextEdit::textChanged, owner, [field, shown, limit] {
        const QString text = field->toPlainText();
        if (text.size() > limit) {
            // Typing or pasting stops at the limit.
            QTextCursor cursor = field->textCursor();
            const int position = std::min(cursor.position(), limit);
            field->setPlainText(text.left(limit));
            cursor = field->textCursor();
            cursor.setPosition(position);
            field->setTextCursor(cursor);
            return;
        }
        shown->setText(QStringLiteral("%1/%2").arg(text.size()).arg(limit));
    });
    counter->setText(QStringLiteral("0/%1").arg(limit));
    return field;
}

QPushButton* makeStopButton()
{
    auto* stop = new QPushButton;
    stop->setObjectName(QStringLiteral("outlinedButton"));
    stop->setCursor(Qt::PointingHandCursor);
    stop->hide();
    return stop;
}

BusyButton* makeRunButton()
{
    auto* run = new BusyButton;
    run->button()->setObjectName(QStringLiteral("primaryButton"));
    run->button()->setCursor(Qt::PointingHandCursor);
    return run;
}

QString scriptName(const ScriptInfo& info)
{
    return info.scriptName ? QString::fromStdString(*info.scriptName) : GenerateScreen::tr("Script");
}

} // namespace

QString localizedGenerationError(const std::optional<std::string>& error,
                                 const std::optional<GenerationErrorType>& type)
{
    const QString message = error ? QString::fromStdString(*error) : QString();
    if (!type) {
        return message;
    }
    switch (*type) {
    case GenerationErrorType::authExpired:
        return GenerateScreen::tr("Your session has expired. Please sign in again.");
    case GenerationErrorType::noCredits:
        return GenerateScreen::tr("No credits remaining. Purchase more to continue.");
    case GenerationErrorType::rateLimited:
        return GenerateScreen::tr("Please wait a few seconds before generating again.");
    case GenerationErrorType::validation:
        return GenerateScreen::tr("Invalid input. Please check your prompt and try again.");
    case GenerationErrorType::serverError:
        return error ? message : GenerateScreen::tr("Generation failed. Please try again.");
    case GenerationErrorType::timeout:
        return GenerateScreen::tr("Generation is taking too long. Please try again.");
    case GenerationErrorType::network:
        return GenerateScreen::tr("No internet connection. Please check your network.");
    case GenerationErrorType::unknown:
        break;
    }
    return GenerateScreen::tr("Something went wrong. Please try again.");
}

QString pasteHint(OutputFormat format)
{
    const QString keys = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    switch (format) {
    case OutputFormat::customFunction:
        return GenerateScreen::tr("Paste in FileMaker: File \u2192 Manage \u2192 Custom Functions \u2192 Paste (%1)")
            .arg(keys);
    case OutputFormat::scripts:
        return GenerateScreen::tr("Paste in FileMaker: Script Workspace \u2192 paste in the script list (%1)")
            .arg(keys);
    case OutputFormat::steps:
        break;
    }
    return GenerateScreen::tr("Paste in FileMaker: Script Workspace \u2192 open a script \u2192 Paste (%1)").arg(keys);
}

GenerateScreen::GenerateScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , _container(container)
    , _chooseSaveFile([](QWidget* parent, const QString& suggested) -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(parent,
                                                          GenerateScreen::tr("Save as file"),
                                                          QDir(dialogStartFolder()).filePath(suggested),
                                                          GenerateScreen::tr("XML files (*.xml)"));
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    })
    , _appIcon(new QLabel)
    , _appName(new QLabel)
    , _usage(new UsageIndicator)
    , _history(new QToolButton)
    , _settings(new QToolButton)
    , _tabs(new QTabWidget)
    , _lowCredit(new QFrame)
    , _lowCreditIcon(new QLabel)
    , _lowCreditText(new QLabel)
    , _buyMore(new QPushButton)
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
    _tabs->setObjectName(QStringLiteral("workspaceTabs"));
    _tabs->setDocumentMode(true);
    for (QWidget* page : {buildGenerateTab(), buildImproveTab(), buildExplainTab()}) {
        // A tab taller than the window (an open feedback form, a long error) scrolls rather than squeezing.
        auto* scroller = new QScrollArea;
        scroller->setWidgetResizable(true);
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setWidget(page);
        _tabs->addTab(scroller, QString());
    }
    body->addWidget(_tabs, 1);

    _lowCredit->setObjectName(QStringLiteral("banner"));
    auto* lowLayout = new QHBoxLayout(_lowCredit);
    lowLayout->setContentsMargins(12, 6, 6, 6);
    lowLayout->addWidget(_lowCreditIcon);
    _lowCreditText->setObjectName(QStringLiteral("lowCreditText"));
    lowLayout->addWidget(_lowCreditText, 1);
    _buyMore->setObjectName(QStringLiteral("linkButton"));
    _buyMore->setCursor(Qt::PointingHandCursor);
    lowLayout->addWidget(_buyMore);
    _lowCredit->hide();
    body->addSpacing(8);
    body->addWidget(_lowCredit);
    body->addWidget(_notices);
    layout->addLayout(body, 1);

    connect(_buyMore, &QPushButton::clicked, this, &GenerateScreen::settingsRequested);
    connect(_history, &QToolButton::clicked, this, &GenerateScreen::historyRequested);
    connect(_settings, &QToolButton::clicked, this, &GenerateScreen::settingsRequested);

    for (const GenerationMode mode : {GenerationMode::generate, GenerationMode::improve, GenerationMode::explain}) {
        connect(
            &_container.generationProvider(mode), &GenerationNotifier::stateChanged, this, &GenerateScreen::refresh);
    }
    connect(
        &_container.profileNotifierProvider(), &ProfileNotifier::stateChanged, this, &GenerateScreen::profileChanged);
    connect(&_container.projectListProvider(), &ProjectListNotifier::stateChanged, this, [this] {
        _findings = {}; // a refreshed project may name other fields
        refresh();
    });
    connect(&_container.selectedProjectIdProvider(), &SelectedProjectId::stateChanged, this, &GenerateScreen::refresh);
    connect(&_container, &ProviderContainer::workspaceCleared, this, &GenerateScreen::clearInputs);

    // Ctrl+Enter (Cmd+Enter on macOS) runs the tab; Ctrl+Shift+C copies its result for FileMaker.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* run = new QShortcut(keys, this);
        run->setContext(Qt::WidgetWithChildrenShortcut);
        connect(run, &QShortcut::activated, this, &GenerateScreen::runCurrentTab);
    }
    auto* copy = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), this);
    copy->setContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QShortcut::activated, this, [this] {
        const GenerationMode mode = _tabs->currentIndex() == 1 ? GenerationMode::improve : GenerationMode::generate;
        if (_tabs->currentIndex() != 2 && _container.generationProvider(mode).state().xml && !_isCopying) {
            handleCopy(mode);
        }
    });

    // The holders load when first watched.
    _container.profileNotifierProvider();
    _container.projectListProvider();
    retranslate();
    refresh();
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
    _appName->setObjectName(QStringLiteral("appName"));
    _appName->setText(QStringLiteral("Stepwright"));
    layout->addWidget(_appName);
    layout->addStretch(1);
    _usage->hide();
    layout->addWidget(_usage);
    for (QToolButton* button : {_history, _settings}) {
        button->setObjectName(QStringLiteral("iconButton"));
        button->setCursor(Qt::PointingHandCursor);
        button->setIconSize(QSize(22, 22));
        layout->addWidget(button);
    }
}

QWidget* GenerateScreen::buildGenerateTab()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(8);
    _projectRow = new ProjectRow(_container.projectListProvider(), _container.selectedProjectIdProvider());
    connect(_projectRow, &ProjectRow::notice, this, [this](Notices::Kind kind, const QString& text) {
        _notices->show(kind, text);
    });
    layout->addWidget(_projectRow);

    auto* formatRow = new QHBoxLayout;
    _format = new QComboBox;
    _format->setObjectName(QStringLiteral("outputFormat"));
    for (int i = 0; i < 3; ++i) {
        _format->addItem(QString());
    }
    formatRow->addWidget(_format, 1);
    _scriptsNote = new QLabel;
    _scriptsNote->setObjectName(QStringLiteral("mutedText"));
    _scriptsNote->hide();
    formatRow->addWidget(_scriptsNote);
    layout->addLayout(formatRow);
    connect(_format, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) {
            _outputFormat = static_cast<OutputFormat>(index);
            refresh();
        }
    });

    _prompt = makeLimitedField(4, kMaxPromptLength, _promptCounter, this);
    _prompt->setAccessibleName(QStringLiteral("prompt"));
    layout->addWidget(_prompt);
    connect(_prompt, &QPlainTextEdit::textChanged, this, &GenerateScreen::refresh);

    auto* actions = new QHBoxLayout;
    actions->addWidget(_promptCounter);
    actions->addStretch(1);
    _stopGenerate = makeStopButton();
    actions->addWidget(_stopGenerate);
    _generate = makeRunButton();
    actions->addWidget(_generate);
    layout->addLayout(actions);
    connect(_generate->button(), &QPushButton::clicked, this, &GenerateScreen::handleGenerate);
    connect(_stopGenerate, &QPushButton::clicked, this, [this] {
        _container.generationProvider(GenerationMode::generate).cancel();
    });

    _examples = new ExamplePrompts;
    connect(_examples, &ExamplePrompts::chosen, this, [this](const QString& prompt) { _prompt->setPlainText(prompt); });
    layout->addWidget(_examples);

    _generateErrorBanner = makeErrorBanner(_generateError, QStringLiteral("generateError"));
    layout->addWidget(_generateErrorBanner);

    _generateOutput = new XmlOutput;
    _generateOutput->setMinimumHeight(260);
    layout->addWidget(_generateOutput, 1);
    connect(_generateOutput, &XmlOutput::copyRequested, this, [this] { handleCopy(GenerationMode::generate); });
    connect(_generateOutput, &XmlOutput::copyTextRequested, this, [this] { handleCopyText(GenerationMode::generate); });
    connect(_generateOutput, &XmlOutput::saveRequested, this, [this] { handleSave(GenerationMode::generate); });
    _generateHint = new QLabel;
    _generateHint->setObjectName(QStringLiteral("hint"));
    _generateHint->setWordWrap(true);
    layout->addWidget(_generateHint);
    _welcome = new WelcomeBanner;
    _welcomeArea = new QWidget;
    auto* welcomeLayout = new QVBoxLayout(_welcomeArea);
    welcomeLayout->setContentsMargins(0, 0, 0, 0);
    welcomeLayout->addWidget(_welcome);
    welcomeLayout->addStretch(1);
    layout->addWidget(_welcomeArea, 1);

    _generateFeedback = new FeedbackWidget(_container.clipboardServiceProvider());
    _generateFeedback->setLanguage(
        [this] { return QString::fromStdString(_container.localeProvider().chosenOrEnglish()); });
    connect(_generateFeedback, &FeedbackWidget::submitted, this, [this](const FeedbackSubmission& s) {
        submitFeedback(GenerationMode::generate, s);
    });
    layout->addWidget(_generateFeedback);
    return page;
}

QWidget* GenerateScreen::buildImproveTab()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(8);
    _improvePaste = new QPushButton;
    _improvePaste->setObjectName(QStringLiteral("outlinedButton"));
    _improvePaste->setCursor(Qt::PointingHandCursor);
    layout->addWidget(_improvePaste);
    connect(_improvePaste, &QPushButton::clicked, this, [this] { handlePaste(GenerationMode::improve); });
    _improveCard = makeScriptCard(_improveCardText, _improveCardClose);
    layout->addWidget(_improveCard);
    connect(_improveCardClose, &QToolButton::clicked, this, [this] {
        _improveScript.reset();
        refresh();
    });

    _requestArea = new QWidget;
    auto* requestLayout = new QVBoxLayout(_requestArea);
    requestLayout->setContentsMargins(0, 0, 0, 0);
    _request = makeLimitedField(5, kMaxRequestLength, _requestCounter, this);
    requestLayout->addWidget(_request);
    connect(_request, &QPlainTextEdit::textChanged, this, &GenerateScreen::refresh);
    auto* actions = new QHBoxLayout;
    actions->addWidget(_requestCounter);
    actions->addStretch(1);
    _stopImprove = makeStopButton();
    actions->addWidget(_stopImprove);
    _improve = makeRunButton();
    actions->addWidget(_improve);
    requestLayout->addLayout(actions);
    layout->addWidget(_requestArea);
    connect(_improve->button(), &QPushButton::clicked, this, &GenerateScreen::handleImprove);
    connect(_stopImprove, &QPushButton::clicked, this, [this] {
        _container.generationProvider(GenerationMode::improve).cancel();
    });

    _improveErrorBanner = makeErrorBanner(_improveError, QStringLiteral("improveError"));
    layout->addWidget(_improveErrorBanner);
    _improveOutput = new XmlOutput;
    _improveOutput->setMinimumHeight(260);
    layout->addWidget(_improveOutput, 1);
    connect(_improveOutput, &XmlOutput::copyRequested, this, [this] { handleCopy(GenerationMode::improve); });
    connect(_improveOutput, &XmlOutput::copyTextRequested, this, [this] { handleCopyText(GenerationMode::improve); });
    connect(_improveOutput, &XmlOutput::saveRequested, this, [this] { handleSave(GenerationMode::improve); });
    _improveHint = new QLabel;
    _improveHint->setObjectName(QStringLiteral("hint"));
    layout->addWidget(_improveHint);
    _improveFeedback = new FeedbackWidget(_container.clipboardServiceProvider());
    _improveFeedback->setLanguage(
        [this] { return QString::fromStdString(_container.localeProvider().chosenOrEnglish()); });
    connect(_improveFeedback, &FeedbackWidget::submitted, this, [this](const FeedbackSubmission& s) {
        submitFeedback(GenerationMode::improve, s);
    });
    layout->addWidget(_improveFeedback);
    layout->addStretch(0);
    return page;
}

QWidget* GenerateScreen::buildExplainTab()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(8);
    _explainPaste = new QPushButton;
    _explainPaste->setObjectName(QStringLiteral("outlinedButton"));
    _explainPaste->setCursor(Qt::PointingHandCursor);
    layout->addWidget(_explainPaste);
    connect(_explainPaste, &QPushButton::clicked, this, [this] { handlePaste(GenerationMode::explain); });
    _explainCard = makeScriptCard(_explainCardText, _explainCardClose);
    layout->addWidget(_explainCard);
    connect(_explainCardClose, &QToolButton::clicked, this, [this] {
        _explainScript.reset();
        refresh();
    });
    _analysis = new QFrame;
    _analysis->setObjectName(QStringLiteral("outlinedCard"));
    new FlowLayout(_analysis, 12);
    _analysis->layout()->setContentsMargins(12, 8, 12, 8);
    _analysis->hide();
    layout->addWidget(_analysis);

    _explainRow = new QWidget;
    auto* actions = new QHBoxLayout(_explainRow);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->addStretch(1);
    _stopExplain = makeStopButton();
    actions->addWidget(_stopExplain);
    _explain = makeRunButton();
    actions->addWidget(_explain);
    layout->addWidget(_explainRow);
    connect(_explain->button(), &QPushButton::clicked, this, &GenerateScreen::handleExplain);
    connect(_stopExplain, &QPushButton::clicked, this, [this] {
        _container.generationProvider(GenerationMode::explain).cancel();
    });

    _explainErrorBanner = makeErrorBanner(_explainError, QStringLiteral("explainError"));
    layout->addWidget(_explainErrorBanner);
    _explanation = new QTextBrowser;
    _explanation->setObjectName(QStringLiteral("explanation"));
    _explanation->setOpenLinks(false);
    _explanation->setFrameShape(QFrame::NoFrame);
    _explanation->document()->setDocumentMargin(12);
    _explanation->setMinimumHeight(240);
    layout->addWidget(_explanation, 1);
    auto* fixRow = new QHBoxLayout;
    fixRow->addStretch(1);
    _fix = new QPushButton;
    _fix->setObjectName(QStringLiteral("tonalButton"));
    _fix->setCursor(Qt::PointingHandCursor);
    _fix->hide();
    fixRow->addWidget(_fix);
    layout->addLayout(fixRow);
    connect(_fix, &QPushButton::clicked, this, &GenerateScreen::handleFixIssues);
    return page;
}

QPushButton* GenerateScreen::generateButton() const
{
    return _generate->button();
}

QPushButton* GenerateScreen::improveButton() const
{
    return _improve->button();
}

QPushButton* GenerateScreen::explainButton() const
{
    return _explain->button();
}

QList<QLabel*> GenerateScreen::analysisLabels() const
{
    return _analysis->findChildren<QLabel*>();
}

void GenerateScreen::runCurrentTab()
{
    switch (_tabs->currentIndex()) {
    case 0:
        if (_generate->button()->isEnabled()) {
            handleGenerate();
        }
        break;
    case 1:
        if (_improve->button()->isEnabled() && _improveScript) {
            handleImprove();
        }
        break;
    default:
        if (_explain->button()->isEnabled() && _explainScript) {
            handleExplain();
        }
        break;
    }
}

void GenerateScreen::handleGenerate()
{
    const QString prompt = _prompt->toPlainText().trimmed();
    if (prompt.isEmpty()) {
        return;
    }
    _container.generationProvider(GenerationMode::generate).generate(utf8(prompt), std::nullopt, _outputFormat);
}

void GenerateScreen::handleImprove()
{
    const QString request = _request->toPlainText().trimmed();
    if (request.isEmpty() || !_improveScript) {
        return;
    }
    const QByteArray xml = _improveScript->xml.toUtf8();
    _container.generationProvider(GenerationMode::improve)
        .generate(utf8(request), generationCost("improve", view(xml)), OutputFormat::steps, xml.toStdString());
}

void GenerateScreen::handleExplain()
{
    if (_explainScript) {
        _shownExplanation.clear();
        _container.generationProvider(GenerationMode::explain).generateExplainStream(utf8(_explainScript->xml));
    }
}

void GenerateScreen::handleFixIssues()
{
    const GenerationState& state = _container.generationProvider(GenerationMode::explain).state();
    if (!state.explanation || !_explainScript) {
        return;
    }
    _improveScript = _explainScript;
    _request->setPlainText(QString::fromStdString(fixIssuesRequest(*state.explanation)));
    _tabs->setCurrentIndex(1);
    refresh();
}

void GenerateScreen::handleCopy(GenerationMode mode)
{
    _isCopying = true;
    refresh();
    // The notice speaks the language of the moment the copy began.
    const QString copied = tr("Copied to clipboard! Ready to paste in FileMaker.");
    const QString failed = tr("Failed to copy to clipboard.");
    [](QPointer<GenerateScreen> self,
       GenerationNotifier* notifier,
       QString copied,
       QString failed) -> QCoro::Task<void> {
        bool ok = false;
        try {
            ok = co_await notifier->copyToClipboard();
        } catch (const std::exception&) {
            ok = false; // no clipboard bridge
        }
        if (!self) {
            co_return;
        }
        self->_isCopying = false;
        self->refresh();
        self->_notices->show(ok ? Notices::Kind::success : Notices::Kind::error, ok ? copied : failed);
    }(this, &_container.generationProvider(mode), copied, failed);
}

void GenerateScreen::handleCopyText(GenerationMode mode)
{
    const std::optional<std::string>& xml = _container.generationProvider(mode).state().xml;
    if (!xml) {
        return;
    }
    const QString copied = tr("Copied as text.");
    const QString failed = tr("Failed to copy to clipboard.");
    [](QPointer<GenerateScreen> self, ClipboardService* clipboard, QString text, QString copied, QString failed)
        -> QCoro::Task<void> {
        const bool ok = co_await clipboard->copyPlainText(std::move(text));
        if (self) {
            self->_notices->show(ok ? Notices::Kind::success : Notices::Kind::error, ok ? copied : failed);
        }
    }(this, &_container.clipboardServiceProvider(), QString::fromStdString(*xml), copied, failed);
}

void GenerateScreen::handleSave(GenerationMode mode)
{
    const GenerationState& state = _container.generationProvider(mode).state();
    if (!state.xml) {
        return;
    }
    const std::string xml = *state.xml;
    const QString suggested = state.clipboardFormat == ClipboardFormat::scripts ? QStringLiteral("scripts.xml")
                              : state.clipboardFormat == ClipboardFormat::customFunction
                                  ? QStringLiteral("custom-function.xml")
                                  : QStringLiteral("script-steps.xml");
    const std::optional<QString> path = _chooseSaveFile(this, suggested);
    if (!path) {
        return;
    }
    // Written whole or not at all: an existing file is replaced only once the new one is complete.
    QSaveFile file(*path);
    const bool saved = file.open(QIODevice::WriteOnly)
                       && file.write(xml.data(), static_cast<qint64>(xml.size())) == static_cast<qint64>(xml.size())
                       && file.commit();
    if (saved) {
        _notices->show(Notices::Kind::success, tr("Saved to %1").arg(QDir::toNativeSeparators(*path)));
    } else {
        _notices->show(Notices::Kind::error, tr("Could not save the file: %1").arg(file.errorString()));
    }
}

void GenerateScreen::handlePaste(GenerationMode mode)
{
    [](QPointer<GenerateScreen> self, ClipboardService* clipboard, GenerationMode mode) -> QCoro::Task<void> {
        std::optional<QString> text;
        try {
            text = co_await clipboard->readFromFileMaker();
        } catch (const std::exception&) {
            text.reset(); // no clipboard bridge: nothing read
        }
        if (!self) {
            co_return;
        }
        if (!text) {
            self->_notices->show(Notices::Kind::warning, tr("No FileMaker script found in clipboard."));
            co_return;
        }
        const QByteArray bytes = text->toUtf8();
        if (!FmXmlInspector::isFmXml(view(bytes))) {
            self->_notices->show(Notices::Kind::warning, tr("The clipboard content is not valid FileMaker XML."));
            co_return;
        }
        const ScriptInfo info = FmXmlInspector::inspect(view(bytes));
        if (info.stepCount > kMaxPastedSteps) {
            self->_notices->show(Notices::Kind::error,
                                 tr("Script too large (%1 steps). Maximum is 200.").arg(info.stepCount));
            co_return;
        }
        (mode == GenerationMode::improve ? self->_improveScript : self->_explainScript) = PastedScript{*text, info};
        self->refresh();
    }(this, &_container.clipboardServiceProvider(), mode);
}

void GenerateScreen::submitFeedback(GenerationMode mode, const FeedbackSubmission& s)
{
    auto toStd = [](const std::optional<QString>& text) {
        return text ? std::optional<std::string>(text->toStdString()) : std::nullopt;
    };
    _container.generationProvider(mode).submitFeedback(s.category, toStd(s.correctedXml), toStd(s.notes), s.feedback);
}

QStringList GenerateScreen::findingsFor(GenerationMode mode)
{
    const GenerationState& state = _container.generationProvider(mode).state();
    QStringList lines;
    for (const std::string& warning : state.lintWarnings) {
        lines << QString::fromStdString(warning);
    }
    const std::optional<std::string>& selected = _container.selectedProjectIdProvider().value();
    const ProjectListNotifier::State& projects = _container.projectListProvider().state();
    if (!state.xml || !selected || !projects.hasData() || !projects.value) {
        return lines;
    }
    // Checking against a schema takes a moment: done again only when the result or the project changes.
    Findings& cache = _findings[mode == GenerationMode::improve ? 1 : 0];
    if (!cache.valid || cache.xml != *state.xml || cache.projectId != selected) {
        cache = {*state.xml, selected, {}, true};
        for (const UserProject& project : *projects.value) {
            if (project.id != *selected) {
                continue;
            }
            for (const Finding& finding : ReferenceChecker(project.schemaJson()).check(*state.xml)) {
                QString line = QString::fromStdString(finding.where) + QStringLiteral(": ")
                               + QString::fromStdString(finding.message);
                if (finding.suggestion) {
                    line += QLatin1Char(' ')
                            + tr("(did you mean \u201C%1\u201D?)").arg(QString::fromStdString(*finding.suggestion));
                }
                cache.lines << line;
            }
        }
    }
    return lines + cache.lines;
}

void GenerateScreen::rebuildAnalysis()
{
    const QString xml = _explainScript ? _explainScript->xml : QString();
    if (xml == _analysedXml && !xml.isEmpty()) {
        return;
    }
    _analysedXml = xml;
    QLayout* flow = _analysis->layout();
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _analysis->hide();
    if (!_explainScript) {
        return;
    }
    const QByteArray bytes = xml.toUtf8();
    const ScriptDependencies found = FmXmlInspector::extractDependencies(view(bytes));
    const std::pair<QString, const OrderedSet*> sets[] = {{tr("Tables"), &found.tables},
                                                          {tr("Layouts"), &found.layouts},
                                                          {tr("Subscripts"), &found.subscripts},
                                                          {tr("Variables"), &found.variables}};
    for (const auto& [label, set] : sets) {
        if (set->empty()) {
            continue;
        }
        QStringList names;
        for (const std::string& name : set->items()) {
            names << QString::fromStdString(name);
        }
        auto* text = new QLabel(label + QStringLiteral(": ") + names.join(QStringLiteral(", ")));
        text->setObjectName(QStringLiteral("hint"));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // One line when it fits; a long list wraps at the card's width.
        const int room = std::max(200, _tabs->width() - 60);
        if (text->fontMetrics().horizontalAdvance(text->text()) > room) {
            text->setWordWrap(true);
            text->setFixedWidth(room);
        }
        flow->addWidget(text);
    }
    _analysis->setVisible(!found.isEmpty());
}

void GenerateScreen::showExplanation(const QString& markdown)
{
    if (markdown == _shownExplanation) {
        return;
    }
    _shownExplanation = markdown;
    QScrollBar* bar = _explanation->verticalScrollBar();
    const bool following = bar->value() >= bar->maximum() - 4;
    const int kept = bar->value();
    QTextDocument* document = _explanation->document();
    document->setMarkdown(markdown);
    const ColorScheme& scheme = activeScheme();
    QTextCharFormat heading;
    QFont headingFont = font();
    headingFont.setPixelSize(16);
    headingFont.setBold(true);
    heading.setFont(headingFont);
    heading.setForeground(QColor::fromRgba(scheme.color(ColorRole::primary)));
    QTextCharFormat code;
    code.setFont(monospaceFont(13));
    code.setBackground(QColor::fromRgba(scheme.color(ColorRole::surfaceContainerHighest)));
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextCursor line(block);
        line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextBlockFormat format = block.blockFormat();
        if (format.headingLevel() == 3) {
            line.mergeCharFormat(heading);
            continue;
        }
        if (format.headingLevel() == 0) {
            QTextCharFormat body;
            body.setProperty(QTextFormat::FontPixelSize, 14);
            line.mergeCharFormat(body);
            format.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
            QTextCursor(block).setBlockFormat(format);
        }
        const bool codeBlock =
            format.hasProperty(QTextFormat::BlockCodeFence) || format.hasProperty(QTextFormat::BlockCodeLanguage);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (codeBlock || fragment.charFormat().fontFixedPitch()) {
                QTextCursor piece(document);
                piece.setPosition(fragment.position());
                piece.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                piece.mergeCharFormat(code);
            }
        }
    }
    cursor.endEditBlock();
    bar->setValue(following ? bar->maximum() : kept);
}

void GenerateScreen::profileChanged()
{
    const ProfileNotifier::State& state = _container.profileNotifierProvider().state();
    const std::optional<Profile> profile = state.hasData() && state.value ? *state.value : std::optional<Profile>();
    const long long pending = profile ? profile->pendingFeedbackRewards : 0;
    if (pending >= 1 && _previousRewards == 0) {
        _notices->showUntilDismissed(
            Notices::Kind::reward, tr("You earned %1 credits for your feedback.").arg(pending), tr("OK"));
        _container.profileNotifierProvider().clearPendingRewards();
    }
    _previousRewards = pending;
    refresh();
}

void GenerateScreen::clearInputs()
{
    _prompt->clear();
    _request->clear();
    _outputFormat = OutputFormat::steps;
    _format->setCurrentIndex(0);
    _improveScript.reset();
    _explainScript.reset();
    _shownExplanation.clear();
    refresh();
}

void GenerateScreen::refresh()
{
    const ProfileNotifier::State& profileState = _container.profileNotifierProvider().state();
    const std::optional<Profile> profile =
        profileState.hasData() && profileState.value ? *profileState.value : std::optional<Profile>();
    _usage->setVisible(profile.has_value());
    const long long credits = profile ? profile->credits : 0;
    _usage->setCredits(credits);
    _lowCredit->setVisible(profile && credits >= 1 && credits <= 5);
    _lowCreditText->setText(tr("You have %1 credits left.").arg(credits));
    _welcome->setCredits(credits);

    // The Generate tab.
    const GenerationState& generate = _container.generationProvider(GenerationMode::generate).state();
    _format->setCurrentIndex(static_cast<int>(_outputFormat));
    _scriptsNote->setVisible(_outputFormat == OutputFormat::scripts);
    _generate->setBusy(generate.isLoading);
    _stopGenerate->setVisible(generate.isLoading);
    _examples->setVisible(_prompt->toPlainText().isEmpty() && !generate.xml);
    _generateErrorBanner->setVisible(generate.error.has_value());
    _generateError->setText(localizedGenerationError(generate.error, generate.errorType));
    const bool generateResult = generate.xml || generate.error;
    _generateOutput->setVisible(generateResult);
    _welcomeArea->setVisible(!generateResult);
    _generateOutput->setXml(generate.xml ? std::optional<QString>(QString::fromStdString(*generate.xml))
                                         : std::nullopt);
    QStringList messages;
    for (const std::string& message : generate.validationErrors) {
        messages << QString::fromStdString(message);
    }
    _generateOutput->setValidation(generate.isValid, messages);
    _generateOutput->setFindings(findingsFor(GenerationMode::generate));
    _generateOutput->setCopying(_isCopying);
    _generateHint->setVisible(generate.xml.has_value());
    _generateHint->setText(pasteHint(_outputFormat));
    _generateFeedback->setVisible(generate.xml.has_value());
    _generateFeedback->setState(generate.feedbackSubmitted, QString::fromStdString(generate.xml.value_or("")));

    // The Improve tab.
    const GenerationState& improve = _container.generationProvider(GenerationMode::improve).state();
    _improvePaste->setVisible(!_improveScript);
    _improveCard->setVisible(_improveScript.has_value());
    _requestArea->setVisible(_improveScript.has_value());
    if (_improveScript) {
        const QByteArray xml = _improveScript->xml.toUtf8();
        _improveCardText->setText(tr("%1 \u2014 %2 steps \u2014 %3 credits")
                                      .arg(scriptName(_improveScript->info))
                                      .arg(_improveScript->info.stepCount)
                                      .arg(generationCost("improve", view(xml))));
    }
    _improve->setBusy(improve.isLoading);
    _improve->button()->setEnabled(!improve.isLoading && !_request->toPlainText().trimmed().isEmpty());
    _stopImprove->setVisible(improve.isLoading);
    _improveErrorBanner->setVisible(improve.error.has_value());
    _improveError->setText(localizedGenerationError(improve.error, improve.errorType));
    _improveOutput->setVisible(improve.xml.has_value());
    _improveOutput->setXml(improve.xml ? std::optional<QString>(QString::fromStdString(*improve.xml)) : std::nullopt);
    messages.clear();
    for (const std::string& message : improve.validationErrors) {
        messages << QString::fromStdString(message);
    }
    _improveOutput->setValidation(improve.isValid, messages);
    _improveOutput->setFindings(findingsFor(GenerationMode::improve));
    _improveOutput->setCopying(_isCopying);
    _improveHint->setVisible(improve.xml.has_value());
    _improveHint->setText(pasteHint(OutputFormat::steps));
    _improveFeedback->setVisible(improve.xml.has_value());
    _improveFeedback->setState(improve.feedbackSubmitted, QString::fromStdString(improve.xml.value_or("")));

    // The Explain tab.
    const GenerationState& explain = _container.generationProvider(GenerationMode::explain).state();
    _explainPaste->setVisible(!_explainScript);
    _explainCard->setVisible(_explainScript.has_value());
    _explainRow->setVisible(_explainScript.has_value());
    rebuildAnalysis();
    if (_explainScript) {
        _explainCardText->setText(
            tr("%1 \u2014 %2 steps").arg(scriptName(_explainScript->info)).arg(_explainScript->info.stepCount));
    }
    _explain->setBusy(explain.isLoading);
    _stopExplain->setVisible(explain.isLoading);
    _explainErrorBanner->setVisible(explain.error.has_value());
    _explainError->setText(localizedGenerationError(explain.error, explain.errorType));
    showExplanation(QString::fromStdString(explain.explanation.value_or("")));
    const bool problems =
        explain.explanation && !explain.isLoading && _explainScript && explanationHasProblems(*explain.explanation);
    _fix->setVisible(problems);
    if (_explainScript) {
        const QByteArray xml = _explainScript->xml.toUtf8();
        _fix->setText(tr("Fix these issues \u00B7 %1 credits").arg(generationCost("improve", view(xml))));
    }
}

void GenerateScreen::retranslate()
{
    const ColorScheme& scheme = activeScheme();
    const QColor muted = QColor::fromRgba(scheme.color(ColorRole::onSurfaceVariant));
    const QColor primary = QColor::fromRgba(scheme.color(ColorRole::primary));
    _history->setIcon(symbolIcon(QStringLiteral("history"), muted, 22));
    _history->setToolTip(tr("Generation History"));
    _history->setAccessibleName(_history->toolTip());
    _settings->setIcon(symbolIcon(QStringLiteral("settings"), muted, 22));
    _settings->setToolTip(tr("Settings"));
    _settings->setAccessibleName(_settings->toolTip());
    _tabs->setTabText(0, tr("Generate"));
    _tabs->setTabText(1, tr("Improve"));
    _tabs->setTabText(2, tr("Explain"));
    _lowCreditIcon->setPixmap(
        symbolIcon(QStringLiteral("warning"), QColor::fromRgba(scheme.color(ColorRole::onTertiaryContainer)), 18)
            .pixmap(18, 18));
    _buyMore->setText(tr("Buy More"));
    _format->setItemText(0, tr("Script steps"));
    _format->setItemText(1, tr("Multiple scripts"));
    _format->setItemText(2, tr("Custom function"));
    _format->setAccessibleName(tr("Output format"));
    _scriptsNote->setText(tr("1-3 credits"));
    _prompt->setPlaceholderText(tr("Describe what you want to generate..."));
    _generate->setText(tr("Generate XML"));
    for (QPushButton* stop : {_stopGenerate, _stopImprove, _stopExplain}) {
        stop->setText(tr("Stop"));
        stop->setIcon(symbolIcon(QStringLiteral("stop"), primary, 18));
    }
    for (QPushButton* paste : {_improvePaste, _explainPaste}) {
        paste->setText(tr("Paste from FileMaker"));
        paste->setIcon(symbolIcon(QStringLiteral("content_paste"), primary, 18));
    }
    for (QFrame* card : {static_cast<QFrame*>(_improveCard), static_cast<QFrame*>(_explainCard)}) {
        if (auto* icon = card->findChild<QLabel*>(QStringLiteral("cardIcon"))) {
            icon->setPixmap(symbolIcon(QStringLiteral("description"), primary, 20).pixmap(20, 20));
        }
    }
    _improveCardClose->setIcon(symbolIcon(QStringLiteral("close"), muted, 18));
    _explainCardClose->setIcon(symbolIcon(QStringLiteral("close"), muted, 18));
    _improveCardClose->setToolTip(tr("Close"));
    _explainCardClose->setToolTip(tr("Close"));
    _request->setPlaceholderText(tr("What would you like to improve?"));
    _improve->setText(tr("Improve this"));
    _explain->setText(tr("Explain \u00B7 1 credit"));
    _fix->setIcon(
        symbolIcon(QStringLiteral("build"), QColor::fromRgba(scheme.color(ColorRole::onSecondaryContainer)), 18));
    const QColor onError = QColor::fromRgba(scheme.color(ColorRole::onErrorContainer));
    for (QWidget* banner : {_generateErrorBanner, _improveErrorBanner, _explainErrorBanner}) {
        if (auto* icon = banner->findChild<QLabel*>(QStringLiteral("errorIcon"))) {
            icon->setPixmap(symbolIcon(QStringLiteral("error"), onError, 18).pixmap(18, 18));
        }
    }
    _analysedXml.clear(); // its labels are in the language too
    refresh();
}

void GenerateScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        retranslate();
        if (event->type() == QEvent::PaletteChange) {
            _shownExplanation.clear(); // the explanation's colours follow the theme
            refresh();
        }
    }
    QWidget::changeEvent(event);
}

} // namespace sw
