#include "ui/theme/assets.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace sw {

bool useBundledTypeface()
{
    bool loaded = true;
    for (const int weight : {400, 500, 700, 800}) {
        const QString file = QStringLiteral(":/fonts/plus-jakarta-sans-%1.woff2").arg(weight);
        loaded = QFontDatabase::addApplicationFont(file) >= 0 && loaded;
    }
    for (const int weight : {400, 700}) {
        const QString file = QStringLiteral(":/fonts/jetbrains-mono-%1.woff2").arg(weight);
        loaded = QFontDatabase::addApplicationFont(file) >= 0 && loaded;
    }
    QFont font(QStringLiteral("Plus Jakarta Sans"));
    font.setPointSizeF(10.0);
    QApplication::setFont(font);
    return loaded;
}

QIcon symbolIcon(const QString& name, const QColor& color, int size)
{
    // The symbols paint black; the colour is laid over what they cover.
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
    QIcon icon;
    for (const qreal scale : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), color);
        painter.end();
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

QFont monospaceFont(int pixelSize)
{
    QFont font(QStringLiteral("JetBrains Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    return font;
}

QIcon applicationIcon()
{
    QIcon icon;
    // A window's icon is never drawn larger than this; Qt reads each file to learn its size, and the larger ones
    // cost tens of milliseconds at start-up (the packages carry their own icons at every size).
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/assets/branding/app_icon_%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

} // namespace sw
