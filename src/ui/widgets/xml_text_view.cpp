/*
 * Draws read-only coloured XML as wrapped rows of equal cells, with scrolling, selection and
 * copying. `prepare` turns UTF-8 into text, line starts and colour spans; `showPrepared` takes
 * them over and calls `relayout`, which works out the first row of each line from the view's width
 * and the font. Painting and mouse handling then go the other way, from a row through `lineOfRow`
 * to a text position, so `_rowStarts`, `_columns` and `_cell` must come from the same `relayout`.
 * The scroll bar counts rows, not pixels. The selection is the stretch between `_anchor` and
 * `_cursor`, in either order, as UTF-16 positions.
 */
#include "ui/widgets/xml_text_view.h"

#include "ui/widgets/xml_output.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <array>
#include <cmath>

namespace sw {

namespace {

// Pixels left free around the text. Layout, painting and `positionAt` share it, so a click lands
// on the character drawn there.
constexpr int kMargin = 12;

/// Atom One's selection colours.
constexpr QRgb kSelectionDark = 0xFF3E4451;
constexpr QRgb kSelectionLight = 0xFFE5E5E6;

// Decides where a double click stops: `$total_1` is taken whole, while `foo-bar` ends at the
// hyphen.
bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

} // namespace

XmlTextView::XmlTextView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // lines wrap at the view's width
    viewport()->setCursor(Qt::IBeamCursor);
    // `paintEvent` fills a rounded shape itself; an automatic fill would put square corners behind
    // it.
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(1);
    // Even without text this leaves one closing entry in `_rowStarts`, which `lineOfRow` relies on
    // when it steps back from the end.
    relayout();
}

// Scans the text once for line breaks, then translates the highlighter's byte offsets into
// positions in the QString.
XmlTextView::Prepared XmlTextView::prepare(const std::string& utf8)
{
    Prepared p;
    p.text = QString::fromStdString(utf8);
    p.lineStarts.reserve(static_cast<std::size_t>(p.text.size() / 32));
    p.lineStarts.push_back(0);
    const QChar* data = p.text.constData();
    for (qsizetype i = 0; i < p.text.size(); ++i) {
        if (data[i] == QLatin1Char('\n')) {
            p.lineStarts.push_back(static_cast<int>(i + 1));
        }
    }
    // The closing entry acts as if a line break followed the text, so a line's length is the next
    // start - 1 - its own start, for the last line too. "ab\nc" gives 0, 3, 5 and the lengths 2
    // and 1; an empty text gives 0, 1, one line of length 0.
    p.lineStarts.push_back(static_cast<int>(p.text.size() + 1));

    // The runs are found on the UTF-8 text; their byte offsets become UTF-16 positions (one unit per sequence, two
    // for a four-byte one). A text of ASCII alone, the usual case, has the same offsets in both.
    const std::string_view view(utf8);
    const bool ascii = static_cast<std::size_t>(p.text.size()) == view.size();
    std::vector<int> position;
    if (!ascii) {
        position.resize(view.size() + 1);
        int units = 0;
        for (std::size_t i = 0; i < view.size(); ++i) {
            position[i] = units;
            const auto byte = static_cast<unsigned char>(view[i]);
            // Continuation bytes (10xxxxxx) add nothing, as their lead byte has already counted
            // the character. For "é<", three bytes, the table is 0, 1, 1, 2: the bracket at byte 2
            // is at position 1.
            if ((byte & 0xC0) != 0x80) {
                units += byte >= 0xF0 ? 2 : 1;
            }
        }
        position[view.size()] = units;
    }
    const auto at = [&](std::size_t offset) { return ascii ? static_cast<int>(offset) : position[offset]; };
    for (const XmlRun& run : highlightXml(view)) {
        // Top-level and nested runs go to separate lists because `styleRange` binary-searches each
        // one, which needs spans in order and without overlap; a nested run overlaps the one
        // around it.
        const Span span{at(run.begin), at(run.end), run.cls, run.outer};
        (run.outer == XmlClass::none ? p.outer : p.inner).push_back(span);
    }
    return p;
}

// The old selection may lie beyond the new text, so it is reset along with the text. `relayout`
// has to follow the new line starts, since the scroll range depends on them.
void XmlTextView::showPrepared(Prepared prepared)
{
    _text = std::move(prepared.text);
    _lineStarts = std::move(prepared.lineStarts);
    _outer = std::move(prepared.outer);
    _inner = std::move(prepared.inner);
    _anchor = 0;
    _cursor = 0;
    relayout();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

// A repaint is enough: the spans hold classes, not colours, and the theme is looked up while
// painting.
void XmlTextView::setDark(bool dark)
{
    if (dark != _dark) {
        _dark = dark;
        viewport()->update();
    }
}

// Fills the range with the theme's text colour, then lays the top-level spans over it and the
// nested ones last, so that the inner colour wins. Slant adds up instead: a nested run in an
// italic one stays italic.
void XmlTextView::styleRange(int begin, int end, std::vector<Style>& out) const
{
    const XmlColourTheme& theme = XmlColourTheme::atomOne(_dark);
    // Each class's colour (0: the surrounding one) and slant, looked up once rather than per character.
    std::array<QRgb, 9> colours{};
    std::array<bool, 9> italics{};
    for (std::size_t cls = 0; cls < colours.size(); ++cls) {
        const QTextCharFormat& format = theme.formats[cls];
        colours[cls] = format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color().rgba() : 0;
        italics[cls] = format.fontItalic();
    }
    out.assign(static_cast<std::size_t>(std::max(0, end - begin)), Style{theme.text, false});
    const auto apply = [&](const std::vector<Span>& spans, bool nested) {
        // The first span ending after `begin`; earlier ones cannot touch the range. A row deep in
        // a long text therefore costs a binary search, not a walk over the spans before it.
        auto it = std::partition_point(spans.begin(), spans.end(), [&](const Span& s) { return s.end <= begin; });
        for (; it != spans.end() && it->begin < end; ++it) {
            const auto cls = static_cast<std::size_t>(it->cls);
            const auto outer = static_cast<std::size_t>(it->outer);
            QRgb colour = colours[cls];
            // A nested class without a colour takes that of the run around it; if that has none
            // either, the character keeps what it already had.
            if (colour == 0 && nested) {
                colour = colours[outer];
            }
            const bool italic = italics[cls] || (nested && italics[outer]);
            for (int i = std::max(it->begin, begin); i < std::min(it->end, end); ++i) {
                Style& style = out[static_cast<std::size_t>(i - begin)];
                if (colour != 0) {
                    style.colour = colour;
                }
                style.italic = style.italic || italic;
            }
        }
    };
    apply(_outer, false);
    apply(_inner, true);
}

QRgb XmlTextView::colourAt(qsizetype position) const
{
    std::vector<Style> style;
    styleRange(static_cast<int>(position), static_cast<int>(position) + 1, style);
    return style.empty() ? 0 : style.front().colour;
}

bool XmlTextView::italicAt(qsizetype position) const
{
    std::vector<Style> style;
    styleRange(static_cast<int>(position), static_cast<int>(position) + 1, style);
    return !style.empty() && style.front().italic;
}

int XmlTextView::columns() const
{
    // At least one column, even in a view narrower than its margins, because `relayout` divides by
    // this. A width of 424 with cells of 8 gives (424 - 24) / 8 = 50.
    return std::max(1, static_cast<int>((viewport()->width() - 2 * kMargin) / _cell));
}

// Must run after a change of text, font or view size, as the row arithmetic elsewhere reads the
// values set here.
void XmlTextView::relayout()
{
    const QFontMetricsF metrics(font());
    _cell = std::max(1.0, metrics.horizontalAdvance(QLatin1Char('M')));
    _lineHeight = std::max(1, static_cast<int>(std::ceil(metrics.lineSpacing())));
    _ascent = static_cast<int>(std::ceil(metrics.ascent()));
    _columns = columns();
    const std::size_t lines = _lineStarts.empty() ? 0 : _lineStarts.size() - 1;
    _rowStarts.assign(lines + 1, 0);
    int rows = 0;
    for (std::size_t line = 0; line < lines; ++line) {
        _rowStarts[line] = rows;
        const int length = _lineStarts[line + 1] - 1 - _lineStarts[line];
        // Division rounding up, with an empty line still taking a row. At 50 columns, 100
        // characters need 2 rows, 101 need 3 and 0 need 1.
        rows += std::max(1, (length + _columns - 1) / _columns);
    }
    _rowStarts[lines] = rows;
    const int visible = std::max(1, (viewport()->height() - 2 * kMargin) / _lineHeight);
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setRange(0, std::max(0, rows - visible));
}

int XmlTextView::lineOfRow(int row) const
{
    const auto it = std::upper_bound(_rowStarts.begin(), _rowStarts.end() - 1, row);
    return static_cast<int>(it - _rowStarts.begin()) - 1;
}

int XmlTextView::positionAt(const QPoint& point) const
{
    if (rowCount() == 0) {
        return 0;
    }
    const int y = point.y() - kMargin;
    // Integer division would turn -5 / 16 into 0, so a point above the text is sent to the
    // previous row explicitly; this lets an upward drag reach it.
    const int row = std::clamp(verticalScrollBar()->value() + (y < 0 ? -1 : y / _lineHeight), 0, rowCount() - 1);
    const int line = lineOfRow(row);
    const int start =
        _lineStarts[static_cast<std::size_t>(line)] + (row - _rowStarts[static_cast<std::size_t>(line)]) * _columns;
    const int end = std::min(start + _columns, _lineStarts[static_cast<std::size_t>(line) + 1] - 1);
    // Rounds to the nearest gap between characters: 2.6 cells in means position 3 of the row. The
    // clamp below keeps it from passing the line's end.
    const int column = static_cast<int>(std::lround((point.x() - kMargin) / _cell));
    return std::clamp(start + column, start, end);
}

void XmlTextView::paintEvent(QPaintEvent*)
{
    const XmlColourTheme& theme = XmlColourTheme::atomOne(_dark);
    QPainter painter(viewport());
    {
        // The view closes its frame: its lower corners are rounded as the frame's are.
        QPainterPath shape;
        // The top edge is moved 8 pixels out of view, more than the radius of 6, so the upper
        // corners look square.
        shape.addRoundedRect(QRectF(viewport()->rect()).adjusted(0, -8, 0, 0), 6, 6);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(shape, QColor::fromRgba(theme.background));
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    QFont regular = font();
    QFont italic = font();
    italic.setItalic(true);
    painter.setFont(regular);
    const int from = std::min(_anchor, _cursor);
    const int to = std::max(_anchor, _cursor);
    const QColor selection = QColor::fromRgba(_dark ? kSelectionDark : kSelectionLight);
    std::vector<Style> styles;
    int y = kMargin;
    for (int row = verticalScrollBar()->value(); row < rowCount() && y < viewport()->height();
         ++row, y += _lineHeight) {
        const int line = lineOfRow(row);
        const int lineEnd = _lineStarts[static_cast<std::size_t>(line) + 1] - 1;
        const int start =
            _lineStarts[static_cast<std::size_t>(line)] + (row - _rowStarts[static_cast<std::size_t>(line)]) * _columns;
        const int end = std::min(start + _columns, lineEnd);
        // The selection behind the characters; a selected line break shows as a cell after the line.
        const int selectedFrom = std::max(start, from);
        // For the line "ab" at 0 with the selection 0 to 3, `lineEnd` is 2 and the break is
        // included, so three cells are filled. On a wrapped line, just its last row can get this
        // extra cell.
        const int selectedTo = std::min(end + (end == lineEnd && to > lineEnd ? 1 : 0), to);
        if (selectedFrom < selectedTo) {
            painter.fillRect(
                QRectF(kMargin + (selectedFrom - start) * _cell, y, (selectedTo - selectedFrom) * _cell, _lineHeight),
                selection);
        }
        styleRange(start, end, styles);
        for (int i = start; i < end;) {
            const Style style = styles[static_cast<std::size_t>(i - start)];
            int j = i + 1;
            // Neighbours of equal style are drawn in one call. Each piece starts at its own column
            // times the cell width, so rounding in one piece does not shift the next.
            while (j < end && styles[static_cast<std::size_t>(j - start)] == style) {
                ++j;
            }
            QString piece = _text.mid(i, j - i);
            piece.replace(QLatin1Char('\t'), QLatin1Char(' ')); // one cell, as the wrapping counts it
            painter.setPen(QColor::fromRgba(style.colour));
            painter.setFont(style.italic ? italic : regular);
            painter.drawText(QPointF(kMargin + (i - start) * _cell, y + _ascent), piece);
            i = j;
        }
    }
}

void XmlTextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Keep the first line shown where it was when the rows change with the width.
    const int top = rowCount() == 0 ? 0 : lineOfRow(verticalScrollBar()->value());
    relayout();
    if (!_rowStarts.empty() && top < static_cast<int>(_rowStarts.size())) {
        verticalScrollBar()->setValue(_rowStarts[static_cast<std::size_t>(top)]);
    }
}

void XmlTextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    _cursor = positionAt(event->position().toPoint());
    // With Shift the anchor stays, so the click extends the selection from where it began.
    if (!(event->modifiers() & Qt::ShiftModifier)) {
        _anchor = _cursor;
    }
    viewport()->update();
}

void XmlTextView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    // Dragging past an edge scrolls a row at a time.
    const int y = static_cast<int>(event->position().y());
    if (y < 0) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
    } else if (y > viewport()->height()) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
    }
    // Taken after the scrolling, so the selection reaches into the row that has just come into
    // view.
    _cursor = positionAt(event->position().toPoint());
    viewport()->update();
}

void XmlTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    int begin = positionAt(event->position().toPoint());
    int end = begin;
    while (begin > 0 && isWordCharacter(_text.at(begin - 1))) {
        --begin;
    }
    while (end < _text.size() && isWordCharacter(_text.at(end))) {
        ++end;
    }
    _anchor = begin;
    _cursor = end;
    viewport()->update();
}

// The arrow, page and document keys scroll without touching the selection. Unhandled keys go to
// the base class and return before `accept`.
void XmlTextView::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* bar = verticalScrollBar();
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::MoveToStartOfDocument)) {
        bar->setValue(0);
    } else if (event->matches(QKeySequence::MoveToEndOfDocument)) {
        bar->setValue(bar->maximum());
    } else if (event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp || event->key() == Qt::Key_Down
               || event->key() == Qt::Key_Up) {
        const int step = event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp ? bar->pageStep() : 1;
        const bool down = event->key() == Qt::Key_PageDown || event->key() == Qt::Key_Down;
        bar->setValue(bar->value() + (down ? step : -step));
    } else {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void XmlTextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copying = menu.addAction(tr("Copy"), this, &XmlTextView::copy);
    // With nothing selected `copy` leaves the clipboard as it is, so the entry is greyed out.
    copying->setEnabled(_anchor != _cursor);
    menu.addAction(tr("Select All"), this, &XmlTextView::selectAll);
    menu.exec(event->globalPos());
}

void XmlTextView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // A new font changes the cell and row sizes, and with them the wrapping and the scroll range.
    if (event->type() == QEvent::FontChange) {
        relayout();
        viewport()->update();
    }
}

QString XmlTextView::selectedText() const
{
    // A selection dragged backwards has its cursor before its anchor, so the two are put in order
    // first.
    const int from = std::min(_anchor, _cursor);
    const int to = std::min(static_cast<int>(_text.size()), std::max(_anchor, _cursor));
    return _text.mid(from, to - from);
}

void XmlTextView::selectAll()
{
    _anchor = 0;
    _cursor = static_cast<int>(_text.size());
    viewport()->update();
}

void XmlTextView::copy() const
{
    if (_anchor != _cursor) {
        QApplication::clipboard()->setText(selectedText());
    }
}

} // namespace sw
