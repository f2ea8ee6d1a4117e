#pragma once

#include <QString>

class QDialog;
class QToolButton;
class QVBoxLayout;

namespace sw {

/// Where file dialogs start: the Desktop when there is one, else the documents folder.
QString dialogStartFolder();

/// A dialog's column: its title as window title and as the heading at the top, with the dialogs' margins.
QVBoxLayout* titledDialogLayout(QDialog& dialog, const QString& title);

/// A round, borderless button that shows only its icon (its tooltip says what it does).
QToolButton* makeIconButton(int iconSize = 20);

} // namespace sw
