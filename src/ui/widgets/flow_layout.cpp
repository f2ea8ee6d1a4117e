/*
 * Places visible items from left to right and wraps them into rows. arrange() serves both
 * measuring and placing, so heightForWidth() and setGeometry() follow the same wrapping.
 * setGeometry() remembers the width, which minimumSize() then uses to ask for the height of all
 * rows.
 */
#include "ui/widgets/flow_layout.h"

#include <QWidget>

namespace sw {

FlowLayout::FlowLayout(QWidget* parent, int spacing)
    : QLayout(parent)
    , _gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt() answers null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item)
{
    _items.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : _items) {
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    size += QSize(m.left() + m.right(), m.top() + m.bottom());
    // At the width last given, the rows need this much height: the layout above must not squeeze them.
    if (_width > 0) {
        size.setHeight(std::max(size.height(), heightForWidth(_width)));
    }
    return size;
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    // The first layout gives -1, so it always invalidates; later ones do so only when the height
    // differs, which lets the relayout settle.
    const int before = _width > 0 ? heightForWidth(_width) : -1;
    _width = rect.width();
    arrange(rect, true);
    if (heightForWidth(_width) != before) {
        invalidate(); // the rows changed at this width: ask the layouts above again
    }
}

int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : _items) {
        if (item->widget() != nullptr && item->widget()->isHidden()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        // right() is the last pixel inside, hence the + 1: at width 100 and gap 8, two items of 46
        // fit exactly. The first item of a row never wraps.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + _gap;
            rowHeight = 0;
        }
        if (apply) {
            item->setGeometry(QRect(QPoint(x, y), QSize(std::min(hint.width(), area.width()), hint.height())));
        }
        x += hint.width() + _gap;
        rowHeight = std::max(rowHeight, hint.height());
    }
    const QMargins m = contentsMargins();
    return y + rowHeight - rect.y() + m.bottom();
}

} // namespace sw
