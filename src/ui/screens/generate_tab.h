#pragma once

#include "app/models/generation_types.h"
#include "ui/widgets/notices.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace sw {

class BusyButton;
class CopyInProgress;
class ExamplePrompts;
class ProjectRow;
class ProviderContainer;
class ResultPanel;
class WelcomeBanner;

/// The Generate tab: the project, the output format, the prompt with its examples, and the result; before the
/// first result a welcome with the balance.
class GenerateTab : public QWidget
{
    Q_OBJECT

public:
    GenerateTab(ProviderContainer& container, CopyInProgress& copying, QWidget* parent = nullptr);

    /// Generates from the prompt, when there is one and no run is under way.
    void run();

    /// Copies the result for FileMaker (Ctrl+Shift+C).
    void copyResult();

    /// Empties the prompt and returns the format to script steps.
    void clear();

signals:
    void notice(sw::Notices::Kind kind, const QString& text);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    /// Four lines while the prompt is written; two once a result is shown and the keyboard is elsewhere, so that
    /// the result has the room.
    void fitPrompt();
    void retranslate();

    ProviderContainer& _container;
    OutputFormat _outputFormat = OutputFormat::steps;
    ProjectRow* _projectRow;
    QComboBox* _format;
    QLabel* _scriptsNote;
    QPlainTextEdit* _prompt;
    QLabel* _promptCounter;
    BusyButton* _generate;
    QPushButton* _stop;
    ExamplePrompts* _examples;
    ResultPanel* _result;
    QWidget* _welcomeArea;
    WelcomeBanner* _welcome;
};

} // namespace sw
