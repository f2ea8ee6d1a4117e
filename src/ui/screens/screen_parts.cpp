/*
 * Builds parts for the screens: the starting folder of file dialogs, dialog layouts, buttons, a
 * text field with a limit, and rendered Markdown. The two folder functions work as a pair through
 * the stored setting "lastFolder". The makers return widgets without a parent, so the caller must
 * place them in a layout or give them one to have them deleted. renderExplanation() writes the
 * active scheme's colours into the document, which therefore has to be rendered again after a
 * theme change.
 */
#include "ui/screens/screen_parts.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/assets.h"
#include "ui/widgets/spinner.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace sw {

QString dialogStartFolder()
{
    const QString last = QSettings().value(QStringLiteral("lastFolder")).toString();
    for (const QString& folder : {last,
                                  QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
                                  QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)}) {
        // An empty path needs its own test, since QDir takes it for the current directory, which
        // would pass as existing.
        if (!folder.isEmpty() && QDir(folder).exists()) {
            return folder;
        }
    }
    return QDir::homePath();
}

void rememberDialogFolder(const QString& chosenFile)
{
    // The path without the file name: /a/b/plan.xml stores /a/b. The file itself need not exist
    // yet; if the folder does not, the earlier setting stays.
    const QString folder = QFileInfo(chosenFile).absolutePath();
    if (QDir(folder).exists()) {
        QSettings().setValue(QStringLiteral("lastFolder"), folder);
    }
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
    // Copied because `counter` is a reference to the caller's variable, which may be gone when the
    // lambda runs. The label itself must live as long as the field can change.
    QLabel* shown = counter;
    QObject::connect(field, &QPlainTextEdit::textChanged, field, [field, shown, limit] {
        const QString text = field->toPlainText();
        if (text.size() > limit) {
            // Typing or pasting stops at the limit.
            QTextCursor cursor = field->textCursor();
            // setPlainText() moves the cursor to the start, so its place is saved first and kept
            // inside the shortened text: with a limit of 500, a cursor at 510 becomes 500.
            const int position = std::min(cursor.position(), limit);
            // Fires textChanged again. The nested call finds the text within the limit and updates
            // the counter, so the outer one only restores the cursor and returns.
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

// Lets Qt parse the Markdown, then walks the blocks and lays formats over the result. For body
// text only the size is merged, so bold and italic from the Markdown stay.
void renderExplanation(QTextDocument& target, const QString& markdown, const QFont& base)
{
    constexpr QChar kBulletGap(0x2002); // an en space
    QTextDocument* document = &target;
    document->setMarkdown(markdown);
    const ColorScheme& scheme = activeScheme();
    QTextCharFormat heading;
    QFont headingFont = base;
    headingFont.setPixelSize(16);
    headingFont.setBold(true);
    heading.setFont(headingFont);
    heading.setForeground(QColor::fromRgba(scheme.color(ColorRole::primary)));
    QTextCharFormat code;
    code.setFont(monospaceFont(13));
    code.setBackground(QColor::fromRgba(scheme.color(ColorRole::surfaceContainerHighest)));
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextCursor line(block);
        line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextBlockFormat format = block.blockFormat();
        // Level 3 headings end here and skip the code pass below; headings of other levels keep
        // Qt's own format but still get their code pieces styled.
        if (format.headingLevel() == 3) {
            line.mergeCharFormat(heading);
            continue;
        }
        if (format.headingLevel() == 0) {
            QTextCharFormat body;
            body.setProperty(QTextFormat::FontPixelSize, 14);
            line.mergeCharFormat(body);
            // A list item's bullet is sized and placed by the block's own character format: the body's size keeps
            // it level with the text and a space's width from it.
            QTextCursor(block).mergeBlockCharFormat(body);
            if (block.textList() != nullptr) {
                // Qt draws a bullet hard against its text: a space before the text, with the first line moved
                // left by its width, moves the bullet away and leaves the text (and its wrapped lines) in place.
                QFont bodyFont = base;
                bodyFont.setPixelSize(14);
                QTextCursor(block).insertText(QString(kBulletGap));
                // Negative by the width of the gap just inserted, measured at the body's 14
                // pixels: a gap of 7 gives an indent of -7, so the text starts where it did
                // before.
                format.setTextIndent(-QFontMetricsF(bodyFont).horizontalAdvance(kBulletGap));
                format.setBottomMargin(4);
            } else {
                format.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
            }
            QTextCursor(block).setBlockFormat(format);
        }
        const bool codeBlock =
            format.hasProperty(QTextFormat::BlockCodeFence) || format.hasProperty(QTextFormat::BlockCodeLanguage);
        // Runs after the insertion, on the fragments as they are now. In a code block each
        // fragment counts as code, elsewhere only those with a fixed-pitch format.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (codeBlock || fragment.charFormat().fontFixedPitch()) {
                QTextCursor piece(document);
                piece.setPosition(fragment.position());
                piece.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                piece.mergeCharFormat(code);
            }
        }
    }
    cursor.endEditBlock();
}

} // namespace sw
