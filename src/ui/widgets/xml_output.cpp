/*
 * Shows one XML text in a frame with its validity, messages and findings, or a placeholder when
 * there is none. The setters compare with the stored value first, then store it and, for all but
 * the text, call retranslate() for words and restyle() for colours and icons. The text goes
 * through prepare(), on a pool thread when it is large, and the _preparing counter decides whether
 * a late result may still be shown. Copying and saving are left to the owner through signals.
 */
#include "ui/widgets/xml_output.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/assets.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/xml_text_view.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace sw {

namespace {

// Frame borders, opaque and the same in both themes, while the header's colours come from the
// active scheme.
constexpr QRgb kValidBorder = 0xFF2E7D32;
constexpr QRgb kWarningBorder = 0xFFE65100;

// Builds a theme whose format table is indexed by the XmlClass value. A class not listed in
// `colours` gets no foreground of its own, and `italic` names the one class set in italics.
XmlColourTheme
makeTheme(QRgb text, QRgb background, std::initializer_list<std::pair<XmlClass, QRgb>> colours, XmlClass italic)
{
    XmlColourTheme theme{text, background, {}};
    for (const auto& [cls, colour] : colours) {
        theme.formats[static_cast<std::size_t>(cls)].setForeground(QColor::fromRgba(colour));
    }
    theme.formats[static_cast<std::size_t>(italic)].setFontItalic(true);
    return theme;
}

// Joins with line breaks and leaves none at the end; an empty list gives an empty string.
QString bulletList(const QStringList& lines)
{
    QStringList bulleted;
    for (const QString& line : lines) {
        bulleted << QStringLiteral("\u2022 ") + line;
    }
    return bulleted.join(QLatin1Char('\n'));
}

} // namespace

// Both themes are built on the first call and live until the program ends, so callers may keep the
// reference.
const XmlColourTheme& XmlColourTheme::atomOne(bool dark)
{
    // The "tag" class has no rule in either theme: a tag's < > / = take the text colour.
    static const XmlColourTheme darkTheme = makeTheme(0xFFABB2BF,
                                                      0xFF282C34,
                                                      {{XmlClass::name, 0xFFE06C75},
                                                       {XmlClass::attr, 0xFFD19A66},
                                                       {XmlClass::string, 0xFF98C379},
                                                       {XmlClass::comment, 0xFF5C6370},
                                                       {XmlClass::meta, 0xFF61AEEE},
                                                       {XmlClass::keyword, 0xFFC678DD},
                                                       {XmlClass::symbol, 0xFF61AEEE}},
                                                      XmlClass::comment);
    static const XmlColourTheme lightTheme = makeTheme(0xFF383A42,
                                                       0xFFFAFAFA,
                                                       {{XmlClass::name, 0xFFE45649},
                                                        {XmlClass::attr, 0xFF986801},
                                                        {XmlClass::string, 0xFF50A14F},
                                                        {XmlClass::comment, 0xFFA0A1A7},
                                                        {XmlClass::meta, 0xFF4078F2},
                                                        {XmlClass::keyword, 0xFFA626A4},
                                                        {XmlClass::symbol, 0xFF4078F2}},
                                                       XmlClass::comment);
    return dark ? darkTheme : lightTheme;
}

// Starts with the placeholder showing and the frame hidden, which matches an empty _xml; setXml()
// would return early on an empty value and not arrange this itself. The closing retranslate() and
// restyle() use nearly all the parts, so they come after the layout is built.
XmlOutput::XmlOutput(QWidget* parent)
    : QWidget(parent)
    , _placeholder(new QFrame)
    , _placeholderText(new QLabel)
    , _frame(new QFrame)
    , _header(new QFrame)
    , _icon(new QLabel)
    , _title(new QLabel)
    , _save(new QToolButton)
    , _copyText(new QToolButton)
    , _copy(new QPushButton)
    , _copySpinner(new Spinner(16))
    , _messages(new QLabel)
    , _findings(new QLabel)
    , _text(new XmlTextView)
{
    // The owner may give this widget another name, as ResultPanel does: the style sheet selects
    // only the inner parts by name.
    setObjectName(QStringLiteral("xmlOutput"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    _placeholder->setObjectName(QStringLiteral("xmlPlaceholder"));
    auto* placeholderLayout = new QVBoxLayout(_placeholder);
    placeholderLayout->setContentsMargins(24, 24, 24, 24);
    _placeholderText->setAlignment(Qt::AlignCenter);
    _placeholderText->setWordWrap(true);
    placeholderLayout->addWidget(_placeholderText);
    layout->addWidget(_placeholder);

    _frame->setObjectName(QStringLiteral("xmlFrame"));
    auto* frameLayout = new QVBoxLayout(_frame);
    // As wide as the frame's 2px border in the style sheet, so the children do not cover it. The
    // header's 6px corners are the frame's 8px less this width.
    frameLayout->setContentsMargins(2, 2, 2, 2);
    frameLayout->setSpacing(0);
    _header->setObjectName(QStringLiteral("xmlHeader"));
    auto* headerLayout = new QHBoxLayout(_header);
    headerLayout->setContentsMargins(12, 6, 8, 6);
    headerLayout->addWidget(_icon);
    _title->setObjectName(QStringLiteral("xmlHeaderTitle"));
    headerLayout->addWidget(_title, 1);
    for (QToolButton* button : {_save, _copyText}) {
        button->setProperty("look", QStringLiteral("iconButton"));
        button->setCursor(Qt::PointingHandCursor);
        headerLayout->addWidget(button);
    }
    _copy->setProperty("look", QStringLiteral("primaryButton"));
    _copy->setCursor(Qt::PointingHandCursor);
    // The spinner is a child of the button but in no layout, so restyle() has to place it.
    _copySpinner->setParent(_copy);
    _copySpinner->hide();
    headerLayout->addWidget(_copy);
    frameLayout->addWidget(_header);
    // Both panels stay hidden until they have lines, and their text can be selected with the
    // mouse.
    for (QLabel* panel : {_messages, _findings}) {
        panel->setWordWrap(true);
        panel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        panel->hide();
        frameLayout->addWidget(panel);
    }
    _messages->setObjectName(QStringLiteral("xmlMessages"));
    _findings->setObjectName(QStringLiteral("xmlFindings"));
    _text->setObjectName(QStringLiteral("xmlText"));
    _text->setFont(monospaceFont(12));
    frameLayout->addWidget(_text, 1);
    layout->addWidget(_frame);

    connect(_copy, &QPushButton::clicked, this, &XmlOutput::copyRequested);
    connect(_copyText, &QToolButton::clicked, this, &XmlOutput::copyTextRequested);
    connect(_save, &QToolButton::clicked, this, &XmlOutput::saveRequested);
    _frame->hide();
    retranslate();
    restyle();
    // The parts by name, as tests and the screenshot tool find them.
    _copy->setObjectName(QStringLiteral("copyButton"));
    _copyText->setObjectName(QStringLiteral("copyTextButton"));
    _save->setObjectName(QStringLiteral("saveButton"));
    _placeholderText->setObjectName(QStringLiteral("placeholder"));
}

void XmlOutput::setXml(const std::optional<QString>& xml)
{
    // The owner sets the same text on every refresh; without this test each one would format it
    // again and replace the text in the view.
    if (xml == _xml) {
        return;
    }
    _xml = xml;
    _placeholder->setVisible(!_xml);
    _frame->setVisible(_xml.has_value());
    ++_preparing; // a text still being prepared for an earlier result is not shown
    if (!_xml) {
        _text->setXmlText(QString());
        return;
    }
    // A result of a few thousand steps is ready within a frame; a larger one is converted, formatted and coloured
    // on another thread (the text is shared, not copied), so that the window keeps answering, and shown when it is
    // ready.
    constexpr qsizetype kPreparedHere = 512 * 1024;
    // The size counts UTF-16 units, not bytes, so the limit is 524,288 of them, and a text of
    // exactly that size is still prepared here.
    if (_xml->size() <= kPreparedHere) {
        _text->showPrepared(prepare(*_xml));
        return;
    }
    // Empties the view at once, so that the previous result does not stand in the frame while the
    // new one is prepared.
    _text->setXmlText(QString());
    // The ticket is the counter's value at the start. If a large text starts with ticket 1 and
    // another follows with ticket 2, the first finds 2 in _preparing when it arrives and is
    // dropped. The worker only carries the QPointer along and does not look through it.
    QThreadPool::globalInstance()->start([self = QPointer<XmlOutput>(this), ticket = _preparing, xml = *_xml] {
        // Held by a shared pointer, so that copying the callable into the event queue does not
        // copy the prepared text.
        auto ready = std::make_shared<XmlTextView::Prepared>(prepare(xml));
        // The application object is the context, because this widget may be gone by now. It also
        // brings the call back to the GUI thread, where widgets are destroyed, so `self` cannot
        // vanish between the test and its use.
        QMetaObject::invokeMethod(
            qApp,
            [self, ticket, ready] {
                if (self && self->_preparing == ticket) {
                    self->_text->showPrepared(std::move(*ready));
                }
            },
            Qt::QueuedConnection);
    });
}

// Runs on the GUI thread or a pool thread, so it must not touch a widget. The formatting is for
// the view alone: ResultPanel copies and saves the notifier's text, not this one.
XmlTextView::Prepared XmlOutput::prepare(const QString& xml)
{
    const QByteArray bytes = xml.toUtf8();
    // The view points into `bytes`, which has to stay alive until formatXml() returns.
    return XmlTextView::prepare(formatXml(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
}

void XmlOutput::setValidation(std::optional<bool> isValid, const QStringList& messages)
{
    if (isValid == _valid && messages == _messageList) {
        return; // the screen refreshes often (every key typed): nothing to redraw
    }
    _valid = isValid;
    _messageList = messages;
    // The messages arrive ready-worded, so they are set once here and not in retranslate().
    _messages->setText(bulletList(messages));
    _messages->setVisible(!messages.isEmpty());
    retranslate();
    restyle();
}

// The panel's text is set by retranslate(), since its heading is translated. With an empty list
// the old text stays in the label, which is hidden.
void XmlOutput::setFindings(const QStringList& findings)
{
    if (findings == _findingList) {
        return;
    }
    _findingList = findings;
    _findings->setVisible(!findings.isEmpty());
    retranslate();
    restyle();
}

// Disables the copy button and swaps its label and icon for "Copying..." and the spinner; the
// buttons for saving and copying as text stay enabled.
void XmlOutput::setCopying(bool copying)
{
    if (copying == _copying) {
        return;
    }
    _copying = copying;
    _copy->setEnabled(!copying);
    retranslate();
    restyle();
}

void XmlOutput::retranslate()
{
    _placeholderText->setText(tr("Generated XML will appear here"));
    // Valid, with checks to look at: said in the header, in the warning colours.
    _title->setText(_valid != true ? tr("Validation warnings")
                    : _findingList.isEmpty()
                        ? tr("Valid XML")
                        : tr("Valid XML \u00B7 %n check(s) to review", nullptr, static_cast<int>(_findingList.size())));
    _copy->setText(_copying ? tr("Copying...") : tr("Copy for FileMaker"));
    _copy->setAccessibleName(_copy->text());
    _save->setToolTip(tr("Save as file"));
    _save->setAccessibleName(_save->toolTip());
    _copyText->setToolTip(tr("Copy as text"));
    _copyText->setAccessibleName(_copyText->toolTip());
    if (!_findingList.isEmpty()) {
        _findings->setText(tr("Checks before you paste:") + QLatin1Char('\n') + bulletList(_findingList));
    }
}

// Derives all colours from the active scheme, the palette, and the stored validity, findings and
// copy state. It must run after any of these changes, because the colours are fixed into the sheet
// and the icons.
void XmlOutput::restyle()
{
    const ColorScheme& scheme = activeScheme();
    const bool dark = isDarkPalette(QApplication::palette());
    // name() gives "#rrggbb" without the alpha, a form that both the style sheet and QColor read
    // back.
    const auto hex = [&](ColorRole role) { return QColor::fromRgba(scheme.color(role)).name(); };
    const bool valid = _valid == true && _findingList.isEmpty(); // green only with nothing to review
    const XmlColourTheme& theme = XmlColourTheme::atomOne(dark);
    const QString headerBackground = hex(valid ? ColorRole::primaryContainer : ColorRole::tertiaryContainer);
    const QString headerText = hex(valid ? ColorRole::onPrimaryContainer : ColorRole::onTertiaryContainer);
    // The ten values below fill %1 to %10 in that order, so a new one belongs at the end. Only the
    // border and the header follow `valid`; the panels for messages and findings keep the warning
    // colours, %7 and %8, in either case.
    const QString sheet =
        QStringLiteral(
            "QFrame#xmlPlaceholder { border: 1px solid %1; border-radius: 8px; }"
            "QFrame#xmlPlaceholder QLabel { color: %2; }"
            "QFrame#xmlFrame { border: 2px solid %3; border-radius: 8px; background: %4; }"
            "QFrame#xmlHeader { background: %5; border-top-left-radius: 6px; border-top-right-radius: 6px; }"
            "QLabel#xmlHeaderTitle { color: %6; font-weight: 600; }"
            "QLabel#xmlMessages, QLabel#xmlFindings { background: %7; color: %8; font-size: 12px; padding: 8px 12px; }"
            "#xmlText { background: transparent; color: %9; border: none; }"
            // The code's own scroll bars: a handle that stands out from the code's background in both themes.
            "#xmlText QScrollBar { background: transparent; border: none; margin: 2px; }"
            "#xmlText QScrollBar:vertical { width: 10px; }"
            "#xmlText QScrollBar:horizontal { height: 10px; }"
            "#xmlText QScrollBar::handle { background: %10; border-radius: 3px; }"
            "#xmlText QScrollBar::handle:vertical { min-height: 24px; }"
            "#xmlText QScrollBar::handle:horizontal { min-width: 24px; }"
            "#xmlText QScrollBar::add-line, #xmlText QScrollBar::sub-line { width: 0; height: 0; }"
            "#xmlText QScrollBar::add-page, #xmlText QScrollBar::sub-page { background: none; }")
            .arg(hex(ColorRole::outlineVariant),
                 hex(ColorRole::onSurfaceVariant),
                 QColor::fromRgba(valid ? kValidBorder : kWarningBorder).name(),
                 QColor::fromRgba(theme.background).name(),
                 headerBackground,
                 headerText,
                 hex(ColorRole::tertiaryContainer),
                 hex(ColorRole::onTertiaryContainer),
                 QColor::fromRgba(theme.text).name(),
                 hex(ColorRole::outline));
    if (sheet != styleSheet()) {
        setStyleSheet(sheet); // only on a change: a new sheet sends another palette change
    }
    const QColor iconColour(headerText);
    _icon->setPixmap(
        symbolIcon(valid ? QStringLiteral("check_circle") : QStringLiteral("warning"), iconColour, 16).pixmap(16, 16));
    _save->setIcon(symbolIcon(QStringLiteral("save"), iconColour, 20));
    _copyText->setIcon(symbolIcon(QStringLiteral("text_snippet"), iconColour, 20));
    // The icon gives way while copying, which leaves the left of the button to the spinner.
    _copy->setIcon(
        _copying
            ? QIcon()
            : symbolIcon(QStringLiteral("content_copy"), QColor::fromRgba(scheme.color(ColorRole::onPrimary)), 18));
    _copySpinner->setVisible(_copying);
    if (_copying) {
        // 12px from the left and centred in height: a button 32px high puts the 16px spinner at 8.
        _copySpinner->move(12, (_copy->height() - _copySpinner->height()) / 2);
    }
    // The view has to be told the theme apart from the sheet, which does not carry the colours of
    // the XML classes.
    _text->setDark(dark);
}

void XmlOutput::changeEvent(QEvent* event)
{
    // Words and colours are kept apart here: no text depends on the palette and no colour on the
    // language, so each event needs only its own half.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    } else if (event->type() == QEvent::PaletteChange) {
        restyle();
    }
    QWidget::changeEvent(event);
}

} // namespace sw
