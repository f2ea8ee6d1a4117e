#include "ui/screens/main_window.h"

#include "ui/screens/window_size.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QResizeEvent>
#include <QScreen>
#include <QSettings>
#include <QShortcut>

namespace sw {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Stepwright"));
    // Ctrl+Q (Cmd+Q on macOS) quits from anywhere in the window.
    auto* quit = new QShortcut(QKeySequence::Quit, this);
    quit->setContext(Qt::ApplicationShortcut);
    connect(quit, &QShortcut::activated, this, &QWidget::close);
    // A resize has ended when no resize event came for a moment.
    _resizeEnded.setSingleShot(true);
    _resizeEnded.setInterval(300);
    connect(&_resizeEnded, &QTimer::timeout, this, [this] {
        QSettings settings;
        rememberWindowSize(settings, QSizeF(size()));
    });
}

void MainWindow::restoreSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    setMinimumSize(minimumWindowSize(screen != nullptr ? screen->availableGeometry() : QRect()));
    const QSettings settings;
    if (const std::optional<QSizeF> remembered = rememberedWindowSize(settings)) {
        resize(remembered->toSize());
    }
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (isVisible()) {
        _resizeEnded.start();
    }
}

} // namespace sw
