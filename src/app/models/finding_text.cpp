/*
 * Turns a finding of the checks into a sentence in the interface's language by looking up its rule
 * in a constant table of wordings. localizedFinding asks worded for the sentence, and worded
 * fetches the values for the placeholders through argument. When no wording fits, the finding's
 * own message is used instead, and the place is put in front in both cases. The table holds
 * English source texts that are translated at each call, so the result follows the translators
 * installed at that moment.
 */
#include "app/models/finding_text.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <array>
#include <string_view>

namespace sw {

namespace {

/// How each rule reads: `first` and `second` name the arguments that fill %1 and %2 (empty: none), `only` when the
/// wording holds for one value of `first` alone (the rules whose English names the step or what is missing).
struct Wording
{
    std::string_view rule;
    // Both the English text and the key of its translation, so it has to be marked with the same
    // "Finding" context that worded passes to translate.
    const char* text;
    std::string_view first = {};
    std::string_view second = {};
    std::string_view only = {};
};

// Searched from the top, and the first entry that fits wins: a wording without `only` would hide
// later ones of the same rule. In the "missing-target" entries the second argument just selects
// the sentence and fills no placeholder. With step "Go to Layout" and target "layout", the field
// entry is passed over and the next one gives "Go to Layout has no target: it needs a layout".
constexpr std::array kWordings = {
    Wording{"unknown-step", QT_TRANSLATE_NOOP("Finding", "Unknown step \u201C%1\u201D"), "name"},
    Wording{
        "ignored-parameter", QT_TRANSLATE_NOOP("Finding", "Step \u201C%1\u201D ignores \u201C%2\u201D"), "step", "key"},
    Wording{"missing-target",
            QT_TRANSLATE_NOOP("Finding", "%1 has no target: it needs a field"),
            "step",
            "target",
            "field"},
    Wording{"missing-target",
            QT_TRANSLATE_NOOP("Finding", "%1 has no target: it needs a layout"),
            "step",
            "target",
            "layout"},
    Wording{"missing-target",
            QT_TRANSLATE_NOOP("Finding", "%1 has no target: it needs a script"),
            "step",
            "target",
            "script"},
    Wording{"missing-target",
            QT_TRANSLATE_NOOP("Finding", "%1 has no target: it needs a related table"),
            "step",
            "target",
            "related table"},
    Wording{"unbalanced-parentheses",
            QT_TRANSLATE_NOOP("Finding", "A calculation of %1 has unbalanced parentheses"),
            "step"},
    Wording{"unterminated-text",
            QT_TRANSLATE_NOOP("Finding", "A calculation of %1 has a text without its closing quote"),
            "step"},
    Wording{"unterminated-comment",
            QT_TRANSLATE_NOOP("Finding", "A calculation of %1 has a comment that never ends"),
            "step"},
    Wording{"not-xml", QT_TRANSLATE_NOOP("Finding", "The text is not well-formed XML")},
    Wording{"name-id-mismatch",
            QT_TRANSLATE_NOOP("Finding",
                              "Step \u201C%1\u201D carries the id of \u201C%2\u201D, which is what FileMaker pastes"),
            "name",
            "expected"},
    Wording{"else-outside-if", QT_TRANSLATE_NOOP("Finding", "Else If outside an If block"), "step", {}, "Else If"},
    Wording{"else-outside-if", QT_TRANSLATE_NOOP("Finding", "Else outside an If block"), "step", {}, "Else"},
    Wording{"else-if-after-else", QT_TRANSLATE_NOOP("Finding", "Else If after Else: it never runs")},
    Wording{"else-after-else", QT_TRANSLATE_NOOP("Finding", "A second Else in one If block")},
    Wording{"if-without-end-if", QT_TRANSLATE_NOOP("Finding", "If without End If")},
    Wording{"loop-without-end-loop", QT_TRANSLATE_NOOP("Finding", "Loop without End Loop")},
    Wording{"end-if-without-if", QT_TRANSLATE_NOOP("Finding", "End If without an open If")},
    Wording{"end-loop-without-loop", QT_TRANSLATE_NOOP("Finding", "End Loop without an open Loop")},
    Wording{"exit-loop-if-outside-loop", QT_TRANSLATE_NOOP("Finding", "Exit Loop If outside a Loop")},
    Wording{"unknown-table", QT_TRANSLATE_NOOP("Finding", "Table \u201C%1\u201D is not in the project"), "name"},
    Wording{"unknown-field", QT_TRANSLATE_NOOP("Finding", "Field \u201C%1\u201D is not in the project"), "name"},
    Wording{"unknown-layout", QT_TRANSLATE_NOOP("Finding", "Layout \u201C%1\u201D is not in the project"), "name"},
    Wording{"unknown-script", QT_TRANSLATE_NOOP("Finding", "Script \u201C%1\u201D is not in the project"), "name"},
    Wording{
        "unknown-value-list", QT_TRANSLATE_NOOP("Finding", "Value list \u201C%1\u201D is not in the project"), "name"},
};

/// The argument `name` of `f`, when the finding has it (a rule without arguments asks for none).
std::optional<QString> argument(const Finding& f, std::string_view name)
{
    // An empty string here means "nothing needed", while nullopt means "needed but missing".
    // Returning nullopt would make worded reject each wording that has fewer than two arguments.
    if (name.empty()) {
        return QString();
    }
    for (const auto& [key, value] : f.args) {
        if (key == name) {
            return QString::fromStdString(value);
        }
    }
    return std::nullopt;
}

/// The message in the interface's language, or nullopt when this build cannot word it.
std::optional<QString> worded(const Finding& f)
{
    for (const Wording& w : kWordings) {
        if (w.rule != f.rule) {
            continue;
        }
        const std::optional<QString> first = argument(f, w.first);
        const std::optional<QString> second = argument(f, w.second);
        if (!first || !second) {
            // Giving up at once loses nothing, because entries that share a rule name the same
            // arguments. localizedFinding then falls back to the finding's own message.
            return std::nullopt;
        }
        // A wording for one value of an argument: `only` names the value of `second` when there is one, else of
        // `first`.
        if (!w.only.empty() && (w.second.empty() ? *first : *second) != QLatin1String(w.only.data(), w.only.size())) {
            continue;
        }
        QString text = QCoreApplication::translate("Finding", w.text);
        if (text.contains(QLatin1String("%2"))) {
            // Both values go in with one call, so a "%2" inside the first value stays as it is.
            // Chained calls would take it for a placeholder and put the second value there.
            return text.arg(*first, *second);
        }
        // Some wordings have no placeholder, and QString::arg warns when it finds none to replace.
        return text.contains(QLatin1String("%1")) ? text.arg(*first) : text;
    }
    // Reached for a rule that is not in the table, and also when the rule is there but no `only`
    // matches, such as a "missing-target" whose target is "menu".
    return std::nullopt;
}

QString localizedWhere(const std::string& where)
{
    // The pattern covers the whole text, so "step 12" is translated around its number, while "step
    // 12 of Main" is returned unchanged.
    static const QRegularExpression stepNumber(QStringLiteral("^step (\\d+)$"));
    const QString text = QString::fromStdString(where);
    const QRegularExpressionMatch m = stepNumber.match(text);
    return m.hasMatch() ? QCoreApplication::translate("Finding", "step %1").arg(m.captured(1)) : text;
}

} // namespace

QString localizedFinding(const Finding& finding)
{
    QString text;
    if (const std::optional<QString> own = worded(finding)) {
        text = *own;
        // The mismatch names the step FileMaker pastes already.
        if (finding.suggestion && finding.rule != "name-id-mismatch") {
            text += QLatin1Char(' ')
                    + QCoreApplication::translate("Finding", "(did you mean \u201C%1\u201D?)")
                          .arg(QString::fromStdString(*finding.suggestion));
        }
    } else {
        // The backend's sentence is shown as it came, without the suggestion being added.
        text = QString::fromStdString(finding.message);
    }
    return finding.where.empty() ? text : localizedWhere(finding.where) + QStringLiteral(": ") + text;
}

} // namespace sw
