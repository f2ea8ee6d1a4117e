/*
 * Collects a verdict on a result and emits it as one submitted() signal, either at once for a good
 * verdict or through a form for a bad one. Button handlers change a few state flags and call
 * refresh(), which derives visibility, enabled states and the height animation from them and ends
 * in retranslate() for texts, icons and colours. Sending does not switch the panel to its thanks:
 * that happens when setState() is called with submitted set. A different XML passed to setState()
 * closes the form and empties its inputs.
 */
#include "ui/widgets/feedback_widget.h"

#include "app/services/auth_service.h"
#include "app/services/clipboard_service.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/assets.h"
#include "ui/widgets/flow_layout.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace sw {

namespace {

// The first pair is for light palettes, the second for dark ones; retranslate() chooses between
// them.
constexpr QRgb kGood = 0xFF2E7D32;
constexpr QRgb kBad = 0xFFC62828;
constexpr QRgb kGoodOnDark = 0xFF81C784;
constexpr QRgb kBadOnDark = 0xFFEF9A9A;

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setObjectName(QStringLiteral("divider"));
    return line;
}

/// An outlined verdict button in its colour; highlighted, it is filled with the colour at 10 %.
void paintVerdict(QPushButton* button, QRgb colour, bool highlighted, const QString& icon)
{
    // Border and fill are the only parts that depend on the highlight. With kBad highlighted, the
    // border is #c62828 and the background rgba(198, 40, 40, 0.1); otherwise the border is grey
    // and the background transparent.
    const QColor c = QColor::fromRgba(colour);
    button->setIcon(symbolIcon(icon, c, 16));
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; font-size: 12px; border: 1px solid %2; border-radius: 16px;"
                       " padding: 4px 12px; background: %3; }")
            .arg(c.name(),
                 highlighted ? c.name() : QStringLiteral("#C8C8C8"),
                 highlighted ? QStringLiteral("rgba(%1, %2, %3, 0.1)").arg(c.red()).arg(c.green()).arg(c.blue())
                             : QStringLiteral("transparent")));
}

} // namespace

FeedbackWidget::FeedbackWidget(ClipboardService& clipboard, QWidget* parent)
    : QWidget(parent)
    , _clipboard(clipboard)
    , _openUrl([](const QUrl& url) { QDesktopServices::openUrl(url); })
    , _thanks(new QWidget)
    , _thanksText(new QLabel)
    , _form(new QWidget)
    , _question(new QLabel)
    , _good(new QPushButton)
    , _bad(new QPushButton)
    , _rewards(new QPushButton)
    , _problemForm(new QWidget)
    , _problemHeading(new QLabel)
    , _notes(new QPlainTextEdit)
    , _submit(new QPushButton)
    , _toggle(new QPushButton)
    , _editor(new QWidget)
    , _editorHeading(new QLabel)
    , _paste(new QPushButton)
    , _corrected(new QPlainTextEdit)
{
    setObjectName(QStringLiteral("feedbackPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);

    auto* thanksLayout = new QHBoxLayout(_thanks);
    thanksLayout->addStretch(1);
    auto* check = new QLabel;
    // This label is not kept as a member: retranslate() finds it by this name, so the name must be
    // set before the refresh() at the end of the constructor.
    check->setObjectName(QStringLiteral("thanksIcon"));
    thanksLayout->addWidget(check);
    _thanksText->setFocusPolicy(Qt::TabFocus); // where the keyboard waits once the feedback is sent
    thanksLayout->addWidget(_thanksText);
    thanksLayout->addStretch(1);
    layout->addWidget(_thanks);

    auto* formLayout = new QVBoxLayout(_form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    auto* verdicts = new QHBoxLayout;
    verdicts->addStretch(1);
    verdicts->addWidget(_question);
    for (QPushButton* button : {_good, _bad}) {
        button->setCursor(Qt::PointingHandCursor);
        verdicts->addWidget(button);
    }
    verdicts->addStretch(1);
    formLayout->addLayout(verdicts);
    _rewards->setProperty("look", QStringLiteral("linkButton"));
    _rewards->setCursor(Qt::PointingHandCursor);
    _rewards->setLayoutDirection(Qt::RightToLeft); // the outside-page icon after the text
    formLayout->addWidget(_rewards, 0, Qt::AlignHCenter);

    auto* problemLayout = new QVBoxLayout(_problemForm);
    problemLayout->setContentsMargins(0, 0, 0, 0);
    problemLayout->addWidget(divider());
    problemLayout->addWidget(_problemHeading);
    auto* chips = new FlowLayout(nullptr, 8);
    // The position of a chip stands for its category: refresh() compares the chip's index with the
    // enumerator's numeric value, and retranslate() labels the chips by index. This order, the
    // enumerators' values and the label array must agree.
    for (const FeedbackCategory category : {FeedbackCategory::emptySteps,
                                            FeedbackCategory::invalidXml,
                                            FeedbackCategory::wrongLogic,
                                            FeedbackCategory::incomplete,
                                            FeedbackCategory::other}) {
        auto* chip = new QPushButton;
        chip->setProperty("look", QStringLiteral("chip"));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &QPushButton::clicked, this, [this, category] {
            _selected = category; // choosing the chosen one again keeps it
            // A checkable button unchecks itself when it is pressed a second time; refresh() sets
            // the check mark again from _selected and clears it on the other chips.
            refresh();
        });
        chips->addWidget(chip);
        _chips.push_back(chip);
    }
    problemLayout->addLayout(chips);
    _notes->setProperty("look", QStringLiteral("field"));
    // Room for two lines of text plus 20 pixels for the frame and padding: a line spacing of 16
    // gives 52. It is measured once, here.
    _notes->setFixedHeight(_notes->fontMetrics().lineSpacing() * 2 + 20);
    problemLayout->addWidget(_notes);
    auto* actions = new QHBoxLayout;
    _submit->setProperty("look", QStringLiteral("dangerButton"));
    _toggle->setProperty("look", QStringLiteral("outlinedButton"));
    actions->addWidget(_submit);
    actions->addWidget(_toggle);
    actions->addStretch(1);
    problemLayout->addLayout(actions);
    formLayout->addWidget(_problemForm);

    auto* editorLayout = new QVBoxLayout(_editor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->addWidget(divider());
    auto* editorHead = new QHBoxLayout;
    editorHead->addWidget(_editorHeading);
    editorHead->addStretch(1);
    _paste->setProperty("look", QStringLiteral("linkButton"));
    editorHead->addWidget(_paste);
    editorLayout->addLayout(editorHead);
    _corrected->setProperty("look", QStringLiteral("field"));
    _corrected->setFont(monospaceFont(11));
    _corrected->setMaximumHeight(80);
    editorLayout->addWidget(_corrected);
    formLayout->addWidget(_editor);
    layout->addWidget(_form);

    // A good verdict carries no category, script or notes, and needs no form.
    connect(_good, &QPushButton::clicked, this, [this] { emit submitted({Feedback::good, {}, {}, {}}); });
    connect(_bad, &QPushButton::clicked, this, [this] {
        // This only opens the form; pressing the button again leaves it open. A new XML in
        // setState() closes it.
        _showProblemForm = true;
        refresh();
    });
    connect(_rewards, &QPushButton::clicked, this, [this] {
        // The language is asked for at each press, so the page follows a later change of language.
        // Without a getter from setLanguage() the page is the English one.
        const QString code = _language ? _language() : QStringLiteral("en");
        _openUrl(QUrl(AuthService::websitePage(code, QStringLiteral("feedback-rewards"))));
    });
    connect(_submit, &QPushButton::clicked, this, &FeedbackWidget::submitBad);
    connect(_toggle, &QPushButton::clicked, this, [this] {
        // Hiding the editor keeps its text, but submitBad() sends that text only while the editor
        // is shown.
        _showXmlEditor = !_showXmlEditor;
        refresh();
    });
    connect(_paste, &QPushButton::clicked, this, &FeedbackWidget::pasteFromFileMaker);
    _resize.setDuration(200);
    _resize.setEasingCurve(QEasingCurve::InOutCubic);
    // Each step pins the minimum and maximum height to the same value, so the surrounding layout
    // has to follow the animation.
    connect(&_resize, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        setFixedHeight(value.toInt());
    });
    // Once the run reaches its end the limits are lifted, and the layout sizes the panel by its
    // content again. A run that is stopped early does not get here, which is why refresh() lifts
    // them as well.
    connect(&_resize, &QVariantAnimation::finished, this, [this] {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    });
    refresh();
    // The parts by name, as tests and the screenshot tool find them.
    _good->setObjectName(QStringLiteral("goodButton"));
    _bad->setObjectName(QStringLiteral("badButton"));
    _rewards->setObjectName(QStringLiteral("rewardsLink"));
    _notes->setObjectName(QStringLiteral("notesField"));
    _submit->setObjectName(QStringLiteral("submitButton"));
    _toggle->setObjectName(QStringLiteral("editorToggle"));
    _paste->setObjectName(QStringLiteral("pasteButton"));
    _corrected->setObjectName(QStringLiteral("correctedField"));
}

void FeedbackWidget::setState(bool submitted, const QString& xml)
{
    if (xml == _xml && submitted == _submitted) {
        return; // the screen refreshes often (every key typed): nothing changed here
    }
    if (xml != _xml) {
        // A new result: everything back to closed and empty.
        _xml = xml;
        // Notes, category and correction belong to the previous XML and must not be sent with the
        // new one. When only the submitted flag changes, this block is skipped and the inputs
        // stay.
        _corrected->clear();
        _notes->clear();
        _showProblemForm = false;
        _showXmlEditor = false;
        _selected.reset();
    }
    _submitted = submitted;
    refresh();
}

void FeedbackWidget::submitBad()
{
    // The category is passed on as it stands. The submit button is enabled only while one is
    // selected, so a press always brings a category.
    FeedbackSubmission submission{Feedback::bad, _selected, {}, {}};
    const QString corrected = _corrected->toPlainText();
    // Trimming is only the test for blank text here. A hidden editor or one with nothing but
    // whitespace leaves correctedXml unset.
    if (_showXmlEditor && !corrected.trimmed().isEmpty()) {
        submission.correctedXml = corrected; // as pasted: leading blank lines included
    }
    // Notes, unlike the script, are sent trimmed: "  wrong field " becomes "wrong field", and
    // whitespace alone leaves them unset.
    const QString notes = _notes->toPlainText().trimmed();
    if (!notes.isEmpty()) {
        submission.notes = notes;
    }
    emit submitted(submission);
}

void FeedbackWidget::pasteFromFileMaker()
{
    // While this is set, refresh() disables the paste button and changes its caption, so a second
    // read cannot be started from it before the first one ends.
    _isPasting = true;
    refresh();
    // The coroutine takes its values as parameters, not captures: parameters are copied into its
    // frame, while captures would die with the temporary lambda at the first suspension. The
    // QPointer turns null if the panel is destroyed during the wait.
    [](QPointer<FeedbackWidget> self, ClipboardService* clipboard) -> QCoro::Task<void> {
        const std::optional<QString> text =
            co_await withoutBridgeAs(clipboard->readFromFileMaker(), std::optional<QString>());
        if (!self) {
            co_return;
        }
        // Without text the field keeps what it had, but the pasting state below still has to end.
        if (text) {
            self->_corrected->setPlainText(*text);
        }
        self->_isPasting = false;
        self->refresh();
    }(this, &_clipboard);
}

void FeedbackWidget::refresh()
{
    // Taken before any part is shown or hidden, as the starting height of the animation. During a
    // running animation this is the height reached so far, so a new run continues from there.
    const int before = height();
    // True when at least one part is about to change its visibility, in either direction: a hidden
    // form that should be shown gives true == true, and so does a visible one that should be
    // hidden, with false == false.
    const bool grows = _problemForm->isHidden() == _showProblemForm
                       || _editor->isHidden() == (_showProblemForm && _showXmlEditor)
                       || _thanks->isHidden() == _submitted;
    // Sent from the form: the keyboard stays in the panel, on its thanks, rather than falling out of the tab.
    const bool focusInForm = _submitted && _form->isVisible() && _form->isAncestorOf(window()->focusWidget());
    _thanks->setVisible(_submitted);
    _form->setVisible(!_submitted);
    // The focus was looked up before the form was hidden, since hiding a focused widget moves the
    // focus elsewhere. The label can take it only now that its parent is visible.
    if (focusInForm) {
        _thanksText->setFocus(Qt::OtherFocusReason);
    }
    _problemForm->setVisible(_showProblemForm);
    _editor->setVisible(_showProblemForm && _showXmlEditor);
    if (grows && isVisible()) {
        // The panel changes its size over 200 ms rather than jumping.
        _resize.stop();
        // Stopping does not emit finished(), so limits from an interrupted run are lifted here. If
        // the heights turn out equal, no new run starts and the panel would otherwise stay pinned.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        const int after = sizeHint().height();
        if (after != before) {
            _resize.setStartValue(before);
            _resize.setEndValue(after);
            _resize.start();
        }
    }
    for (std::size_t i = 0; i < _chips.size(); ++i) {
        // Without a selection every chip is unchecked; a category with the value 2 checks the
        // third one.
        _chips[i]->setChecked(_selected && static_cast<std::size_t>(*_selected) == i);
    }
    _submit->setEnabled(_selected.has_value());
    _paste->setEnabled(!_isPasting);
    // This comes last and on every refresh, because some captions, icons and the highlight depend
    // on the flags as well as on the language.
    retranslate();
}

void FeedbackWidget::retranslate()
{
    const ColorScheme& scheme = activeScheme();
    const QColor primary = QColor::fromRgba(scheme.color(ColorRole::primary));
    _thanksText->setText(tr("Feedback sent. Thank you!"));
    _thanksText->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(primary.name()));
    if (auto* icon = _thanks->findChild<QLabel*>(QStringLiteral("thanksIcon"))) {
        icon->setPixmap(symbolIcon(QStringLiteral("check_circle"), primary, 18).pixmap(18, 18));
    }
    _question->setText(tr("Is the result correct?"));
    _good->setText(tr("Correct"));
    _bad->setText(tr("Incorrect"));
    const bool dark = isDarkPalette(QApplication::palette());
    paintVerdict(_good, dark ? kGoodOnDark : kGood, false, QStringLiteral("thumb_up"));
    paintVerdict(_bad, dark ? kBadOnDark : kBad, _showProblemForm, QStringLiteral("thumb_down"));
    _rewards->setText(tr("Detailed feedback earns credits."));
    _rewards->setIcon(symbolIcon(QStringLiteral("open_in_new"), primary, 14));
    _problemHeading->setText(tr("What's the problem?"));
    const QString labels[] = {tr("Empty / unfilled steps"),
                              tr("Invalid XML in FileMaker"),
                              tr("Incorrect logic"),
                              tr("Incomplete script"),
                              tr("Other")};
    // The labels are indexed by chip, so there must be at least as many labels as categories in
    // the constructor.
    for (std::size_t i = 0; i < _chips.size(); ++i) {
        _chips[i]->setText(labels[i]);
    }
    _notes->setPlaceholderText(tr("Additional details (optional)"));
    _submit->setText(tr("Submit feedback"));
    _toggle->setText(_showXmlEditor ? tr("Hide editor") : tr("Paste corrected script"));
    _toggle->setIcon(symbolIcon(_showXmlEditor ? QStringLiteral("edit_off") : QStringLiteral("edit"), primary, 16));
    _editorHeading->setText(tr("Corrected script:"));
    _paste->setText(_isPasting ? tr("Pasting...") : tr("Paste from FileMaker"));
    _paste->setIcon(symbolIcon(QStringLiteral("content_paste"), primary, 16));
    _corrected->setPlaceholderText(tr("Paste the corrected script using the button above"));
}

void FeedbackWidget::changeEvent(QEvent* event)
{
    // Icons and style sheets are made with fixed colours, so a palette change needs them rebuilt
    // just as a language change needs new texts.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

} // namespace sw
