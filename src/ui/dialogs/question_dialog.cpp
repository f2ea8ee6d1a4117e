/*
 * Builds a modal question or message window and leaves the answer to QDialog's own result: the
 * action button accepts and the dismissing one rejects, while the one button of a message accepts.
 * The constructor does nearly all the work, laying out title, text, a detail line that starts
 * hidden, and a row of one or two buttons, depending on whether an action label was given.
 */
#include "ui/dialogs/question_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sw {

QuestionDialog::QuestionDialog(QWidget* parent,
                               const QString& title,
                               const QString& text,
                               const QString& dismiss,
                               const QString& action,
                               Action kind)
    : QDialog(parent)
    , _text(new QLabel(text))
    , _detail(new QLabel)
    , _dismiss(new QPushButton(dismiss))
{
    setObjectName(QStringLiteral("questionDialog"));
    setWindowTitle(title);
    setModal(true);
    // The labels wrap inside 360 to 520 pixels, so a longer text makes the dialog taller, not
    // wider.
    setMinimumWidth(360);
    setMaximumWidth(520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 16);
    layout->setSpacing(12);
    auto* heading = new QLabel(title);
    heading->setProperty("look", QStringLiteral("dialogTitle"));
    heading->setWordWrap(true);
    layout->addWidget(heading);
    _text->setObjectName(QStringLiteral("questionText"));
    _text->setWordWrap(true);
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(_text);
    _detail->setObjectName(QStringLiteral("questionDetail"));
    _detail->setProperty("look", QStringLiteral("mutedText"));
    _detail->setWordWrap(true);
    _detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hidden explicitly, so that showing the dialog does not bring up an empty line; setDetail
    // shows it again.
    _detail->hide();
    layout->addWidget(_detail);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    _dismiss->setObjectName(QStringLiteral("dismissButton"));
    _dismiss->setProperty("look", QStringLiteral("linkButton"));
    _dismiss->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(_dismiss);
    connect(_dismiss, &QPushButton::clicked, this, &QDialog::reject);
    // The dismissing button stays preferred for a message and for a destructive question; only a
    // normal action takes its place.
    QPushButton* preferred = _dismiss;
    if (!action.isEmpty()) {
        _action = new QPushButton(action);
        _action->setObjectName(QStringLiteral("actionButton"));
        _action->setProperty(
            "look", kind == Action::destructive ? QStringLiteral("destructiveText") : QStringLiteral("linkButton"));
        _action->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(_action);
        connect(_action, &QPushButton::clicked, this, &QDialog::accept);
        // A destruction is never one Enter away: the safe choice is the default.
        if (kind == Action::normal) {
            preferred = _action;
        }
    } else {
        // Connected after reject above, and slots run in connection order, so a click on a
        // message's one button ends with the result Accepted, while Esc leaves Rejected.
        connect(_dismiss, &QPushButton::clicked, this, &QDialog::accept);
    }
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(true);
    }
    preferred->setDefault(true);
    preferred->setFocus(Qt::OtherFocusReason);
    layout->addSpacing(4);
    layout->addLayout(buttons);
}

QString QuestionDialog::text() const
{
    return _text->text();
}

void QuestionDialog::setDetail(const QString& detail)
{
    _detail->setText(detail);
    _detail->setVisible(!detail.isEmpty());
}

} // namespace sw
