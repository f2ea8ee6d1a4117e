/*
 * Shows one coloured message label at a time and hides it again through a single-shot timer.
 */
#include "notices.h"

namespace sw {

Notices::Notices(QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("notice"));
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    hide();
    _timer.setSingleShot(true);
    _timer.setInterval(4000);
    connect(&_timer, &QTimer::timeout, this, &QLabel::hide);
}

void Notices::show(Kind kind, const QString& text)
{
    _kind = kind;
    // Fixed colours, legible on both themes: green, red and orange with white text.
    static constexpr const char* backgrounds[] = {"#2E7D32", "#C62828", "#E65100"};
    // The kind's number indexes the colours, so the array must keep the order of Kind.
    setStyleSheet(QStringLiteral("QLabel#notice { background: %1; color: white; border-radius: 8px; padding: 12px 16px;"
                                 " font-weight: 600; }")
                      .arg(QLatin1String(backgrounds[static_cast<int>(kind)])));
    setText(text);
    setAccessibleName(text);
    QLabel::show();
    // Starting a running timer restarts it: a notice shown 3 seconds after another gets its own
    // full 4 seconds.
    _timer.start();
}

} // namespace sw
