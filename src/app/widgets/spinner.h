#pragma once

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

} // namespace sw
