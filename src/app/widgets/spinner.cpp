/*
 * Draws a turning three-quarter arc, with a timer that runs just between the show and hide events.
 */
#include "spinner.h"

#include <QPainter>
#include <QPen>

namespace sw {

Spinner::Spinner(int diameter, QWidget* parent)
    : QWidget(parent)
    , _diameter(diameter)
{
    setFixedSize(diameter, diameter);
    setAccessibleName(tr("Loading"));
    _timer.setInterval(16);
    connect(&_timer, &QTimer::timeout, this, [this] {
        // 6 degrees every 16 ms make 60 ticks, or about one second, a turn.
        _angle = (_angle + 6) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = std::max(2.0, _diameter / 10.0);
    QPen pen(palette().color(QPalette::Highlight), stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF bounds = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    // Qt counts arcs in sixteenths of a degree, anticlockwise; the negated start makes the arc
    // turn clockwise.
    painter.drawArc(bounds, -_angle * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent* event)
{
    _timer.start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event)
{
    _timer.stop();
    QWidget::hideEvent(event);
}

} // namespace sw
