#pragma once

#include <QMainWindow>
#include <QTimer>

namespace sw {

/// The application's one window: at least 800 x 820 (the height clamped to the screen), opened at the size the
/// last run ended with (within the bounds of start-up), which it remembers when a resize ends. Ctrl+Q (Cmd+Q)
/// quits; Enter presses the focused button.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);

    /// Applies the minimum size and the remembered size; called before the window is shown.
    void restoreSize();

protected:
    void resizeEvent(QResizeEvent* event) override;
    /// Enter on a focused button presses it, as Space does (dialogs do so themselves).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer _resizeEnded;
};

} // namespace sw
