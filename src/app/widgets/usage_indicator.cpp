/*
 * Shows a credit count as an icon and a label in one colour, both rebuilt by refresh() whenever
 * the count or the language changes.
 */
#include "usage_indicator.h"

#include "assets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace sw {

UsageIndicator::UsageIndicator(QWidget* parent)
    : QFrame(parent)
    , _icon(new QLabel)
    , _label(new QLabel)
{
    setObjectName(QStringLiteral("usageBadge"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 12, 4);
    layout->setSpacing(4);
    // Adding the widgets to the layout makes this frame their parent, which then owns them.
    layout->addWidget(_icon);
    layout->addWidget(_label);
    refresh();
}

void UsageIndicator::setCredits(long long credits)
{
    _credits = credits;
    refresh();
}

QColor UsageIndicator::colourFor(long long credits)
{
    // Zero and below are red, 1 to 5 orange, 6 and more green.
    if (credits < 1) {
        return QColor(0xC6, 0x28, 0x28);
    }
    return credits <= 5 ? QColor(0xE6, 0x51, 0x00) : QColor(0x2E, 0x7D, 0x32);
}

void UsageIndicator::refresh()
{
    const QColor colour = colourFor(_credits);
    _icon->setPixmap(symbolIcon(QStringLiteral("bolt"), colour, 18).pixmap(18, 18));
    _label->setText(tr("%1 credits").arg(_credits));
    _label->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(colour.name()));
    setAccessibleName(_label->text());
}

void UsageIndicator::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The label's text was translated when it was set, so a new language needs it built again.
        refresh();
    }
    QFrame::changeEvent(event);
}

} // namespace sw
