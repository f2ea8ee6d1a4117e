#pragma once

#include "ui/widgets/notices.h"
#include "ui/widgets/pasted_script_card.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace sw {

class BusyButton;
class CopyInProgress;
class ProviderContainer;
class ResultPanel;

/// The Improve tab: a script pasted from FileMaker, what to improve in it, and the improved steps.
class ImproveTab : public QWidget
{
    Q_OBJECT

public:
    ImproveTab(ProviderContainer& container, CopyInProgress& copying, QWidget* parent = nullptr);

    /// Improves the pasted script as asked, when both are there and no run is under way.
    void run();

    /// Copies the result for FileMaker (Ctrl+Shift+C).
    void copyResult();

    /// Takes a script with a request already written (the Explain tab's "Fix these issues").
    void takeScript(const PastedScript& script, const QString& request);

    /// Puts the script and the request away.
    void clear();

signals:
    void notice(sw::Notices::Kind kind, const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void retranslate();

    ProviderContainer& _container;
    PastedScriptCard* _card;
    QWidget* _requestArea;
    QPlainTextEdit* _request;
    QLabel* _requestCounter;
    BusyButton* _improve;
    QPushButton* _stop;
    ResultPanel* _result;
};

} // namespace sw
