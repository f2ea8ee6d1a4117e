/*
 * Shows one coloured notice at a time in a label. Both ways of showing one repaint the label,
 * replace its text, place it and reveal it; show() then restarts the hide timer, while
 * showUntilDismissed() stops it and adds a link that hides the notice. After floatOver(), an event
 * filter on the host repeats the placement when the host changes.
 */
#include "ui/widgets/notices.h"

#include <QColor>
#include <QEvent>
#include <QLayout>

#include <algorithm>

namespace sw {

Notices::Notices(QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("notice"));
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setTextFormat(Qt::PlainText);
    hide();
    _timer.setSingleShot(true);
    _timer.setInterval(4000);
    connect(&_timer, &QTimer::timeout, this, &QLabel::hide);
    connect(this, &QLabel::linkActivated, this, &QLabel::hide);
}

std::pair<Argb, Argb> Notices::colours(Kind kind)
{
    // Fixed colours, the same in both themes, each text at least 4.5:1 on its background: green, red and a deep
    // orange with white text; the reward's cyan with a near-black teal.
    switch (kind) {
    case Kind::success:
        return {0xFF2E7D32, 0xFFFFFFFF};
    case Kind::error:
        return {0xFFC62828, 0xFFFFFFFF};
    case Kind::warning:
        return {0xFFB23C00, 0xFFFFFFFF};
    case Kind::reward:
        break;
    }
    return {0xFF06B6D4, 0xFF00262E};
}

void Notices::paint(Kind kind)
{
    _kind = kind;
    const auto [background, text] = colours(kind);
    setStyleSheet(QStringLiteral("QLabel#notice { background: %1; color: %2; border-radius: 8px; padding: 12px 16px;"
                                 " font-weight: 600; }")
                      .arg(QColor::fromRgba(background).name(), QColor::fromRgba(text).name()));
}

void Notices::floatOver(QWidget* host)
{
    setParent(host);
    host->installEventFilter(this);
    hide();
}

bool Notices::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        place();
    }
    return QLabel::eventFilter(watched, event);
}

void Notices::place()
{
    auto* host = parentWidget();
    // Inside the host's own layout the geometry belongs to that layout.
    if (host == nullptr || (host->layout() != nullptr && host->layout()->indexOf(this) >= 0)) {
        return; // laid out by its screen
    }
    // Leaves 12 pixels on each side, within 200 to 640: a host of 400 gives 376 at x = 12, one of
    // 1000 gives 640 at x = 180.
    const int width = std::min(640, std::max(200, host->width() - 24));
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry((host->width() - width) / 2, host->height() - height - 12, width, height);
    raise();
}

void Notices::show(Kind kind, const QString& text)
{
    paint(kind);
    setTextFormat(Qt::PlainText);
    setText(text);
    setAccessibleName(text);
    place();
    QLabel::show();
    _timer.start();
}

void Notices::showUntilDismissed(Kind kind, const QString& text, const QString& action)
{
    paint(kind);
    // The timer of an earlier show() would otherwise hide this notice too.
    _timer.stop();
    setTextFormat(Qt::RichText);
    // Text and action are escaped because the label now reads rich text; markup in them appears
    // literally.
    setText(QStringLiteral("%1&nbsp;&nbsp;&nbsp;<a href=\"dismiss\" style=\"color: %3; font-weight: 800;\">%2</a>")
                .arg(text.toHtmlEscaped(), action.toHtmlEscaped(), QColor::fromRgba(colours(kind).second).name()));
    // Keeps the bare text, which plainText() answers, apart from the link markup.
    setAccessibleName(text);
    place();
    QLabel::show();
}

QString Notices::plainText() const
{
    return accessibleName();
}

} // namespace sw
