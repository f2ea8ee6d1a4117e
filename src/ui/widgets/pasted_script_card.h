#pragma once

#include "core/xml/fm_xml_inspector.h"
#include "ui/widgets/notices.h"

#include <QWidget>

#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

namespace sw {

class ClipboardService;

/// A script copied out of FileMaker and what it holds.
struct PastedScript
{
    QString xml;
    ScriptInfo info;
};

/// Where a tab takes a script from FileMaker: "Paste from FileMaker" until one is pasted, then a card with its name
/// and size, a button that copies it as the text FileMaker's script workspace shows, and one that puts it away. The
/// clipboard's text must be FileMaker XML of at most 200 steps; what is refused is said as a notice. Its widgets are
/// named after `name` ("improvePasteButton", "improveCardText", "improveCardCopyText", "improveCardClose").
class PastedScriptCard : public QWidget
{
    Q_OBJECT

public:
    PastedScriptCard(ClipboardService& clipboard, const QString& name, QWidget* parent = nullptr);

    const std::optional<PastedScript>& script() const { return _script; }

    void setScript(std::optional<PastedScript> script);

    /// What the card says of a script: its name and steps ("Tidy — 5 steps"), or what custom functions it holds
    /// ("Custom function — 3 parameters", "4 custom functions").
    static QString summaryOf(const ScriptInfo& info);

    /// The card's line, set by the tab from the script.
    void setDescription(const QString& text);

    /// The script's name, or "Script" when it has none.
    static QString nameOf(const ScriptInfo& info);

signals:
    void changed();
    void notice(sw::Notices::Kind kind, const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    void paste();
    void copyAsText();
    void retranslate();

    ClipboardService& _clipboard;
    std::optional<PastedScript> _script;
    QPushButton* _paste;
    QFrame* _card;
    QLabel* _icon;
    QLabel* _text;
    QToolButton* _copyText;
    QToolButton* _close;
    QLabel* _hint;
};

} // namespace sw
