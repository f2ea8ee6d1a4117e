/*
 * Lists stored generations, opens one in a dialog and sends ratings back. HistoryScreen::refresh()
 * turns the history notifier's state into one of four pages; for a filled list it resets _unbuilt
 * and _built, and buildMore() then makes HistoryItem widgets in batches as the user scrolls. An
 * item only emits opened and rated, and the screen acts on them with openDetail() or
 * submitFeedback(). The dialog shows a stored explanation or stored XML, copies it through the
 * clipboard service, closes, and reports the outcome with copied, which the screen shows as a
 * notice.
 */
#include "ui/screens/history_screen.h"

#include "app/providers/history_notifier.h"
#include "app/providers/provider_container.h"
#include "app/services/clipboard_service.h"
#include "platform/system_locale.h"
#include "ui/screens/guarded_task.h"
#include "ui/screens/screen_parts.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/assets.h"
#include "ui/widgets/spinner.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace sw {

namespace {

// Opaque ARGB values that stay the same in every theme, unlike the colours taken from
// activeScheme().
constexpr QRgb kGreen = 0xFF2E7D32;
constexpr QRgb kRed = 0xFFC62828;
constexpr QRgb kGrey = 0xFF9E9E9E;

} // namespace

// Takes the system's decimal separator into account when the stored output is turned into a
// snippet. Returns nothing when the row yields no snippet, and the dialog then offers no XML and
// no copy for FileMaker.
std::optional<StoredResult> storedResultOf(const Generation& generation)
{
    const std::optional<ConvertedSnippet> snippet = storedSnippetOf(generation, systemUsesCommaDecimal());
    if (!snippet) {
        return std::nullopt;
    }
    return StoredResult{QString::fromStdString(snippet->xml), snippet->kind};
}

HistoryItem::HistoryItem(const Generation& generation, QWidget* parent)
    : QFrame(parent)
    , _generation(generation)
    , _status(new QLabel)
    , _badge(new QLabel)
    , _time(new QLabel)
    , _prompt(new QLabel)
    , _up(makeIconButton())
    , _down(makeIconButton())
{
    setObjectName(QStringLiteral("historyItem"));
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 10);
    auto* top = new QHBoxLayout;
    top->addWidget(_status);
    _badge->setObjectName(QStringLiteral("typeBadge"));
    // A row without a type has no badge; retranslate() leaves the badge's text alone in the same
    // case.
    _badge->setVisible(generation.type.has_value());
    top->addWidget(_badge);
    top->addStretch(1);
    _time->setProperty("look", QStringLiteral("mutedText"));
    _time->setText(timeText(generation.createdAt));
    top->addWidget(_time);
    layout->addLayout(top);
    _prompt->setWordWrap(true);
    _prompt->setObjectName(QStringLiteral("historyPrompt"));
    layout->addWidget(_prompt);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(_up);
    bottom->addWidget(_down);
    layout->addLayout(bottom);
    // The item does not recolour its own thumbs on a click. It only reports the verdict, and the
    // colours follow the feedback stored in _generation.
    connect(_up, &QToolButton::clicked, this, [this] { emit rated(Feedback::good); });
    connect(_down, &QToolButton::clicked, this, [this] { emit rated(Feedback::bad); });
    retranslate();
    // The parts by name, as tests and the screenshot tool find them.
    _up->setObjectName(QStringLiteral("helpfulButton"));
    _down->setObjectName(QStringLiteral("notHelpfulButton"));
    _time->setObjectName(QStringLiteral("timeLabel"));
}

QString HistoryItem::timeText(const TimePoint& when)
{
    // The time is written in UTC and in the C locale, so a row reads the same whatever the
    // machine's time zone or the chosen language: 86,400,000 ms after the epoch gives "Jan 2, 1970
    // 00:00".
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    return QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()),
                                 QStringLiteral("MMM d, yyyy HH:mm"));
}

QString HistoryItem::kindName(GenerationType type)
{
    switch (type) {
    case GenerationType::steps:
        return tr("Steps");
    case GenerationType::scripts:
        return tr("Scripts");
    case GenerationType::customFunction:
        return tr("Custom function");
    case GenerationType::improve:
        return tr("Improve");
    case GenerationType::explain:
        return tr("Explain");
    default:
        // data() passes a bare pointer, so the name that toString() returns has to end in a null
        // character. These names are not translated.
        return QString::fromLatin1(toString(type).data()); // the older rows' own names
    }
}

// Static, so that the detail dialog shows the same title as the list. The two translated phrases
// are passed in because historyTitleOf() works with plain standard strings and does no translation
// here.
QString HistoryItem::title(const Generation& generation)
{
    return QString::fromStdString(historyTitleOf(
        generation, tr("Fix the problems found by Explain").toStdString(), tr("Pasted steps").toStdString()));
}

// Puts the prompt into its label, cut to the label's present width. It always starts from the full
// title and not from the label's text, so a prompt cut in a narrow window grows back when the
// window widens.
void HistoryItem::elidePrompt()
{
    // At most two lines, cut with an ellipsis: the longest start of the title that fits in two lines.
    const QString prompt = title(_generation).simplified();
    const QFontMetrics metrics(_prompt->font());
    // Before the first layout the label's width means little, so at least 100 pixels are assumed;
    // the resize that follows measures again.
    const int width = std::max(100, _prompt->width());
    const int twoLines = metrics.lineSpacing() * 2;
    // The rectangle is 10000 high so that only the width limits the text. With a line spacing of
    // 15, for example, a text fits while its wrapped height is 30 or less.
    auto fits = [&](const QString& text) {
        return metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text).height() <= twoLines;
    };
    if (fits(prompt)) {
        _prompt->setText(prompt);
        return;
    }
    qsizetype low = 0;
    qsizetype high = prompt.size();
    // Binary search for the longest prefix that fits together with its ellipsis. low is a length
    // known to fit, or 0, and high is the longest still possible. mid is rounded up so that low =
    // mid makes progress: with low 3 and high 4, mid is 4, while rounding down would give 3 again
    // and never end.
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (fits(prompt.left(mid) + QStringLiteral("\u2026"))) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    _prompt->setText(prompt.left(low) + QStringLiteral("\u2026"));
}

// Sets the texts, icons and colours in one go. The constructor relies on it for the first fill,
// and a language change runs it again.
void HistoryItem::retranslate()
{
    _status->setPixmap(symbolIcon(_generation.success ? QStringLiteral("check_circle") : QStringLiteral("error"),
                                  QColor::fromRgba(_generation.success ? kGreen : kRed),
                                  18)
                           .pixmap(18, 18));
    _status->setToolTip(_generation.success ? tr("Succeeded") : tr("Failed"));
    if (_generation.type) {
        _badge->setText(kindName(*_generation.type));
    }
    const ColorScheme& scheme = activeScheme();
    _badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 6px; padding: 1px 8px;"
                                         " font-size: 11px;")
                              .arg(QColor::fromRgba(scheme.color(ColorRole::primaryContainer)).name(),
                                   QColor::fromRgba(scheme.color(ColorRole::onPrimaryContainer)).name()));
    // The feedback holds one verdict at most, so one thumb at most is coloured; both are grey
    // while the row is unrated.
    const bool good = _generation.feedback == Feedback::good;
    const bool bad = _generation.feedback == Feedback::bad;
    _up->setIcon(symbolIcon(QStringLiteral("thumb_up"), QColor::fromRgba(good ? kGreen : kGrey), 18));
    _down->setIcon(symbolIcon(QStringLiteral("thumb_down"), QColor::fromRgba(bad ? kRed : kGrey), 18));
    _up->setToolTip(tr("Helpful"));
    _down->setToolTip(tr("Not helpful"));
    _up->setAccessibleName(_up->toolTip());
    _down->setAccessibleName(_down->toolTip());
    // The selector names the object, so the background applies to this frame and not to the labels
    // and buttons inside it. It matches only while the object name stays historyItem.
    setStyleSheet(QStringLiteral("QFrame#historyItem { background: %1; border-radius: 12px; }"
                                 "QFrame#historyItem:hover { background: %2; }")
                      .arg(QColor::fromRgba(scheme.color(ColorRole::surfaceContainerLow)).name(),
                           QColor::fromRgba(scheme.color(ColorRole::surfaceContainer)).name()));
    elidePrompt();
}

void HistoryItem::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the item cancels the click, as with a button. The slot behind opened
    // shows its dialog without waiting for it, so the item still exists when the base class gets
    // the event below.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit opened();
    }
    QFrame::mouseReleaseEvent(event);
}

void HistoryItem::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The line breaks depend on the width, so the cut has to be found again after each resize.
    elidePrompt();
}

void HistoryItem::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QFrame::changeEvent(event);
}

namespace {

/// Waits for a copy (the copy holds its own text), then closes the dialog and says how it went.
QCoro::Task<void> copyThenClose(QPointer<GenerationDetailDialog> self, QCoro::Task<bool> copying)
{
    // The dialog can be closed and deleted while the copy is running, so it is held through a
    // QPointer and looked at only after the wait.
    const bool ok = co_await withoutBridgeAs(std::move(copying), false);
    // A dialog that the user has already closed may still await deletion. The visibility check
    // keeps it from finishing a second time, and no notice is shown for that copy.
    if (self && self->isVisible()) {
        // accept() emits finished, so the screen forgets the dialog before the notice appears.
        // Deletion on close is deferred to the event loop, which is why copied can still be
        // emitted on the next line.
        self->accept();
        emit self->copied(ok);
    }
}

} // namespace

// Builds one of three layouts: an explanation with a text copy, XML with a copy for FileMaker, or
// just the title and Close when the row holds neither. The widgets of a branch are created only in
// that branch, so code outside it must not count on them.
GenerationDetailDialog::GenerationDetailDialog(const Generation& generation,
                                               ClipboardService& clipboard,
                                               QWidget* parent)
    : QDialog(parent)
    , _clipboard(clipboard)
    , _result(storedResultOf(generation))
    , _prompt(new QLabel(HistoryItem::title(generation)))
    , _close(new QPushButton(tr("Close")))
{
    setObjectName(QStringLiteral("generationDetail"));
    setWindowTitle(tr("Generation Details"));
    setFixedWidth(600);
    const ColorScheme& scheme = activeScheme();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    auto* title = new QLabel(windowTitle());
    title->setProperty("look", QStringLiteral("dialogTitle"));
    layout->addWidget(title);
    // An explanation is listed by its script; anything else by what was asked.
    auto* promptHeading = new QLabel(generation.type == GenerationType::explain ? tr("Script:") : tr("Prompt:"));
    promptHeading->setStyleSheet(QStringLiteral("font-weight: 700;"));
    layout->addWidget(promptHeading);
    _prompt->setWordWrap(true);
    _prompt->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _prompt->setMaximumHeight(120);
    layout->addWidget(_prompt);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    // The box of the stored output, in the theme's colours (dark in the dark theme).
    const QString boxStyle = QStringLiteral("%1 { background: %2; color: %3; border-radius: 6px; border: none;"
                                            " padding: 6px; }");
    const QString boxBackground = QColor::fromRgba(scheme.color(ColorRole::surfaceContainerHighest)).name();
    const QString boxText = QColor::fromRgba(scheme.color(ColorRole::onSurface)).name();
    const QColor primary = QColor::fromRgba(scheme.color(ColorRole::primary));
    // Checked before _result, so a row with a stored explanation is shown as text even if a
    // snippet could be made from it.
    if (const std::optional<std::string> explanation = storedExplanationOf(generation)) {
        // An explanation: read as it was shown, and copied as text; there is nothing for FileMaker in it.
        _explanation = QString::fromStdString(*explanation);
        auto* heading = new QLabel(tr("Explanation:"));
        heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
        layout->addWidget(heading);
        auto* text = new QTextBrowser;
        text->setObjectName(QStringLiteral("detailExplanation"));
        // A click on a link must not make the browser load it in place of the explanation.
        text->setOpenLinks(false);
        // All three arguments go into a single arg() call, which replaces them together. The
        // selector repeats the object name set above, and the box loses its colours if the two
        // differ.
        text->setStyleSheet(boxStyle.arg(QStringLiteral("QTextBrowser#detailExplanation"), boxBackground, boxText));
        renderExplanation(*text->document(), _explanation, font());
        text->moveCursor(QTextCursor::Start); // read from its beginning
        text->setMinimumHeight(160);
        text->setMaximumHeight(420);
        layout->addWidget(text);
        _copyText = new QPushButton(tr("Copy as text"));
        _copyText->setObjectName(QStringLiteral("copyTextButton"));
        _copyText->setProperty("look", QStringLiteral("linkButton"));
        _copyText->setIcon(symbolIcon(QStringLiteral("content_copy"), primary, 18));
        actions->addWidget(_copyText);
        connect(_copyText, &QPushButton::clicked, this, [this] {
            // Disabled so that a second click cannot start another copy. It is not enabled again,
            // since the dialog closes when the copy ends, whether it worked or not.
            _copyText->setEnabled(false);
            copyThenClose(this, _clipboard.copyPlainText(_explanation));
        });
    } else if (_result) {
        auto* xmlHeading = new QLabel(tr("XML Output:"));
        xmlHeading->setStyleSheet(QStringLiteral("font-weight: 700;"));
        layout->addWidget(xmlHeading);
        // The box shows the same string that the button below copies, both taken from _result.
        _xml = new QPlainTextEdit(_result->xml);
        _xml->setObjectName(QStringLiteral("detailXml"));
        _xml->setReadOnly(true);
        _xml->setFont(monospaceFont(11));
        _xml->setMaximumHeight(280);
        _xml->setStyleSheet(boxStyle.arg(QStringLiteral("QPlainTextEdit#detailXml"), boxBackground, boxText));
        layout->addWidget(_xml);
        _copy = new QPushButton(tr("Copy for FileMaker"));
        _copy->setObjectName(QStringLiteral("copyButton"));
        _copy->setProperty("look", QStringLiteral("linkButton"));
        _copy->setIcon(symbolIcon(QStringLiteral("content_copy"), primary, 18));
        actions->addWidget(_copy);
        connect(_copy, &QPushButton::clicked, this, [this] {
            _copy->setEnabled(false);
            copyThenClose(this, _clipboard.copyToFileMaker(_result->xml, _result->format));
        });
    }
    _close->setProperty("look", QStringLiteral("linkButton"));
    actions->addWidget(_close);
    layout->addLayout(actions);
    // Closing goes through reject(), which emits finished but not copied, so the screen drops its
    // pointer and shows no notice.
    connect(_close, &QPushButton::clicked, this, &QDialog::reject);
    // The parts by name, as tests and the screenshot tool find them.
    _close->setObjectName(QStringLiteral("closeButton"));
}

HistoryScreen::HistoryScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , _container(container)
    , _back(makeIconButton())
    , _title(new QLabel)
    , _refresh(makeIconButton())
    , _pages(new QStackedWidget)
    , _loading(new QWidget)
    , _error(new QWidget)
    , _errorIcon(new QLabel)
    , _errorText(new QLabel)
    , _retry(new QPushButton)
    , _empty(new QLabel)
    , _scroll(new QScrollArea)
    , _list(new QWidget)
    , _listLayout(new QVBoxLayout(_list))
    , _notices(new Notices)
{
    setObjectName(QStringLiteral("historyScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 12);
    auto* bar = new QHBoxLayout;
    bar->addWidget(_back);
    _title->setProperty("look", QStringLiteral("dialogTitle"));
    bar->addWidget(_title, 1);
    bar->addWidget(_refresh);
    layout->addLayout(bar);

    auto* loadingLayout = new QVBoxLayout(_loading);
    loadingLayout->addWidget(new Spinner(40), 0, Qt::AlignCenter);
    auto* errorLayout = new QVBoxLayout(_error);
    errorLayout->addStretch(1);
    errorLayout->addWidget(_errorIcon, 0, Qt::AlignHCenter);
    _errorText->setWordWrap(true);
    _errorText->setAlignment(Qt::AlignCenter);
    errorLayout->addWidget(_errorText);
    _retry->setProperty("look", QStringLiteral("primaryButton"));
    errorLayout->addWidget(_retry, 0, Qt::AlignHCenter);
    errorLayout->addStretch(1);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setProperty("look", QStringLiteral("screenSubtitle"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _listLayout->setContentsMargins(0, 0, 6, 0);
    _listLayout->setSpacing(8);
    _scroll->setWidget(_list);
    // The casts give the braced list a single element type, without which the loop does not
    // compile. refresh() picks pages by pointer, so their order here has no effect.
    for (QWidget* page : {_loading, _error, static_cast<QWidget*>(_empty), static_cast<QWidget*>(_scroll)}) {
        _pages->addWidget(page);
    }
    layout->addWidget(_pages, 1);
    _notices->floatOver(this); // over the bottom edge, taking no room

    HistoryNotifier& history = _container.historyNotifierProvider();
    connect(_back, &QToolButton::clicked, this, &HistoryScreen::closed);
    // The notifier is captured by reference and belongs to the container, so the container has to
    // outlive this screen.
    connect(_refresh, &QToolButton::clicked, this, [&history] { history.refresh(); });
    connect(_retry, &QPushButton::clicked, this, [&history] { history.refresh(); });
    connect(&history, &HistoryNotifier::stateChanged, this, &HistoryScreen::refresh);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // The next batch is made once less than one window's height remains below. With a maximum
        // of 3000 and a viewport of 600 this starts at 2400, so new rows are usually there before
        // the user reaches the end.
        if (value >= _scroll->verticalScrollBar()->maximum() - _scroll->viewport()->height()) {
            buildMore();
        }
    });
    connect(_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        // A list shorter than the window shows more at once.
        if (maximum == 0 && unbuiltCount() > 0) {
            // With a maximum of 0 there is nothing to scroll, so valueChanged would never ask for
            // more. The call waits for the event loop because the range changes in the middle of a
            // layout pass, where adding widgets would disturb it.
            QTimer::singleShot(0, this, &HistoryScreen::buildMore);
        }
    });
    retranslate();
    // The parts by name, as tests and the screenshot tool find them.
    _back->setObjectName(QStringLiteral("backButton"));
    _refresh->setObjectName(QStringLiteral("refreshButton"));
    _empty->setObjectName(QStringLiteral("emptyLabel"));
    _errorText->setObjectName(QStringLiteral("errorLabel"));
    _retry->setObjectName(QStringLiteral("retryButton"));
}

// Returns the items built so far, which can be fewer than the generations loaded.
QList<HistoryItem*> HistoryScreen::items() const
{
    return _list->findChildren<HistoryItem*>();
}

void HistoryScreen::openDetail(const Generation& generation)
{
    // One dialog at a time: a further request is ignored while _detail is set.
    if (_detail != nullptr) {
        return;
    }
    _detail = new GenerationDetailDialog(generation, _container.clipboardServiceProvider(), this);
    _detail->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog deletes itself on closing, so the pointer is cleared here; otherwise it would
    // dangle and block every later openDetail().
    connect(_detail, &QDialog::finished, this, [this] { _detail = nullptr; });
    connect(_detail, &GenerationDetailDialog::copied, this, [this](bool ok) {
        _notices->show(ok ? Notices::Kind::success : Notices::Kind::error, ok ? tr("Copied!") : tr("Failed to copy"));
    });
    // open() returns at once, so the outcome arrives through the two signals connected above,
    // which therefore have to be connected first.
    _detail->open();
}

// Picks the page in a fixed order: loading, error, empty, list. The first three return early and
// leave the old items in the hidden list; they are replaced when a filled list next arrives.
void HistoryScreen::refresh()
{
    const HistoryNotifier::State& state = _container.historyNotifierProvider().state();
    if (state.isLoading()) {
        _pages->setCurrentWidget(_loading);
        return;
    }
    if (state.hasError()) {
        _errorText->setText(tr("Error: %1").arg(QString::fromStdString(state.error)));
        _pages->setCurrentWidget(_error);
        return;
    }
    // A state without a value is treated like an empty list.
    const std::vector<Generation> generations = state.value.value_or(std::vector<Generation>{});
    if (generations.empty()) {
        _pages->setCurrentWidget(_empty);
        return;
    }
    // Removing a layout item does not delete its widget, so both are deleted. The closing stretch
    // has no widget, and deleting null does nothing.
    while (QLayoutItem* item = _listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The stretch goes in before any item because buildMore() inserts above the last entry. It
    // also keeps a short list at the top of the window.
    _listLayout->addStretch(1);
    // _unbuilt holds the whole list, including rows that already have a widget; _built counts how
    // many of them do. The two are reset together, or buildMore() would skip rows.
    _unbuilt.assign(generations.begin(), generations.end());
    _built = 0;
    buildMore();
    _pages->setCurrentWidget(_scroll);
}

void HistoryScreen::buildMore()
{
    // Items are made as the list scrolls towards them: a batch at a time, while the end is within a screen.
    constexpr std::size_t kBatch = 20;
    // For 45 generations the calls stop at 20, 40 and 45. After that until equals _built and
    // further calls do nothing, so the scroll handler may call this freely.
    const std::size_t until = std::min(_unbuilt.size(), _built + kBatch);
    for (; _built < until; ++_built) {
        const Generation& generation = _unbuilt[_built];
        auto* item = new HistoryItem(generation);
        // The lambda takes its own copy of the generation, because a later refresh() replaces the
        // contents of _unbuilt that the reference points into.
        connect(item, &HistoryItem::opened, this, [this, generation] { openDetail(generation); });
        connect(item, &HistoryItem::rated, this, [this, id = generation.id](Feedback feedback) {
            // A failure is not shown: the item keeps its verdict, as the list was not reloaded.
            whenDone(this, _container.historyNotifierProvider().submitFeedback(id, feedback), [](const auto&) {});
        });
        // Only the stretch is there at first, so the first item goes to index 0; with 20 items the
        // count is 21 and the next one goes to index 20, which keeps the notifier's order.
        _listLayout->insertWidget(_listLayout->count() - 1, item); // above the closing stretch
    }
}

// The subtraction is unsigned and must not go below zero. It cannot, since buildMore() stops at
// the list's size and refresh() sets _built to 0 with each new list.
std::size_t HistoryScreen::unbuiltCount() const
{
    return _unbuilt.size() - _built;
}

void HistoryScreen::retranslate()
{
    const ColorScheme& scheme = activeScheme();
    const QColor muted = QColor::fromRgba(scheme.color(ColorRole::onSurfaceVariant));
    _back->setIcon(symbolIcon(QStringLiteral("arrow_back"), muted, 22));
    _back->setToolTip(tr("Back"));
    _back->setAccessibleName(_back->toolTip());
    _title->setText(tr("Generation History"));
    _refresh->setIcon(symbolIcon(QStringLiteral("refresh"), muted, 22));
    _refresh->setToolTip(tr("Refresh"));
    _refresh->setAccessibleName(_refresh->toolTip());
    _errorIcon->setPixmap(symbolIcon(QStringLiteral("error"), QColor::fromRgba(kRed), 40).pixmap(40, 40));
    _retry->setText(tr("Retry"));
    _empty->setText(tr("No generations yet. Start creating!"));
    // In the constructor this is the first look at the notifier's state, so a history already
    // loaded appears without a signal. After a language change it makes the error text and the
    // items anew, starting again from the first batch.
    refresh();
}

void HistoryScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

} // namespace sw
