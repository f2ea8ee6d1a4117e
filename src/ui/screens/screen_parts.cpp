#include "ui/screens/screen_parts.h"

#include "ui/widgets/spinner.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace sw {

QString dialogStartFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QDir(desktop).exists()) {
        return desktop;
    }
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QVBoxLayout* titledDialogLayout(QDialog& dialog, const QString& title)
{
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(20, 18, 20, 16);
    auto* heading = new QLabel(title);
    heading->setProperty("look", QStringLiteral("dialogTitle"));
    layout->addWidget(heading);
    return layout;
}

QToolButton* makeIconButton(int iconSize)
{
    auto* button = new QToolButton;
    button->setProperty("look", QStringLiteral("iconButton"));
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(iconSize, iconSize));
    return button;
}

QPlainTextEdit* makeLimitedField(int lines, int limit, QLabel*& counter)
{
    auto* field = new QPlainTextEdit;
    field->setProperty("look", QStringLiteral("field"));
    field->setTabChangesFocus(true);
    field->setFixedHeight(field->fontMetrics().lineSpacing() * lines + 18);
    counter = new QLabel;
    counter->setProperty("look", QStringLiteral("counter"));
    counter->setAlignment(Qt::AlignRight);
    QLabel* shown = counter;
    QObject::connect(field, &QPlainTextEdit::textChanged, field, [field, shown, limit] {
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

BusyButton* makeRunButton(const QString& objectName)
{
    auto* run = new BusyButton;
    run->button()->setObjectName(objectName);
    run->button()->setProperty("look", QStringLiteral("primaryButton"));
    run->button()->setCursor(Qt::PointingHandCursor);
    return run;
}

QPushButton* makeStopButton(const QString& objectName)
{
    auto* stop = new QPushButton;
    stop->setObjectName(objectName);
    stop->setProperty("look", QStringLiteral("outlinedButton"));
    stop->setCursor(Qt::PointingHandCursor);
    stop->hide();
    return stop;
}

} // namespace sw
