/*
 * Keeps the window's size between runs and turns Enter into a button press. Each resize of the
 * visible window restarts a timer, whose timeout writes the size to QSettings; restoreSize() reads
 * it back in a later run. Key presses arrive through a filter on the application object.
 */
#include "ui/screens/main_window.h"

#include "ui/screens/window_size.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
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
    // Installed on the application, the filter sees events for every widget, dialogs included, so
    // eventFilter() has to narrow them down itself.
    QApplication::instance()->installEventFilter(this);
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

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QAbstractButton*>(watched);
        // The window() test leaves buttons in dialogs to the dialogs' own handling; returning true
        // stops the key from reaching the button as well.
        if (button != nullptr && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && key->modifiers() == Qt::NoModifier && button->window() == this && button->isEnabled()) {
            button->animateClick();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Resizes made before the window is shown, such as restoreSize()'s, are not taken for the
    // user's.
    if (isVisible()) {
        _resizeEnded.start();
    }
}

} // namespace sw
