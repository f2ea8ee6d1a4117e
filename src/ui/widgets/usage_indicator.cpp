/*
 * Shows a credit balance whose colour follows both the amount and the theme. New amounts and
 * changes of language or palette all lead to refresh(), which sets icon, text and colour together.
 */
#include "ui/widgets/usage_indicator.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/assets.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace sw {

UsageIndicator::UsageIndicator(QWidget* parent)
    : QFrame(parent)
    , _icon(new QLabel)
    , _label(new QLabel)
{
    setProperty("look", QStringLiteral("usageBadge"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 12, 4);
    layout->setSpacing(4);
    layout->addWidget(_icon);
    layout->addWidget(_label);
    refresh();
    // The parts by name, as tests and the screenshot tool find them.
    _label->setObjectName(QStringLiteral("label"));
}

void UsageIndicator::setCredits(long long credits)
{
    // The constructor has already drawn the initial 0, so skipping an equal value leaves nothing
    // undrawn.
    if (credits == _credits) {
        return;
    }
    _credits = credits;
    refresh();
}

QColor UsageIndicator::colourFor(long long credits, bool dark)
{
    // Lighter shades on a dark theme, where the deep ones would not read.
    if (credits < 1) {
        return dark ? QColor(0xEF, 0x9A, 0x9A) : QColor(0xC6, 0x28, 0x28);
    }
    if (credits <= 5) {
        return dark ? QColor(0xFF, 0xB7, 0x4D) : QColor(0xE6, 0x51, 0x00);
    }
    return dark ? QColor(0x81, 0xC7, 0x84) : QColor(0x2E, 0x7D, 0x32);
}

void UsageIndicator::refresh()
{
    const QColor colour = colourFor(_credits, isDarkPalette(QApplication::palette()));
    _icon->setPixmap(symbolIcon(QStringLiteral("bolt"), colour, 18).pixmap(18, 18));
    // The count picks the plural form in the translation; tr() takes it as an int, hence the cast.
    _label->setText(tr("%n credit(s)", nullptr, static_cast<int>(_credits)));
    _label->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(colour.name()));
    setAccessibleName(_label->text());
}

void UsageIndicator::changeEvent(QEvent* event)
{
    // The colour is baked into the pixmap and the label's sheet, so a new palette does not reach
    // them without a refresh.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        refresh();
    }
    QFrame::changeEvent(event);
}

} // namespace sw
