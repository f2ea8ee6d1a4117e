#pragma once

#include "core/steps/step_object.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sw {

struct StepDef;

/// The two halves of a field reference "Table::Field": the table before the first "::" and the field name after
/// it, up to a further "::" (a repetition or a related path the reference may carry). Text without "::" is a
/// field name alone, with an empty table.
struct FieldRef
{
    std::string_view table;
    std::string_view name;
    bool qualified = false; ///< the text held "::"
};

FieldRef splitFieldRef(std::string_view text);

/// The elements whose ids a step object may give (the ids of the file's own objects that FileMaker writes), and the
/// step members that give them: "fieldId", "tableId", "layoutId", "scriptId", "valueListId", "fileReferenceId",
/// "privilegeSetId", "menuSetId", "callbackScriptId", "baseTableId".
struct ReferenceIdKind
{
    std::string_view element;
    std::string_view key;
};

inline constexpr std::array<ReferenceIdKind, 10> kReferenceIdKinds{{
    {"Field", "fieldId"},
    {"Table", "tableId"},
    {"Layout", "layoutId"},
    {"Script", "scriptId"},
    {"ValueList", "valueListId"},
    {"FileReference", "fileReferenceId"},
    {"PrivilegeSet", "privilegeSetId"},
    {"CustomMenuSet", "menuSetId"},
    {"ScriptName", "callbackScriptId"},
    {"BaseTable", "baseTableId"},
}};

/// What a step carries beside its parameters, given to the writer through StepXml: whether FileMaker runs it, and
/// the ids of the objects it refers to (empty: the writer's own).
struct StepMarks
{
    bool disabled = false;
    std::array<std::string, kReferenceIdKinds.size()> ids{};
    /// The ids of a kind whose references differ, in the order the step writes them ("fieldId": ["11", "6"]).
    std::array<std::vector<std::string>, kReferenceIdKinds.size()> idLists{};
    /// FileMaker's own options by element name ("options": {"NoInteract": false, "FlushType": "Defer"}): a boolean
    /// sets the state of a flag the writer writes, a text the value of a choice, null leaves out the element of that
    /// name among the step's own (an older or a new copy without it), true keeps an element FileMaker wrote empty
    /// that the writer would leave out (the `<Text/>` some copies put before a field target, an empty group of
    /// settings). No options: the writer's own.
    const Json* options = nullptr;
    std::string fieldRepetition;     ///< the repetition attribute of the step's field ("0": by calculation)
    std::string fieldRepetitionCalc; ///< the calculation of the repetition, written after the field

    bool any() const
    {
        return disabled || options != nullptr || !fieldRepetition.empty() || !fieldRepetitionCalc.empty()
               || std::any_of(ids.begin(), ids.end(), [](const std::string& id) { return !id.empty(); })
               || std::any_of(idLists.begin(), idLists.end(), [](const auto& list) { return !list.empty(); });
    }
};

/// Writes the XML of script steps into one output text. Every element, attribute value, calculation and
/// reference a step writes goes through here, so escaping and FileMaker's calculation rules live in one place.
/// Values must already have passed checkWritableText (the step object's readers do that).
class StepXml
{
public:
    /// `commaDecimal`: a calculation that is a bare decimal number is written with a decimal comma.
    StepXml(std::string& out, bool commaDecimal);

    std::string& out() { return _out; }

    /// Marks for the next step written: `open` writes its enable state, and the references until its `close` take
    /// its ids.
    void mark(StepMarks marks)
    {
        _marks = std::move(marks);
        _marked = true;
        _idsTaken = {};
    }

    /// `<Step enable="True" id="…" name="…">` of the entry ("False" for a disabled step).
    void open(const StepDef& def);

    /// The opening tag of a step FileMaker names after its source (a plug-in's step): `leading` attributes
    /// first, as FileMaker writes them, then the enable state, the entry's id and `name`.
    void openNamed(const StepDef& def,
                   std::string_view name,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> leading);

    /// `</Step>`.
    void close();

    /// Markup of our own, written as it stands (with the step's options, when it has any, in its flags and choices).
    void raw(std::string_view markup);

    /// The empty `<Text/>` FileMaker writes before some targets: written when `usual`, unless the step's options
    /// say otherwise.
    void textMarker(bool usual);

    /// A reference whose object is gone or was never chosen: FileMaker keeps its id with an empty name
    /// (`<Field table="" id="0" name=""/>`). Written, and true, only when the marks give an id for `element`.
    bool missingReference(std::string_view element);

    /// Whether the step's options keep an element FileMaker wrote empty that the writer would leave out
    /// (`"SetLLMAccout": true`).
    bool keepsEmpty(std::string_view element) const
    {
        const Json* option = _option(element);
        return option != nullptr && option->is_boolean() && option->get<bool>();
    }

    /// The flags the step's options give, in their order: for a step we write empty, which an older version of
    /// FileMaker wrote with flags.
    void flagOptions();

    /// `<Element state="True"/>` or `"False"`.
    void flag(std::string_view element, bool on, std::string_view attribute = "state");

    /// `<Element value="…"/>`, the value escaped.
    void choice(std::string_view element, std::string_view value, std::string_view attribute = "value");

    /// `<Calculation><![CDATA[…]]></Calculation>` with the calculation rules: doubled quotes around quote-free text
    /// become single ones, and a bare decimal takes the decimal comma where that is the rule.
    void calculation(std::string_view text);

    /// A calculation written exactly as given (only the CDATA end marker is split).
    void literalCalculation(std::string_view text);

    /// `<Element><Calculation>…</Calculation></Element>`.
    void calculationIn(std::string_view element, std::string_view text);

    /// Character data, escaped.
    void characters(std::string_view text);

    /// `<Element>text</Element>`, the text escaped.
    void textElement(std::string_view element, std::string_view text);

    /// ` id="…"` of a reference of `element` written piece by piece: the marks' id, or `fallback`.
    void idAttribute(std::string_view element, std::string_view fallback = "0")
    {
        attribute("id", _idFor(element, fallback));
    }

    /// The id the marks give the next reference of `element`, or empty.
    std::string_view markedId(std::string_view element) { return _idFor(element, {}); }

    /// `<Element id="…" name="…"/>`.
    void reference(std::string_view element, std::string_view name, std::string_view id = "0");

    /// `<Field table="…" id="…" name="…"/>`, with `repetition="…"` before the name when one is given (the steps
    /// that take a repetition calculation beside the field).
    void
    field(std::string_view table, std::string_view name, std::string_view id = "0", std::string_view repetition = {});

    /// A field among a step's options (a model's training data, an embedding's source): written as `fieldTarget`
    /// writes it, without the repetition the marks give the step's own field.
    void innerFieldTarget(std::string_view target, std::string_view bareTable = {});

    /// A field target as the user wrote it: a `$variable` as field text (`<Field>$v</Field>`), "Table::Field" as a
    /// field reference, a bare name as a field of `bareTable`.
    void fieldTarget(std::string_view target,
                     std::string_view bareTable = {},
                     std::string_view id = "0",
                     std::string_view repetition = {});

    /// `<Element` … `>` with attributes in between, then `</Element>`.
    void start(std::string_view element);
    void attribute(std::string_view name, std::string_view value);

    void endStart() { _out += '>'; }

    void endEmpty() { _out.append("/>"); }

    void end(std::string_view element);

    std::size_t size() const { return _out.size(); }

    void truncate(std::size_t size) { _out.resize(size); }

private:
    /// The option the step's marks give for this element, or null.
    const Json* _option(std::string_view element) const;

    /// The id the step's marks give for references of this element, or `fallback`.
    std::string_view _idFor(std::string_view element, std::string_view fallback);

    /// Takes out of the step being closed the elements of its own that its options set to null.
    void _leaveOutNullOptions();

    /// Writes the marks' repetition calculation after the step's field and clears the marks' repetition.
    void _fieldRepetitionWritten();

    std::string& _out;
    bool _commaDecimal;
    StepMarks _marks;
    std::array<std::size_t, kReferenceIdKinds.size()> _idsTaken{}; ///< how many of each id list were written
    bool _marked = false;                                          ///< marks were given and not yet cleared
    std::size_t _stepStart = 0;                                    ///< where the marked step's opening tag begins
};

namespace detail {

/// Removes from `xml`, which holds one element of ours from its opening tag on (not yet closed), the child
/// elements whose names `leaveOut` says, with everything inside them.
void removeChildElements(std::string& xml, std::size_t from, const std::function<bool(std::string_view)>& leaveOut);

/// Appends text for a CDATA section, writing every "]]>" as "]]]]><![CDATA[>" so that only the section's own
/// end marker closes it.
void appendCdataText(std::string& out, std::string_view text);

} // namespace detail

} // namespace sw
