#pragma once

#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace sw {

/// Material's indeterminate circular progress indicator: an arc in the primary colour that turns while shown.
class Spinner : public QWidget
{
    Q_OBJECT

public:
    explicit Spinner(int diameter = 40, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {_diameter, _diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int _diameter;
    int _angle = 0;
    QTimer _timer;
};

/// A push button that, while its operation runs, is disabled and shows a small spinner in place of its label.
class BusyButton : public QWidget
{
    Q_OBJECT

public:
    explicit BusyButton(QWidget* parent = nullptr);

    QPushButton* button() const { return _button; }

    /// The label shown while idle (kept, not shown, while busy).
    void setText(const QString& text);

    void setBusy(bool busy);

    bool isBusy() const { return _busy; }

private:
    QPushButton* _button;
    Spinner* _spinner;
    QString _text;
    bool _busy = false;
};

} // namespace sw
