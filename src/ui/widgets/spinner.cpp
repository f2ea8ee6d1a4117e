/*
 * Draws a turning arc and puts it on a button while work runs. The spinner's timer advances the
 * angle and asks for a repaint, and runs only between the show and hide events, so showing or
 * hiding the widget is all the control it needs. BusyButton relies on that and keeps its label in
 * _text while the button's own text is empty.
 */
#include "ui/widgets/spinner.h"

#include <QHBoxLayout>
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
        // 6 degrees every 16 ms make a full turn in 60 ticks, a little under a second.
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
    // The pen straddles the arc's path, so the inset keeps its outer half inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    // Qt counts sixteenths of a degree, counter-clockwise; the negated start makes the arc turn
    // clockwise, and 270 degrees leave a quarter open.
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

BusyButton::BusyButton(QWidget* parent)
    : QWidget(parent)
    , _button(new QPushButton)
    , _spinner(new Spinner(18))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_button);
    // The spinner sits on the button, in its centre, while the label is hidden.
    _spinner->setParent(_button);
    _spinner->hide();
}

void BusyButton::setText(const QString& text)
{
    _text = text;
    if (!_busy) {
        _button->setText(text);
    }
}

void BusyButton::setBusy(bool busy)
{
    // A repeated call must not reach the code below, which would measure the button without its
    // label.
    if (busy == _busy) {
        return;
    }
    _busy = busy;
    _button->setEnabled(!busy);
    if (busy) {
        _button->setMinimumWidth(_button->sizeHint().width()); // the button keeps its width without its label
        _button->setText(QString());
        _spinner->move((_button->width() - _spinner->width()) / 2, (_button->height() - _spinner->height()) / 2);
        _spinner->show();
    } else {
        _spinner->hide();
        _button->setText(_text);
        _button->setMinimumWidth(0);
    }
}

} // namespace sw
