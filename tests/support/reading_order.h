#pragma once

// Whether Tab moves through a screen as it is read.

#include <QList>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace sw::test {

/// The focus chain of `root`'s visible widgets that take Tab, out of order for reading (top to bottom, then left
/// to right): each pair that goes back up, or back left on the same row.
inline QStringList outOfReadingOrder(QWidget* root)
{
    QList<QWidget*> chain;
    QWidget* w = root;
    do {
        w = w->nextInFocusChain();
        if (root->isAncestorOf(w) && w->isVisible() && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) {
            chain << w;
        }
    } while (w != root && chain.size() < 500);
    QStringList wrong;
    for (qsizetype i = 1; i < chain.size(); ++i) {
        const QRect a(chain[i - 1]->mapTo(root, QPoint(0, 0)), chain[i - 1]->size());
        const QRect b(chain[i]->mapTo(root, QPoint(0, 0)), chain[i]->size());
        const bool sameRow = std::abs(a.center().y() - b.center().y()) < std::max(a.height(), b.height()) / 2;
        if (sameRow ? b.x() < a.x() : b.top() < a.top()) {
            wrong << chain[i - 1]->objectName() + QStringLiteral(" > ") + chain[i]->objectName();
        }
    }
    return wrong;
}

} // namespace sw::test
