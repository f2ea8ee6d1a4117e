#pragma once

#include <QString>

class QToolButton;

namespace sw {

/// Where file dialogs start: the Desktop when there is one, else the documents folder.
QString dialogStartFolder();

/// A round, borderless button that shows only its icon (its tooltip says what it does).
QToolButton* makeIconButton(int iconSize = 20);

} // namespace sw
