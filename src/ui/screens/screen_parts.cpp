#include "ui/screens/screen_parts.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QStandardPaths>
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
    heading->setObjectName(QStringLiteral("dialogTitle"));
    layout->addWidget(heading);
    return layout;
}

QToolButton* makeIconButton(int iconSize)
{
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("iconButton"));
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(iconSize, iconSize));
    return button;
}

} // namespace sw
