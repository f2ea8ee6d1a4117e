#pragma once

#include "ui/widgets/notices.h"
#include "ui/widgets/pasted_script_card.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTextBrowser;

namespace sw {

class BusyButton;
class ErrorBanner;
class ProviderContainer;

/// The Explain tab: a script pasted from FileMaker, what it uses (tables, layouts, subscripts, variables), and the
/// explanation streamed in as it is written; when it names problems, a button to have them fixed.
class ExplainTab : public QWidget
{
    Q_OBJECT

public:
    explicit ExplainTab(ProviderContainer& container, QWidget* parent = nullptr);

    /// Explains the pasted script, when there is one and no run is under way.
    void run();

    /// Puts the script and its explanation away.
    void clear();

signals:
    void notice(sw::Notices::Kind kind, const QString& text);
    /// "Fix these issues": the script with a request written from the explanation's problems.
    void fixRequested(const sw::PastedScript& script, const QString& request);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void retranslate();
    void rebuildAnalysis();
    void showExplanation(const QString& markdown);
    void requestFix();

    ProviderContainer& _container;
    QString _shownExplanation;
    QString _analysedXml;
    PastedScriptCard* _card;
    QWidget* _analysis;
    QWidget* _runRow;
    BusyButton* _explain;
    QPushButton* _stop;
    ErrorBanner* _error;
    QTextBrowser* _explanation;
    QPushButton* _fix;
    QLabel* _stoppedNote;
};

} // namespace sw
