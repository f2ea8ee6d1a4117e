// What a designer checks: every text and control the style sheets colour is readable in both themes (WCAG 2 AA
// contrast, computed over the colours each rule pairs: its own background, its container's, or the pages' surfaces
// it sits on); dialogs in one style; the keyboard.

#include "app/models/finding_text.h"
#include "app/providers/locale_notifier.h"
#include "core/checks/reference_checker.h"
#include "core/checks/script_linter.h"
#include "core/color/contrast.h"
#include "core/color/scheme.h"
#include "core/xml/fm_xml_inspector.h"
#include "ui/dialogs/question_dialog.h"
#include "ui/screens/interface_language.h"
#include "ui/screens/main_window.h"
#include "ui/screens/screen_parts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/notices.h"
#include "ui/widgets/pasted_script_card.h"
#include "ui/widgets/usage_indicator.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

namespace sw {
namespace {

// One selector with what it sets. A sheet rule written for several selectors becomes several of
// these with the same declarations, so the checks can look each selector up by its exact text.
struct Rule
{
    QString selector;
    // Property name to value, both trimmed. A property repeated within one block keeps its last
    // value, as in a style sheet.
    std::map<QString, QString> declarations;
};

// Splits on braces, semicolons and colons rather than parsing. That is enough for flat sheets: "A,
// B { color: white; }" gives two rules, A and B, each with color = white. Order is kept, so a
// later rule for the same selector comes later in the result.
std::vector<Rule> rulesOf(const QString& sheet)
{
    std::vector<Rule> rules;
    for (const QString& block : sheet.split(QLatin1Char('}'), Qt::SkipEmptyParts)) {
        const qsizetype open = block.indexOf(QLatin1Char('{'));
        // What follows the last closing brace is a piece with no opening brace, such as a line
        // end, and is dropped here.
        if (open < 0) {
            continue;
        }
        Rule rule;
        for (const QString& declaration : block.mid(open + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // The first colon ends the name, so a value may hold colons itself. The blank piece
            // after the last semicolon has no colon (-1) and is passed over.
            const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
            if (colon > 0) {
                rule.declarations[declaration.left(colon).trimmed()] = declaration.mid(colon + 1).trimmed();
            }
        }
        // "A, B { ... }" is a rule for each selector.
        for (const QString& selector : block.left(open).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            // Line breaks and runs of spaces become one space. The contrast test depends on it: it
            // compares selectors as plain strings and finds the container by cutting at the last
            // space.
            rule.selector = selector.simplified();
            rules.push_back(rule);
        }
    }
    return rules;
}

/// A colour as the sheets write it: "#rrggbb", "rgba(r, g, b, a)", "white"; none for "transparent" or anything else.
std::optional<Argb> colourOf(const QString& value)
{
    // Not anchored, so the colour is also found inside a longer value such as "1px solid rgba(0,
    // 0, 0, 0.5)". It has to be tried before the split at spaces below, which would tear the four
    // numbers apart.
    static const QRegularExpression rgba(QStringLiteral(R"(rgba\((\d+),\s*(\d+),\s*(\d+),\s*([0-9.]+)\))"));
    if (const auto m = rgba.match(value); m.hasMatch()) {
        // The sheet gives alpha as a fraction and Argb wants a byte: 0.5 * 255 = 127.5, rounded to
        // 128, so "rgba(0, 0, 0, 0.5)" becomes 0x80000000.
        const auto alpha = static_cast<Argb>(std::lround(m.captured(4).toDouble() * 255));
        return alpha << 24 | m.captured(1).toUInt() << 16 | m.captured(2).toUInt() << 8 | m.captured(3).toUInt();
    }
    // Takes the last word, so a whole border value works too: "1px solid #808080" is read as
    // "#808080". Qt accepts "transparent" as a colour name, hence the separate test: taken as a
    // colour, it would be measured as text of contrast 1 to 1.
    const QString word = value.split(QLatin1Char(' ')).last();
    if (word == QLatin1String("transparent") || !QColor::isValidColorName(word)) {
        return std::nullopt;
    }
    // A name or "#rrggbb" carries no alpha of its own and comes back with 0xFF in the top byte,
    // which is how the contrast test knows an opaque colour.
    return QColor::fromString(word).rgba();
}

/// The border colour of "border: 1px solid X" (or "border-color: X").
std::optional<Argb> borderOf(const Rule& rule)
{
    // "border" is asked first and wins when it is solid. With "border: none" the loop goes on to
    // "border-color", which needs no "solid" because it holds nothing but the colour.
    for (const char* key : {"border", "border-color"}) {
        if (const auto it = rule.declarations.find(QLatin1String(key)); it != rule.declarations.end()) {
            if (it->second.contains(QLatin1String("solid")) || QLatin1String(key) == QLatin1String("border-color")) {
                return colourOf(it->second);
            }
        }
    }
    return std::nullopt;
}

// Whether the rule's text counts as large, for which WCAG asks a lower ratio. 20px at weight 700
// is large, 20px at weight 600 is not, and 24px is large at any weight.
bool isLargeText(const Rule& rule)
{
    const auto size = rule.declarations.find(QStringLiteral("font-size"));
    // Cuts the two letters of "px" off the size, so sizes must be written in pixels. A rule that
    // sets none is judged as 14px, which is normal text even in bold.
    const double px = size == rule.declarations.end() ? 14 : size->second.chopped(2).toDouble();
    const auto weight = rule.declarations.find(QStringLiteral("font-weight"));
    const bool bold = weight != rule.declarations.end() && weight->second.toInt() >= 700;
    return px >= 24 || (bold && px >= 18.5);
}

/// Whether a rule styles something the person operates (WCAG's user interface components).
bool isControl(const QString& selector)
{
    // Compares the start only, so states and variants such as QPushButton[look="linkButton"]:focus
    // count as controls as well.
    for (const char* type : {"QLineEdit", "QComboBox", "QPushButton", "QPlainTextEdit", "QTextEdit", "QCheckBox"}) {
        if (selector.startsWith(QLatin1String(type))) {
            return true;
        }
    }
    return false;
}

/// A state that need not meet the ratios (disabled controls), or a part without text (arrows, indicators).
bool exempt(const QString& selector)
{
    // Looks anywhere in the selector, so a rule for a label inside a disabled control is passed
    // over too. Hover states are skipped along with the two groups named above.
    return selector.contains(QLatin1String(":disabled")) || selector.contains(QLatin1String("::"))
           || selector.contains(QLatin1String(":hover"));
}

// Goes over the rules twice for each theme: first to collect the opaque backgrounds, then to
// measure every rule that is not exempt. Two passes are needed because a container's background
// may stand later in the sheet than the rule for what it holds.
TEST(Contrast, EveryPairOfTheStyleSheetsIsReadableInBothThemes)
{
    for (const bool dark : {false, true}) {
        const ColorScheme scheme(kSeedColor, dark);
        const std::vector<Rule> rules =
            rulesOf(styleSheetFor(scheme, QStringLiteral("c.png"), QStringLiteral("a.png")));
        std::map<QString, Argb> backgrounds; // each selector's own opaque background
        for (const Rule& rule : rules) {
            if (const auto it = rule.declarations.find(QStringLiteral("background")); it != rule.declarations.end()) {
                // Only an opaque fill is a known colour. A translucent one depends on what lies
                // beneath, so its rule is measured against its container or the pages instead.
                if (const auto colour = colourOf(it->second); colour && (*colour >> 24) == 0xFF) {
                    // For a selector that appears twice the later fill replaces the earlier one,
                    // as it does on screen.
                    backgrounds[rule.selector] = *colour;
                }
            }
        }
        // Where a rule without a background of its own is seen: the window and the cards on it.
        const std::vector<Argb> pages = {scheme.color(ColorRole::surface),
                                         scheme.color(ColorRole::surfaceContainerLow)};
        int checked = 0;
        for (const Rule& rule : rules) {
            if (exempt(rule.selector)) {
                continue;
            }
            // Candidates from the weakest to the strongest: the pages, then the container's fill,
            // then the rule's own. A rule left with the pages has to be readable on both of them.
            std::vector<Argb> under = pages;
            if (const auto own = backgrounds.find(rule.selector); own != backgrounds.end()) {
                under = {own->second};
            } else if (const qsizetype space = rule.selector.lastIndexOf(QLatin1Char(' ')); space > 0) {
                // The container is everything before the last space: for "QFrame#card QLabel" it
                // is "QFrame#card". It counts only if a rule with exactly that selector has an
                // opaque background.
                if (const auto parent = backgrounds.find(rule.selector.left(space)); parent != backgrounds.end()) {
                    under = {parent->second};
                }
            }
            const auto text = rule.declarations.find(QStringLiteral("color"));
            for (const Argb background : under) {
                // The mask drops the alpha byte and the padding keeps six digits, so 0xFF00FF0A is
                // shown as #00ff0a in a failure.
                const QString where = QStringLiteral("%1 on #%2 (%3)")
                                          .arg(rule.selector)
                                          .arg(background & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                                          .arg(QLatin1String(dark ? "dark" : "light"));
                if (text != rule.declarations.end()) {
                    if (const auto colour = colourOf(text->second)) {
                        // Translucent text is first blended onto the background, since a contrast
                        // ratio is defined between two solid colours. For opaque text the blend
                        // changes nothing.
                        const double ratio = contrastRatio(composite(*colour, background), background);
                        EXPECT_GE(ratio, isLargeText(rule) ? kLargeContrast : kTextContrast)
                            << "text: " << where.toStdString();
                        ++checked;
                    }
                }
                // The edge of a field or an outlined control, when nothing else shows where it is (a card's edge
                // only decorates: its text says what it is).
                if (const auto border = borderOf(rule);
                    border && isControl(rule.selector) && backgrounds.count(rule.selector) == 0) {
                    // An edge is held to the ratio for large text, which is also what WCAG asks of
                    // the parts that make a control recognisable.
                    EXPECT_GE(contrastRatio(composite(*border, background), background), kLargeContrast)
                        << "edge: " << where.toStdString();
                }
            }
        }
        // Guards against an empty pass: had the parser found no colours, nothing above would have
        // failed. It counts pairs, so a rule seen on both pages adds two.
        EXPECT_GT(checked, 30) << "the sheets were read";
    }
}

// The notices' colours are asked from the class, not read from the sheets, so the test above does
// not reach them.
TEST(Contrast, NoticesAreReadableOnTheirColours)
{
    for (const Notices::Kind kind :
         {Notices::Kind::success, Notices::Kind::error, Notices::Kind::warning, Notices::Kind::reward}) {
        const auto [background, text] = Notices::colours(kind);
        EXPECT_GE(contrastRatio(text, background), kTextContrast) << static_cast<int>(kind);
    }
}

// Builds the same question in both kinds, so that whatever differs between them (look and default
// button) comes from the kind alone.
TEST(Dialogs, ButtonsOnTheRightTheDestructiveLastAndNeverTheDefault)
{
    for (const auto kind : {QuestionDialog::Action::normal, QuestionDialog::Action::destructive}) {
        QuestionDialog dialog(nullptr,
                              QStringLiteral("Delete"),
                              QStringLiteral("Delete it?"),
                              QStringLiteral("Cancel"),
                              QStringLiteral("Delete"),
                              kind);
        // The buttons get their places only when the dialog is laid out, so the geometry checks
        // must come after this.
        dialog.show();
        QPushButton* dismiss = dialog.dismissButton();
        QPushButton* action = dialog.actionButton();
        ASSERT_NE(action, nullptr);
        EXPECT_LT(dismiss->geometry().x(), action->geometry().x()) << "the action comes last";
        EXPECT_GT(action->geometry().right(), dialog.width() / 2) << "on the right";
        const bool destructive = kind == QuestionDialog::Action::destructive;
        EXPECT_EQ(action->property("look").toString(),
                  destructive ? QStringLiteral("destructiveText") : QStringLiteral("linkButton"));
        // The default button is the one Enter presses in a dialog, so a destructive question hands
        // that role to the dismissing button.
        EXPECT_EQ(dismiss->isDefault(), destructive) << "Enter never destroys";
        EXPECT_EQ(action->isDefault(), !destructive);
        // Rejected is 0, which is also the result of a dialog that was not closed yet. It is the
        // visibility check that shows the key had an effect.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(dialog.isVisible()) << "Esc closes";
    }
    // A message has one button, which acknowledges it.
    QuestionDialog message(
        nullptr, QStringLiteral("Update Error!"), QStringLiteral("Try later."), QStringLiteral("OK"));
    message.setDetail(QStringLiteral("TLS handshake failed"));
    // With no action text given there is no second button, so callers must expect null here.
    EXPECT_EQ(message.actionButton(), nullptr);
    message.show();
    message.dismissButton()->click();
    // The same button that rejects a question accepts a message: there is nothing to decline.
    EXPECT_EQ(message.result(), QDialog::Accepted);
}

TEST(NoticesLayout, ANoticeFloatsOverTheBottomAndTakesNoRoom)
{
    QWidget screen;
    auto* layout = new QVBoxLayout(&screen);
    auto* content = new QPlainTextEdit;
    layout->addWidget(content);
    // Must be declared after the screen. It becomes the screen's child while living on the stack,
    // so it has to be destroyed first and leave its parent; the other way round the screen would
    // delete it.
    Notices notices;
    notices.floatOver(&screen);
    screen.resize(800, 600);
    screen.show();
    // Lets the first layout settle, so that the geometry kept below is the final one and a later
    // change could only come from the notice.
    QCoreApplication::processEvents();
    const QRect before = content->geometry();
    notices.show(Notices::Kind::success, QStringLiteral("Copied!"));
    QCoreApplication::processEvents();
    EXPECT_EQ(content->geometry(), before) << "the content keeps its room";
    EXPECT_TRUE(notices.isVisible());
    EXPECT_EQ(notices.parentWidget(), &screen);
    EXPECT_LE(notices.geometry().bottom(), screen.height());
    EXPECT_GT(notices.geometry().top(), screen.height() / 2) << "at the bottom";
    // The limits below are the new size. A notice still placed for 800 by 600 would have its
    // bottom below 300 at least, and a wide one would stick out.
    screen.resize(500, 400); // it follows the window
    QCoreApplication::processEvents();
    EXPECT_LE(notices.geometry().right(), 500);
    EXPECT_LE(notices.geometry().bottom(), 400);
}

// Sorts the button rules into looks and looks with a focus rule, then asks that the second set
// covers the first. A new look without a :focus rule fails here by name.
TEST(FocusIndicator, EveryKindOfButtonShowsWhenItHasTheKeyboard)
{
    const ColorScheme scheme(kSeedColor, false);
    const std::vector<Rule> rules = rulesOf(styleSheetFor(scheme, QStringLiteral("c.png"), QStringLiteral("a.png")));
    std::set<QString> looks;
    std::set<QString> focused;
    // The delimiter "re" is needed because the pattern itself contains a bracket followed by a
    // quote, which would end a plain raw string. The anchors leave out other states: a look
    // followed by :hover matches neither set.
    static const QRegularExpression look(QStringLiteral(R"re(^(QPushButton|QToolButton)\[look="(\w+)"\](:focus)?$)re"));
    bool noStrayRectangle = false;
    for (const Rule& rule : rules) {
        if (const auto m = look.match(rule.selector); m.hasMatch()) {
            (m.captured(3).isEmpty() ? looks : focused).insert(m.captured(2));
        }
        noStrayRectangle = noStrayRectangle
                           || (rule.selector == QLatin1String("QPushButton")
                               && rule.declarations.count(QStringLiteral("outline")) == 1);
    }
    // Without this, a change in how the selectors are written could leave the set empty and the
    // loop below with nothing to check.
    EXPECT_GT(looks.size(), 10U);
    for (const QString& name : looks) {
        EXPECT_TRUE(focused.count(name) == 1) << "no focus indicator for " << name.toStdString();
    }
    EXPECT_TRUE(noStrayRectangle) << "the style's own focus rectangle is drawn inside pill buttons";
}

TEST(Plurals, OneCreditIsSingularInBothLanguages)
{
    QTemporaryDir settings;
    // Points user settings at a temporary folder before the locale objects are built, so that the
    // test neither depends on nor changes those of the person running it. The folder is declared
    // first and so outlives them.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    LocaleNotifier locale(QStringLiteral("en_GB"));
    InterfaceLanguage language(locale);
    UsageIndicator usage;
    auto* label = usage.findChild<QLabel*>(QStringLiteral("label"));

    // Zero is in the list because it takes the plural in English, unlike one.
    const struct
    {
        const char* code;
        int credits;
        const char* shown;
    } cases[] = {
        {"en", 1, "1 credit"},
        {"en", 2, "2 credits"},
        {"en", 0, "0 credits"},
        {"es", 1, "1 crédito"},
        {"es", 5, "5 créditos"},
    };

    for (const auto& c : cases) {
        locale.setLocale(c.code);
        usage.setCredits(c.credits);
        // Gives queued language-change events their turn, so that the label is read after it was
        // worded anew.
        QCoreApplication::processEvents();
        EXPECT_EQ(label->text(), QString::fromUtf8(c.shown)) << c.code << " " << c.credits;
    }
    // The summaries below are compared with English text, and the last case left Spanish on.
    locale.setLocale("en");

    // What a pasted script's card says of it.
    ScriptInfo tidy;
    tidy.scriptName = "Tidy";
    tidy.stepCount = 1;
    EXPECT_EQ(PastedScriptCard::summaryOf(tidy), QStringLiteral("Tidy \u2014 1 step"));
    // A copy of several scripts is counted, with the steps of all of them.
    const ScriptInfo three = FmXmlInspector::inspect(
        R"(<fmxmlsnippet type="FMObjectList"><Group name="F"><Script includeInMenu="True" name="A">)"
        R"x(<Step enable="True" id="89" name="# (comment)"><Text>&lt;Step </Text></Step></Script>)x"
        R"(<Script includeInMenu="True" name="B"><Step enable="True" id="141" name="Set Variable"><Value>)"
        R"(<Calculation><![CDATA["<Step id=1>" & "<Script includeInMenu"]]></Calculation></Value></Step></Script>)"
        R"(<Script includeInMenu="True" name="C"/></Group></fmxmlsnippet>)");
    EXPECT_EQ(PastedScriptCard::summaryOf(three), QStringLiteral("3 scripts \u2014 2 steps"));
    locale.setLocale("es");
    QCoreApplication::processEvents();
    // The summary is worded at the time of the call, so the same ScriptInfo gives Spanish now;
    // nothing in it has to be read again.
    EXPECT_EQ(PastedScriptCard::summaryOf(three), QStringLiteral("3 scripts \u2014 2 pasos"));
    locale.setLocale("en");
    ScriptInfo function;
    function.customFunctionCount = 1;
    function.parameterCount = 3;
    EXPECT_EQ(PastedScriptCard::summaryOf(function), QStringLiteral("Custom function \u2014 3 parameters"));
    // The parameter count is still 3, but with several functions only their number is shown.
    function.customFunctionCount = 4;
    EXPECT_EQ(PastedScriptCard::summaryOf(function), QStringLiteral("4 custom functions"));
}

// Gathers findings from the checkers themselves rather than a written list, words each in both
// languages, and at the end makes sure that the inputs brought up every rule named there.
TEST(Findings, EveryRuleTheChecksReportIsWordedInSpanish)
{
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    LocaleNotifier locale(QStringLiteral("en_GB"));
    InterfaceLanguage language(locale);

    // Step lists and clipboard XML that make the checks report each of their rules.
    auto step = [](int id, const char* name, const char* inner = "") {
        return "<Step enable=\"True\" id=\"" + std::to_string(id) + "\" name=\"" + name + "\">" + inner + "</Step>";
    };
    auto snippet = [](const std::string& steps) {
        return "<fmxmlsnippet type=\"FMObjectList\">" + steps + "</fmxmlsnippet>";
    };
    // Each step is wrong in its own way: a misspelt name, a parameter Beep does not take, an open
    // bracket, an open quote, an empty or absent target, an open comment.
    std::vector<Finding> findings = ScriptLinter::lint(nlohmann::ordered_json::parse(R"({"steps": [
        {"step": "Beeep"}, {"step": "Beep", "field": "T::F"}, {"step": "If", "condition": "(1"},
        {"step": "Set Field", "value": "\"a"}, {"step": "Go to Layout", "layout": ""}, {"step": "Perform Script"},
        {"step": "Go to Related Record"}, {"step": "Set Variable", "name": "$x", "value": "1 /* open"},
        {"step": "Loop"}]})"));
    // XML that breaks off inside its first tag, and no text at all.
    for (const char* xml : {"<fmxmlsnippet", ""}) {
        const std::vector<Finding> more = ScriptLinter::lintXml(xml);
        findings.insert(findings.end(), more.begin(), more.end());
    }
    // The first five steps stand outside any block. Then an If opens and gets a second Else and an
    // Else If after its Else before it is closed. The last step pairs an id with a name that does
    // not belong to it.
    const std::vector<Finding> structure = ScriptLinter::lintXml(
        snippet(step(125, "Else If") + step(69, "Else") + step(70, "End If") + step(73, "End Loop")
                + step(72, "Exit Loop If") + step(68, "If") + step(69, "Else") + step(69, "Else") + step(125, "Else If")
                + step(70, "End If") + step(93, "Bep")));
    findings.insert(findings.end(), structure.begin(), structure.end());
    // The project knows one name of each kind (T with F, L, S, V), and the steps refer to G, M, R
    // and U, so each reference misses.
    const std::vector<Finding> references =
        ReferenceChecker(nlohmann::ordered_json::parse(R"({"tables": [{"name": "T", "fields": [{"name": "F"}]}],
            "layouts": [{"name": "L"}], "scripts": [{"name": "S"}], "valueLists": [{"name": "V"}]})"))
            .check(snippet(
                step(76, "Set Field", R"(<Field table="T" id="1" name="G"/>)")
                + step(6, "Go to Layout", R"(<LayoutDestination value="SelectedLayout"/><Layout id="1" name="M"/>)")
                + step(1, "Perform Script", R"(<Script id="1" name="R"/>)")
                + step(28, "Go to Related Record", R"(<Table id="1" name="U"/>)")));
    findings.insert(findings.end(), references.begin(), references.end());

    std::set<std::string> rules;
    for (const Finding& f : findings) {
        rules.insert(f.rule);
        locale.setLocale("en");
        QCoreApplication::processEvents();
        const QString english = localizedFinding(f);
        locale.setLocale("es");
        QCoreApplication::processEvents();
        const QString spanish = localizedFinding(f);
        // Equal wordings would mean that the rule fell back to the untranslated message.
        EXPECT_NE(spanish, english) << f.rule << ": " << f.message;
        // The English wording is the engine's own, with typographic quotes.
        QString message = QString::fromStdString(f.message);
        // Turns "G" in straight quotes into the same name in curly ones, because the interface's
        // wording uses those and the engine's does not.
        message.replace(QRegularExpression(QStringLiteral("\"([^\"]*)\"")), QStringLiteral("\u201C\\1\u201D"));
        // Looks for the message inside the wording, since a place such as "step 4: " may come
        // before it. A suggestion is cut off first and not compared.
        EXPECT_TRUE(english.contains(message.section(QStringLiteral(": did you mean"), 0, 0)))
            << english.toStdString() << " | " << f.message;
    }
    locale.setLocale("en");
    for (const char* rule : {"unknown-step",
                             "ignored-parameter",
                             "missing-target",
                             "unbalanced-parentheses",
                             "unterminated-text",
                             "unterminated-comment",
                             "not-xml",
                             "name-id-mismatch",
                             "else-outside-if",
                             "else-if-after-else",
                             "else-after-else",
                             "end-if-without-if",
                             "end-loop-without-loop",
                             "exit-loop-if-outside-loop",
                             "loop-without-end-loop",
                             "if-without-end-if",
                             "unknown-field",
                             "unknown-layout",
                             "unknown-script",
                             "unknown-table"}) {
        // The loop above sees only what was reported, so a rule that stopped being triggered would
        // go untested unnoticed. A new rule needs an input above and its name in this list.
        EXPECT_TRUE(rules.contains(rule)) << rule << " was not reported by the inputs above";
    }

    // A rule this build does not know, or one without its names, reads as the backend worded it.
    EXPECT_EQ(localizedFinding({"new-rule", "Something new", "step 4", std::nullopt, {}}),
              QStringLiteral("step 4: Something new"));
    // The rule is a known one, but the finding brings no names to fill into a translation. The
    // message is kept whole, straight quotes included, and with an empty place nothing is put
    // before it.
    EXPECT_EQ(localizedFinding({"unknown-field", "Field \"X\" is not in the project", "", std::nullopt, {}}),
              QStringLiteral("Field \"X\" is not in the project"));
}

TEST(FileDialogs, StartWhereTheLastFileWasChosenWhileThatFolderIsThere)
{
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    // Nothing has been remembered in the fresh settings, so this is the default folder, which the
    // last check expects back.
    const QString first = dialogStartFolder();
    EXPECT_TRUE(QDir(first).exists()) << first.toStdString();
    {
        QTemporaryDir chosen;
        // The file is never created: its folder alone is remembered. The folder is deleted at the
        // end of this block, which sets up the check after it.
        rememberDialogFolder(chosen.filePath(QStringLiteral("export.xml")));
        EXPECT_EQ(dialogStartFolder(), QDir(chosen.path()).absolutePath());
    }
    EXPECT_EQ(dialogStartFolder(), first) << "a folder that is gone is not offered";
}

// Outside a dialog, Qt's push button normally answers to Space and not to Enter, so this is
// something the window has to add.
TEST(Keyboard, EnterPressesTheFocusedButtonOfTheWindow)
{
    MainWindow window;
    auto* button = new QPushButton(QStringLiteral("Copy"));
    window.setCentralWidget(button);
    window.show();
    int pressed = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++pressed; });
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    QTest::qWait(200); // the press is shown for a moment
    EXPECT_EQ(pressed, 1);
    QTest::keyClick(button, Qt::Key_Return, Qt::ShiftModifier);
    // Waits as long as before, so that a click arriving late would still be counted; checked at
    // once, the number would be 1 either way.
    QTest::qWait(200);
    EXPECT_EQ(pressed, 1) << "only a plain Enter";
}

} // namespace
} // namespace sw
