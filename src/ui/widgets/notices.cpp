#include "ui/widgets/notices.h"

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

void Notices::paint(Kind kind)
{
    _kind = kind;
    // Fixed colours, legible on both themes: green, red, orange and cyan with white text.
    static constexpr const char* backgrounds[] = {"#2E7D32", "#C62828", "#E65100", "#06B6D4"};
    setStyleSheet(QStringLiteral("QLabel#notice { background: %1; color: white; border-radius: 8px; padding: 12px 16px;"
                                 " font-weight: 600; }")
                      .arg(QLatin1String(backgrounds[static_cast<int>(kind)])));
}

void Notices::show(Kind kind, const QString& text)
{
    paint(kind);
    setTextFormat(Qt::PlainText);
    setText(text);
    setAccessibleName(text);
    QLabel::show();
    _timer.start();
}

void Notices::showUntilDismissed(Kind kind, const QString& text, const QString& action)
{
    paint(kind);
    _timer.stop();
    setTextFormat(Qt::RichText);
    setText(QStringLiteral("%1&nbsp;&nbsp;&nbsp;<a href=\"dismiss\" style=\"color: white; font-weight: 800;\">%2</a>")
                .arg(text.toHtmlEscaped(), action.toHtmlEscaped()));
    setAccessibleName(text);
    QLabel::show();
}

QString Notices::plainText() const
{
    return accessibleName();
}

} // namespace sw
