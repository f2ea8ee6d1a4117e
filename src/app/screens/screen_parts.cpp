/*
 * Two small helpers for screens: one picks an existing Desktop folder or falls back to the
 * documents folder, the other builds an icon-only tool button.
 */
#include "screen_parts.h"

#include <QDir>
#include <QStandardPaths>
#include <QToolButton>

namespace sw {

QString dialogStartFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QDir(desktop).exists()) {
        return desktop;
    }
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QToolButton* makeIconButton(int iconSize)
{
    // The button has no parent yet: the caller must put it into a layout or otherwise own it.
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("iconButton"));
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(iconSize, iconSize));
    return button;
}

} // namespace sw
