#pragma once

#include <QString>

class QDialog;
class QFont;
class QTextDocument;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace sw {

class BusyButton;

/// Where file dialogs start: the folder of the last file chosen when it is still there, else the Desktop, else the
/// documents folder, else the home folder (whichever exists).
QString dialogStartFolder();

/// Remembers the folder of a file chosen in a file dialog, for the next one.
void rememberDialogFolder(const QString& chosenFile);

/// A dialog's column: its title as window title and as the heading at the top, with the dialogs' margins.
QVBoxLayout* titledDialogLayout(QDialog& dialog, const QString& title);

/// A round, borderless button that shows only its icon (its tooltip says what it does).
QToolButton* makeIconButton(int iconSize = 20);

/// A multi-line field showing `lines` lines whose typing and pasting stop at `limit` characters; `counter` (made
/// here, placed by the caller) shows the count against the limit.
QPlainTextEdit* makeLimitedField(int lines, int limit, QLabel*& counter);

/// An explanation's Markdown in `target`, in the theme's colours: headings of level 3 in the primary colour, body
/// text at 14 pixels with room between lines, code on a tinted background.
void renderExplanation(QTextDocument& target, const QString& markdown, const QFont& base);

/// A tab's run button (filled, with a spinner while busy) and its stop button (outlined, hidden until a run).
BusyButton* makeRunButton(const QString& objectName);
QPushButton* makeStopButton(const QString& objectName);

} // namespace sw
