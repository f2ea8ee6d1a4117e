#pragma once

#include "core/xml/xml_highlight.h"
#include "ui/widgets/xml_text_view.h"

#include <QFrame>
#include <QTextCharFormat>

#include <array>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;

namespace sw {

class Spinner;
class XmlTextView;

/// A highlighter colour theme: Atom One Dark or Atom One Light, with their published colours.
struct XmlColourTheme
{
    QRgb text;
    QRgb background;
    std::array<QTextCharFormat, 9> formats; ///< by XmlClass; an empty format leaves the surrounding style

    static const XmlColourTheme& atomOne(bool dark);
};

/// The generated XML on the generate screen: formatted and coloured under a header that says whether it passed
/// validation, with the validation messages and the checks' findings above it, and the buttons that copy it for
/// FileMaker, copy it as text or save it as a file. The view only shows: copying is the screen's.
class XmlOutput : public QWidget
{
    Q_OBJECT

public:
    explicit XmlOutput(QWidget* parent = nullptr);

    /// The XML to show; none shows the empty placeholder. A large result is made ready on another thread and shown
    /// when it is.
    void setXml(const std::optional<QString>& xml);

    /// A result made ready to show: formatted (one element a line, indented), coloured and split into lines. Touches
    /// no widget, so any thread may call it.
    static XmlTextView::Prepared prepare(const QString& xml);

    /// Only `true` counts as valid; the messages are listed in order.
    void setValidation(std::optional<bool> isValid, const QStringList& messages);

    /// What the checks found in the result (each naming its step); none hides the panel.
    void setFindings(const QStringList& findings);

    /// While the screen copies: the copy button cannot be pressed and says so.
    void setCopying(bool copying);

    bool hasXml() const { return _xml.has_value(); }

    XmlTextView* textView() const { return _text; }

signals:
    void copyRequested();
    void copyTextRequested();
    void saveRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void restyle();

    std::optional<QString> _xml;
    std::optional<bool> _valid;
    QStringList _messageList;
    QStringList _findingList;
    bool _copying = false;
    quint64 _preparing = 0; ///< which result the text being prepared belongs to

    QFrame* _placeholder;
    QLabel* _placeholderText;
    QFrame* _frame;
    QFrame* _header;
    QLabel* _icon;
    QLabel* _title;
    QToolButton* _save;
    QToolButton* _copyText;
    QPushButton* _copy;
    Spinner* _copySpinner;
    QLabel* _messages;
    QLabel* _findings;
    XmlTextView* _text;
};

} // namespace sw
