// Another application on the clipboard, for what xclip cannot do: offer several types at once.
// Usage: clipboard_peer TYPE FILE [TYPE FILE ...]; prints "ready" once it owns the clipboard and serves it until
// another program takes the clipboard or it is killed.

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    auto* data = new QMimeData;
    for (int i = 1; i + 1 < argc; i += 2) {
        QFile file(QString::fromLocal8Bit(argv[i + 1]));
        if (!file.open(QIODevice::ReadOnly)) {
            return 2;
        }
        data->setData(QString::fromLocal8Bit(argv[i]), file.readAll());
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data);
    QObject::connect(clipboard, &QClipboard::dataChanged, &app, [clipboard, &app] {
        if (!clipboard->ownsClipboard()) {
            app.quit();
        }
    });
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
