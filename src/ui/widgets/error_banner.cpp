/*
 * Shows an error text beside an icon in a frame that starts hidden and takes its look from the
 * application's style sheet.
 */
#include "ui/widgets/error_banner.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/assets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace sw {

ErrorBanner::ErrorBanner(const QString& textName, QWidget* parent)
    : QFrame(parent)
    , _icon(new QLabel)
    , _text(new QLabel)
{
    setObjectName(textName + QStringLiteral("Banner"));
    setProperty("look", QStringLiteral("errorBanner"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    _icon->setAlignment(Qt::AlignTop);
    layout->addWidget(_icon);
    _text->setObjectName(textName);
    _text->setWordWrap(true);
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(_text, 1);
    paintIcon();
    hide();
}

void ErrorBanner::setMessage(bool shown, const QString& message)
{
    // The text is replaced before the frame appears, so an old message does not show first.
    _text->setText(message);
    setVisible(shown);
}

void ErrorBanner::paintIcon()
{
    const QColor onError = QColor::fromRgba(activeScheme().color(ColorRole::onErrorContainer));
    _icon->setPixmap(symbolIcon(QStringLiteral("error"), onError, 18).pixmap(18, 18));
}

void ErrorBanner::changeEvent(QEvent* event)
{
    // The icon is a finished picture that no style sheet recolours, so it is drawn again on each
    // palette change, including the steps of a theme blend.
    if (event->type() == QEvent::PaletteChange) {
        paintIcon();
    }
    QFrame::changeEvent(event);
}

} // namespace sw
