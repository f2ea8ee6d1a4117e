// The reference of bench_startup: a bare Qt Widgets program (Fusion, one window) to its first painted frame.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>

class Probe : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            std::printf("first-frame\n");
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QLabel label(QStringLiteral("Stepwright"));
    label.resize(1000, 860);
    Probe probe;
    label.installEventFilter(&probe);
    label.show();
    return QApplication::exec();
}
