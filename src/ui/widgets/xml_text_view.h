#pragma once

#include "core/xml/xml_highlight.h"

#include <QAbstractScrollArea>
#include <QString>

#include <string>
#include <vector>

namespace sw {

/// Read-only coloured XML of any length: the text is kept once, lines are wrapped at the view's width by
/// arithmetic (the font is monospaced), and only the rows on screen are coloured and drawn. Showing a result costs
/// a pass over its text, not a text document's layout of every line. Text can be selected with the mouse or the
/// keyboard and copied.
class XmlTextView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit XmlTextView(QWidget* parent = nullptr);

    /// A text made ready to show: its lines and colour runs. Made by `prepare`, which touches no widget and so may
    /// run on any thread.
    struct Span
    {
        int begin;
        int end;
        XmlClass cls;
        XmlClass outer;
    };

    struct Prepared
    {
        QString text;
        std::vector<int> lineStarts; ///< where each line starts; one more entry: the text's length + 1
        std::vector<Span> outer;     ///< top-level runs, in order, not overlapping
        std::vector<Span> inner;     ///< runs nested in a top-level run, in order, not overlapping
    };

    static Prepared prepare(const QString& text) { return prepare(text.toUtf8().toStdString()); }

    /// The same from the UTF-8 text (what the formatter gives: no second conversion).
    static Prepared prepare(const std::string& utf8);

    /// Shows `text`, coloured by the runs of `highlightXml`; the selection and the scroll position start again.
    void setXmlText(const QString& text) { showPrepared(prepare(text)); }

    /// Shows a prepared text (the rows are laid out here, a pass over the lines).
    void showPrepared(Prepared prepared);

    QString toPlainText() const { return _text; }

    /// Atom One Dark or Light.
    void setDark(bool dark);

    bool isDark() const { return _dark; }

    /// The colour and slant the character at `position` is drawn in (what a test can check of the colouring).
    QRgb colourAt(qsizetype position) const;
    bool italicAt(qsizetype position) const;

    QString selectedText() const;
    void selectAll();
    void copy() const;

    /// Rows of wrapped text the view holds (for the scroll bar and tests).
    int rowCount() const { return _rowStarts.empty() ? 0 : _rowStarts.back(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Style
    {
        QRgb colour;
        bool italic;

        bool operator==(const Style&) const = default;
    };

    /// The style of every character of [begin, end), from the runs.
    void styleRange(int begin, int end, std::vector<Style>& out) const;
    void relayout();
    int columns() const;
    /// The line holding `row`.
    int lineOfRow(int row) const;
    int positionAt(const QPoint& point) const;

    QString _text;
    std::vector<int> _lineStarts;
    std::vector<int> _rowStarts; ///< the first row of each line; one more entry: the row count
    std::vector<Span> _outer;
    std::vector<Span> _inner;
    bool _dark = false;
    int _anchor = 0;
    int _cursor = 0;
    int _columns = 1;
    double _cell = 8;
    int _lineHeight = 16;
    int _ascent = 12;
};

} // namespace sw
