#pragma once

#include "app/services/generator_service.h"
#include "core/xml/fm_xml_inspector.h"
#include "ui/widgets/notices.h"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class QToolButton;

namespace sw {

class BusyButton;
class ExamplePrompts;
struct FeedbackSubmission;
class FeedbackWidget;
class GenerationNotifier;
class ProjectRow;
class ProviderContainer;
class UsageIndicator;
class WelcomeBanner;
class XmlOutput;

/// The message of a tab's error banner: a fixed text by the kind of failure, the state's own message for a server
/// error that has one and for a failure without a kind.
QString localizedGenerationError(const std::optional<std::string>& error,
                                 const std::optional<GenerationErrorType>& type);

/// The paste hint under a result, by output format, with the platform's paste keys.
QString pasteHint(OutputFormat format);

/// The workspace a signed-in user sees: the title bar with the balance, history and settings; the Generate, Improve
/// and Explain tabs; the low-credit banner; the notices. Each tab shows its own generation state.
class GenerateScreen : public QWidget
{
    Q_OBJECT

public:
    explicit GenerateScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~GenerateScreen() override;

    /// Where "Save as file" writes; a save dialog by default, replaced in tests. None when cancelled.
    void setSaveFileChooser(std::function<std::optional<QString>(QWidget*, const QString& suggested)> chooser)
    {
        _chooseSaveFile = std::move(chooser);
    }

    QTabWidget* tabs() const { return _tabs; }

    ProjectRow* projectRow() const { return _projectRow; }

    UsageIndicator* usageIndicator() const { return _usage; }

    QToolButton* historyButton() const { return _history; }

    QToolButton* settingsButton() const { return _settings; }

    QWidget* lowCreditBanner() const { return _lowCredit; }

    QLabel* lowCreditText() const { return _lowCreditText; }

    Notices* notices() const { return _notices; }

    // The Generate tab.
    QComboBox* formatChoice() const { return _format; }

    QLabel* scriptsNote() const { return _scriptsNote; }

    QPlainTextEdit* promptField() const { return _prompt; }

    /// Empties every input (prompt, output format, pasted scripts, the improvement request, the explanation shown):
    /// the next person at the machine starts from nothing.
    void clearInputs();

    QLabel* promptCounter() const { return _promptCounter; }

    QPushButton* generateButton() const;

    QPushButton* stopGenerateButton() const { return _stopGenerate; }

    ExamplePrompts* examples() const { return _examples; }

    WelcomeBanner* welcome() const { return _welcome; }

    QLabel* generateError() const { return _generateError; }

    XmlOutput* generateOutput() const { return _generateOutput; }

    QLabel* generateHint() const { return _generateHint; }

    FeedbackWidget* generateFeedback() const { return _generateFeedback; }

    // The Improve tab.
    QPushButton* improvePasteButton() const { return _improvePaste; }

    QLabel* improveCardText() const { return _improveCardText; }

    QToolButton* improveCardClose() const { return _improveCardClose; }

    QPlainTextEdit* requestField() const { return _request; }

    QPushButton* improveButton() const;

    QPushButton* stopImproveButton() const { return _stopImprove; }

    QLabel* improveError() const { return _improveError; }

    XmlOutput* improveOutput() const { return _improveOutput; }

    FeedbackWidget* improveFeedback() const { return _improveFeedback; }

    // The Explain tab.
    QPushButton* explainPasteButton() const { return _explainPaste; }

    QLabel* explainCardText() const { return _explainCardText; }

    QWidget* analysisCard() const { return _analysis; }

    QList<QLabel*> analysisLabels() const;
    QPushButton* explainButton() const;

    QPushButton* stopExplainButton() const { return _stopExplain; }

    QLabel* explainError() const { return _explainError; }

    QTextBrowser* explanationView() const { return _explanation; }

    QPushButton* fixButton() const { return _fix; }

    /// Runs the current tab's action (Ctrl/Cmd+Enter).
    void runCurrentTab();

signals:
    void historyRequested();
    void settingsRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct PastedScript
    {
        QString xml;
        ScriptInfo info;
    };

    void buildTitleBar(QWidget* bar);
    QWidget* buildGenerateTab();
    QWidget* buildImproveTab();
    QWidget* buildExplainTab();
    void retranslate();
    void refresh();
    void profileChanged();
    void showExplanation(const QString& markdown);

    void handleGenerate();
    void handleImprove();
    void handleExplain();
    void handleFixIssues();
    void handleCopy(GenerationMode mode);
    void handleCopyText(GenerationMode mode);
    void handleSave(GenerationMode mode);
    void handlePaste(GenerationMode mode);
    void submitFeedback(GenerationMode mode, const FeedbackSubmission& submission);
    QStringList findingsFor(GenerationMode mode);
    void rebuildAnalysis();

    ProviderContainer& _container;
    std::function<std::optional<QString>(QWidget*, const QString&)> _chooseSaveFile;
    bool _isCopying = false;
    OutputFormat _outputFormat = OutputFormat::steps;
    std::optional<PastedScript> _improveScript;
    std::optional<PastedScript> _explainScript;
    long long _previousRewards = 0;
    QString _shownExplanation;
    QString _analysedXml;

    struct Findings
    {
        std::string xml;
        std::optional<std::string> projectId;
        QStringList lines;
        bool valid = false;
    };

    std::array<Findings, 2> _findings; ///< of the Generate and Improve results, kept until either changes

    QLabel* _appIcon;
    QLabel* _appName;
    UsageIndicator* _usage;
    QToolButton* _history;
    QToolButton* _settings;
    QTabWidget* _tabs;
    QWidget* _lowCredit;
    QLabel* _lowCreditIcon;
    QLabel* _lowCreditText;
    QPushButton* _buyMore;
    Notices* _notices;

    ProjectRow* _projectRow;
    QComboBox* _format;
    QLabel* _scriptsNote;
    QPlainTextEdit* _prompt;
    QLabel* _promptCounter;
    BusyButton* _generate;
    QPushButton* _stopGenerate;
    ExamplePrompts* _examples;
    QWidget* _generateErrorBanner;
    QLabel* _generateError;
    XmlOutput* _generateOutput;
    QLabel* _generateHint;
    WelcomeBanner* _welcome;
    QWidget* _welcomeArea;
    FeedbackWidget* _generateFeedback;

    QPushButton* _improvePaste;
    QWidget* _improveCard;
    QLabel* _improveCardText;
    QToolButton* _improveCardClose;
    QWidget* _requestArea;
    QPlainTextEdit* _request;
    QLabel* _requestCounter;
    BusyButton* _improve;
    QPushButton* _stopImprove;
    QWidget* _improveErrorBanner;
    QLabel* _improveError;
    XmlOutput* _improveOutput;
    QLabel* _improveHint;
    FeedbackWidget* _improveFeedback;

    QPushButton* _explainPaste;
    QWidget* _explainCard;
    QLabel* _explainCardText;
    QToolButton* _explainCardClose;
    QWidget* _analysis;
    QWidget* _explainRow;
    BusyButton* _explain;
    QPushButton* _stopExplain;
    QWidget* _explainErrorBanner;
    QLabel* _explainError;
    QTextBrowser* _explanation;
    QPushButton* _fix;
};

} // namespace sw
