/*
 * Takes a FileMaker script from the clipboard and holds it as a card that can be copied as text or
 * closed. Pasting reads asynchronously, checks the text, and only then stores it through
 * setScript(), which swaps the paste button and hint for the card and emits changed(). Closing
 * uses the same method with no script. Results the user should know of go out through the notice()
 * signal, and the card's text is supplied separately through setDescription().
 */
#include "ui/widgets/pasted_script_card.h"

#include "app/services/clipboard_service.h"
#include "core/steps/fm_xml_reader.h"
#include "core/steps/script_text.h"
#include "platform/host_text.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/assets.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace sw {

namespace {

// Exactly 200 steps are still accepted. The message in paste() spells the number out, so both must
// change together.
constexpr std::int64_t kMaxPastedSteps = 200;

} // namespace

PastedScriptCard::PastedScriptCard(ClipboardService& clipboard, const QString& name, QWidget* parent)
    : QWidget(parent)
    , _clipboard(clipboard)
    , _paste(new QPushButton)
    , _card(new QFrame)
    , _icon(new QLabel)
    , _text(new QLabel)
    , _copyText(new QToolButton)
    , _close(new QToolButton)
    , _hint(new QLabel)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The name is a prefix for the object names of the parts, which keeps the parts of several
    // cards apart.
    _paste->setObjectName(name + QStringLiteral("PasteButton"));
    _paste->setProperty("look", QStringLiteral("outlinedButton"));
    _paste->setCursor(Qt::PointingHandCursor);
    layout->addWidget(_paste);
    // What to do first, while nothing is pasted.
    _hint->setObjectName(name + QStringLiteral("PasteHint"));
    _hint->setProperty("look", QStringLiteral("mutedText"));
    _hint->setWordWrap(true);
    layout->addSpacing(6);
    layout->addWidget(_hint);
    connect(_paste, &QPushButton::clicked, this, &PastedScriptCard::paste);

    _card->setProperty("look", QStringLiteral("outlinedCard"));
    auto* row = new QHBoxLayout(_card);
    row->setContentsMargins(12, 6, 6, 6);
    row->addWidget(_icon);
    _text->setObjectName(name + QStringLiteral("CardText"));
    row->addWidget(_text, 1);
    _copyText->setObjectName(name + QStringLiteral("CardCopyText"));
    _copyText->setProperty("look", QStringLiteral("iconButton"));
    _copyText->setCursor(Qt::PointingHandCursor);
    row->addWidget(_copyText);
    _close->setObjectName(name + QStringLiteral("CardClose"));
    _close->setProperty("look", QStringLiteral("iconButton"));
    _close->setCursor(Qt::PointingHandCursor);
    row->addWidget(_close);
    _card->hide();
    layout->addWidget(_card);
    connect(_copyText, &QToolButton::clicked, this, &PastedScriptCard::copyAsText);
    // Closing goes through setScript() so that changed() is emitted for it too.
    connect(_close, &QToolButton::clicked, this, [this] { setScript(std::nullopt); });
    retranslate();
}

QString PastedScriptCard::nameOf(const ScriptInfo& info)
{
    return info.scriptName ? QString::fromStdString(*info.scriptName) : tr("Script");
}

QString PastedScriptCard::summaryOf(const ScriptInfo& info)
{
    // Functions are described only when there are no steps; otherwise the script text below is
    // used. A single function shows its parameter count, several show only how many there are.
    if (info.customFunctionCount > 0 && info.stepCount == 0) {
        return info.customFunctionCount == 1
                   ? tr("Custom function \u2014 %n parameter(s)", nullptr, static_cast<int>(info.parameterCount))
                   : tr("%n custom function(s)", nullptr, static_cast<int>(info.customFunctionCount));
    }
    // Several scripts are counted, not named after the first; their steps are all the scripts' steps.
    const QString what =
        info.scriptCount > 1 ? tr("%n script(s)", nullptr, static_cast<int>(info.scriptCount)) : nameOf(info);
    // tr() fills in %n before arg() inserts the name, so a script name containing "%n" stays
    // intact. Three scripts with 40 steps in all give the counts 3 and 40.
    return tr("%1 \u2014 %n step(s)", nullptr, static_cast<int>(info.stepCount)).arg(what);
}

void PastedScriptCard::setScript(std::optional<PastedScript> script)
{
    // The script is stored before changed() is emitted, so a receiver sees the new state. The
    // button with its hint and the card are never wanted together: both follow from whether a
    // script is held.
    _script = std::move(script);
    _paste->setVisible(!_script);
    _hint->setVisible(!_script);
    _card->setVisible(_script.has_value());
    emit changed();
}

void PastedScriptCard::setDescription(const QString& text)
{
    _text->setText(text);
}

void PastedScriptCard::paste()
{
    // The widget and the service are parameters, so they live in the coroutine's frame across the
    // wait; captures would be lost with the temporary lambda. The QPointer is checked after the
    // wait because the card may have been destroyed meanwhile.
    [](QPointer<PastedScriptCard> self, ClipboardService* clipboard) -> QCoro::Task<void> {
        const std::optional<QString> text =
            co_await withoutBridgeAs(clipboard->readFromFileMaker(), std::optional<QString>());
        if (!self) {
            co_return;
        }
        // Each refusal from here on returns before setScript(), so the held script stays as it was
        // and changed() is not emitted.
        if (!text) {
            emit self->notice(Notices::Kind::warning, tr("No FileMaker script found in clipboard."));
            co_return;
        }
        const QByteArray bytes = text->toUtf8();
        // The format is checked before inspect() counts anything, so that other clipboard text
        // gets its own message.
        if (!FmXmlInspector::isFmXml(viewOf(bytes))) {
            emit self->notice(Notices::Kind::warning, tr("The clipboard content is not valid FileMaker XML."));
            co_return;
        }
        const ScriptInfo info = FmXmlInspector::inspect(viewOf(bytes));
        if (info.stepCount > kMaxPastedSteps) {
            emit self->notice(Notices::Kind::error,
                              tr("Script too large (%1 steps). Maximum is 200.").arg(info.stepCount));
            co_return;
        }
        // The text and the information read from it are stored as a pair and must describe the
        // same XML.
        self->setScript(PastedScript{*text, info});
    }(this, &_clipboard);
}

void PastedScriptCard::copyAsText()
{
    if (!_script) {
        return;
    }
    QString text;
    // The conversion can throw on XML it cannot read; then a warning is sent and the clipboard is
    // not written.
    try {
        text = QString::fromStdString(scriptText(_script->xml.toStdString()));
    } catch (const FmXmlReadError&) {
        emit notice(Notices::Kind::warning, tr("This script cannot be shown as text."));
        return;
    }
    // Both messages are translated before the wait and passed along, so the outcome is reported in
    // the language of the moment of the press.
    const QString copied = tr("Copied as text.");
    const QString failed = tr("Failed to copy to clipboard.");
    [](QPointer<PastedScriptCard> self, ClipboardService* clipboard, QString text, QString copied, QString failed)
        -> QCoro::Task<void> {
        const bool ok = co_await withoutBridgeAs(clipboard->copyPlainText(std::move(text)), false);
        // If the card is gone, only the notice is dropped; the copy has already been made or has
        // failed.
        if (self) {
            emit self->notice(ok ? Notices::Kind::success : Notices::Kind::error, ok ? copied : failed);
        }
    }(this, &_clipboard, std::move(text), copied, failed);
}

void PastedScriptCard::retranslate()
{
    const ColorScheme& scheme = activeScheme();
    const QColor primary = QColor::fromRgba(scheme.color(ColorRole::primary));
    const QColor muted = QColor::fromRgba(scheme.color(ColorRole::onSurfaceVariant));
    _paste->setText(tr("Paste from FileMaker"));
    // The shortcut is written in the platform's own form, such as Ctrl+C on Windows.
    _hint->setText(tr("In FileMaker, select the steps and copy them (%1), then press Paste from FileMaker.")
                       .arg(QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText)));
    _paste->setIcon(symbolIcon(QStringLiteral("content_paste"), primary, 18));
    _icon->setPixmap(symbolIcon(QStringLiteral("description"), primary, 20).pixmap(20, 20));
    _copyText->setIcon(symbolIcon(QStringLiteral("content_copy"), muted, 18));
    _copyText->setToolTip(tr("Copy as text"));
    _close->setIcon(symbolIcon(QStringLiteral("close"), muted, 18));
    _close->setToolTip(tr("Close"));
}

void PastedScriptCard::changeEvent(QEvent* event)
{
    // The icons are drawn in colours of the active scheme, so a palette change rebuilds them along
    // with the texts.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

} // namespace sw
