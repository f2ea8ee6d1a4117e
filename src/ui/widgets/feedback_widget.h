#pragma once

#include "app/models/generation.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace sw {

class ClipboardService;

/// What the panel hands to the screen when the user sends a verdict.
struct FeedbackSubmission
{
    Feedback feedback = Feedback::good;
    std::optional<FeedbackCategory> category;
    std::optional<QString> correctedXml;
    std::optional<QString> notes;
};

/// The panel under a fresh result: "Is the result correct?", a good verdict in one press, and for a bad one a
/// category, notes and optionally the corrected script copied back from FileMaker. Once the tab's state says the
/// feedback was stored it only thanks the user.
class FeedbackWidget : public QWidget
{
    Q_OBJECT

public:
    FeedbackWidget(ClipboardService& clipboard, QWidget* parent = nullptr);

    /// The tab's state: whether feedback was stored, and its XML (a different XML resets the panel).
    void setState(bool submitted, const QString& xml);

    /// Opens pages with the system's handler; tests replace it.
    void setUrlOpener(std::function<void(const QUrl&)> opener) { _openUrl = std::move(opener); }

    /// The interface's language code ("en" or "es"), for the rewards page.
    void setLanguage(std::function<QString()> languageCode) { _language = std::move(languageCode); }

    const std::vector<QPushButton*>& categoryChips() const { return _chips; }

    bool isProblemFormShown() const { return _showProblemForm; }

    bool isEditorShown() const { return _showXmlEditor; }

    bool isThanking() const { return _submitted; }

signals:
    void submitted(const sw::FeedbackSubmission& submission);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void retranslate();
    void submitBad();
    void pasteFromFileMaker();

    ClipboardService& _clipboard;
    std::function<void(const QUrl&)> _openUrl;
    std::function<QString()> _language;
    bool _submitted = false;
    QString _xml;
    bool _showProblemForm = false;
    bool _showXmlEditor = false;
    std::optional<FeedbackCategory> _selected;
    bool _isPasting = false;

    QWidget* _thanks;
    QLabel* _thanksText;
    QWidget* _form;
    QLabel* _question;
    QPushButton* _good;
    QPushButton* _bad;
    QPushButton* _rewards;
    QWidget* _problemForm;
    QLabel* _problemHeading;
    std::vector<QPushButton*> _chips;
    QPlainTextEdit* _notes;
    QPushButton* _submit;
    QPushButton* _toggle;
    QWidget* _editor;
    QLabel* _editorHeading;
    QPushButton* _paste;
    QPlainTextEdit* _corrected;
    QVariantAnimation _resize; ///< the panel's height while it opens or closes
};

} // namespace sw
