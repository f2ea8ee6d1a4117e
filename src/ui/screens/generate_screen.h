#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace sw {

class CopyInProgress;
class ExplainTab;
class GenerateTab;
class ImproveTab;
class Notices;
class ProviderContainer;
class UsageIndicator;

/// The workspace a signed-in user sees: the title bar with the balance, history and settings; the demo's banner
/// while the local backend answers only the example prompts; the Generate, Improve and Explain tabs, each bound to
/// its own generation; the low-credit banner; the notices.
class GenerateScreen : public QWidget
{
    Q_OBJECT

public:
    explicit GenerateScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~GenerateScreen() override;

    /// Runs the current tab's action (Ctrl/Cmd+Enter).
    void runCurrentTab();

    /// Empties every input (prompt, output format, pasted scripts, the improvement request, the explanation shown):
    /// the next person at the machine starts from nothing.
    void clearInputs();

    /// A green notice at the bottom of the workspace ("Account created.").
    void showSuccess(const QString& text);

signals:
    void historyRequested();
    void settingsRequested();
    /// "Connect a model" on the demo's banner: the settings' model card.
    void modelSettingsRequested();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildTitleBar(QWidget* bar);
    void retranslate();
    void profileChanged();
    void modelChanged();

    ProviderContainer& _container;
    long long _previousRewards = 0;
    QLabel* _appIcon;
    QLabel* _appName;
    UsageIndicator* _usage;
    QToolButton* _history;
    QToolButton* _settings;
    QTabWidget* _tabs;
    CopyInProgress* _copying; ///< one for the Generate and Improve results
    GenerateTab* _generate;
    ImproveTab* _improve;
    ExplainTab* _explain;
    QWidget* _lowCredit;
    QLabel* _lowCreditIcon;
    QLabel* _lowCreditText;
    QPushButton* _buyMore;
    QWidget* _demo;
    QLabel* _demoIcon;
    QLabel* _demoText;
    QPushButton* _connectModel;
    Notices* _notices;
};

} // namespace sw
