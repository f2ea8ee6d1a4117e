#pragma once

#include "app/models/generation_types.h"
#include "ui/widgets/notices.h"

#include <QStringList>
#include <QWidget>

#include <optional>
#include <string>

class QLabel;

namespace sw {

class ErrorBanner;
struct FeedbackSubmission;
class FeedbackWidget;
class GenerationNotifier;
class ProviderContainer;
class XmlOutput;

/// Whether a copy to the pasteboard is under way. The Generate and Improve results share one: while either copies,
/// both copy buttons wait.
class CopyInProgress : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool value() const { return _value; }

    void set(bool value)
    {
        _value = value;
        emit changed();
    }

signals:
    void changed();

private:
    bool _value = false;
};

/// The paste hint under a result, by output format, with the platform's paste keys.
QString pasteHint(OutputFormat format);

/// What a tab shows of its generation: the error banner, the XML with its checks (the validator's and, with a
/// project chosen, the references the project does not have), how to paste it, and the feedback panel. It copies,
/// saves and sends feedback for the result through the tab's holder. Its widgets are named after the mode
/// ("generateOutput", "improveError", ...).
class ResultPanel : public QWidget
{
    Q_OBJECT

public:
    ResultPanel(ProviderContainer& container, GenerationMode mode, CopyInProgress& copying, QWidget* parent = nullptr);

    /// Which paste hint shows under the XML.
    void setOutputFormat(OutputFormat format);

    /// Whether the (empty) XML frame shows under an error as well as under a result.
    void setOutputShownOnError(bool shown);

    /// The least height of the XML view (the workspace gives it half the window).
    void setOutputMinimumHeight(int height);

    /// Whether there is a result or an error to show.
    bool hasResult() const;

    /// Copies the result for FileMaker when there is one and no copy is under way (Ctrl+Shift+C).
    void copyResult();

signals:
    void notice(sw::Notices::Kind kind, const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    QStringList findings();
    void handleCopy();
    void handleCopyText();
    void handleSave();
    void submitFeedback(const FeedbackSubmission& submission);

    ProviderContainer& _container;
    GenerationNotifier& _generation;
    OutputFormat _format = OutputFormat::steps;
    bool _outputOnError = false;
    CopyInProgress& _copying;

    /// The project's findings for the result, kept until the result or the project changes: checking against a
    /// schema takes a moment.
    struct Findings
    {
        std::string xml;
        std::optional<std::string> projectId;
        QStringList lines;
        bool valid = false;
    };

    Findings _findings;

    ErrorBanner* _error;
    XmlOutput* _output;
    QLabel* _hint;
    FeedbackWidget* _feedback;
};

} // namespace sw
