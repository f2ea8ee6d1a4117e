#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace sw {

/// A Material 3 dialog: a title, the question or message, and text buttons on the right, the dismissing one first
/// and the action last; a destructive action is bold in the error colour, and the safe choice is the default (Enter
/// on it, Esc closes). No icon. Asked through dialogs::confirm and dialogs::inform, so tests answer in advance.
class QuestionDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Action
    {
        normal,
        destructive,
    };

    /// `action` empty: a message with the one button `dismiss` (its acknowledgement).
    QuestionDialog(QWidget* parent,
                   const QString& title,
                   const QString& text,
                   const QString& dismiss,
                   const QString& action = {},
                   Action kind = Action::normal);

    /// The question, as a prepared answer decides on it.
    QString text() const;

    /// A smaller line under the text (a system's own detail).
    void setDetail(const QString& detail);

    QPushButton* dismissButton() const { return _dismiss; }

    QPushButton* actionButton() const { return _action; }

private:
    QLabel* _text;
    QLabel* _detail;
    QPushButton* _dismiss;
    QPushButton* _action = nullptr;
};

} // namespace sw
