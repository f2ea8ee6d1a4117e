#pragma once

#include <QLayout>
#include <QList>

namespace sw {

/// Lays its items out side by side and wraps them onto further rows when the width runs out (chips, labels).
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 8);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;

    int count() const override { return static_cast<int>(_items.size()); }

    QLayoutItem* itemAt(int index) const override { return _items.value(index); }

    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }

    bool hasHeightForWidth() const override { return true; }

    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }

    QSize minimumSize() const override;

    QSize sizeHint() const override { return minimumSize(); }

    void setGeometry(const QRect& rect) override;

private:
    /// Places the items in `rect` (only measures when `apply` is false); answers the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> _items;
    int _gap;
    int _width = 0; ///< the width last laid out at
};

} // namespace sw
