// stepwright-render-icon: renders the application icon's SVG to square PNGs at build time.
// Usage: stepwright-render-icon SOURCE.svg OUTPUT_FOLDER SIZE...   (writes app_icon_SIZE.png for each size, and
// app_icon.ico, Windows' icon, from the largest size up to 256)

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Draws one SVG into a transparent square image per requested size, saving each as it goes and
// keeping the best candidate for the Windows icon, which is written last. Sizes are checked one by
// one inside the loop, so a bad size ends the run with 2 after the earlier PNGs are already on
// disk. The offscreen platform has to be chosen before QGuiApplication is constructed, because Qt
// reads it there.
int main(int argc, char* argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: stepwright-render-icon SOURCE.svg OUTPUT_FOLDER SIZE...\n");
        return 2;
    }
    // Drawing into images needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QSvgRenderer renderer(args.at(1));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "stepwright-render-icon: %s is not a readable SVG\n", qPrintable(args.at(1)));
        return 1;
    }
    const QDir out(args.at(2));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "stepwright-render-icon: cannot create %s\n", qPrintable(args.at(2)));
        return 1;
    }
    QImage ico;
    int icoSize = 0;
    for (qsizetype i = 3; i < args.size(); ++i) {
        bool ok = false;
        const int size = args.at(i).toInt(&ok);
        if (!ok || size < 8 || size > 4096) {
            std::fprintf(stderr, "stepwright-render-icon: %s is not a size from 8 to 4096\n", qPrintable(args.at(i)));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        // Painting has to end before the image is saved or copied.
        painter.end();
        const QString path = out.filePath(QStringLiteral("app_icon_%1.png").arg(size));
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "stepwright-render-icon: cannot write %s\n", qPrintable(path));
            return 1;
        }
        // For the sizes 16, 512 and 256 this keeps 16, passes over 512 and ends with 256, whatever
        // the order.
        if (size <= 256 && size > icoSize) {
            ico = image;
            icoSize = size;
        }
    }
    const QString icoPath = out.filePath(QStringLiteral("app_icon.ico"));
    // When each size is above 256, no image was kept and the run ends with 1, though the PNGs are
    // written.
    if (ico.isNull() || !ico.save(icoPath, "ICO")) {
        std::fprintf(stderr, "stepwright-render-icon: cannot write %s\n", qPrintable(icoPath));
        return 1;
    }
    return 0;
}
