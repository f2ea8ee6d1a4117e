#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

/// Writes the XML of script steps into one output text. Every element, attribute value, calculation and
/// reference a step writes goes through here, so escaping and FileMaker's calculation rules live in one place.
/// Values must already have passed checkWritableText (the step object's readers do that).
class StepXml
{
public:
    /// `commaDecimal`: a calculation that is a bare decimal number is written with a decimal comma.
    StepXml(std::string& out, bool commaDecimal);

    std::string& out() { return _out; }

    /// `<Step enable="True" id="…" name="…">` of the entry.
    void open(const StepDef& def);

    /// `</Step>`.
    void close();

    /// Markup of our own, written as it stands.
    void raw(std::string_view markup) { _out.append(markup); }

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

    /// `<Element id="…" name="…"/>`.
    void reference(std::string_view element, std::string_view name, std::string_view id = "0");

    /// `<Field table="…" id="…" name="…"/>`, with `repetition="…"` before the name when one is given (the steps
    /// that take a repetition calculation beside the field).
    void
    field(std::string_view table, std::string_view name, std::string_view id = "0", std::string_view repetition = {});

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
    std::string& _out;
    bool _commaDecimal;
};

namespace detail {

/// Appends text for a CDATA section, writing every "]]>" as "]]]]><![CDATA[>" so that only the section's own
/// end marker closes it.
void appendCdataText(std::string& out, std::string_view text);

} // namespace detail

} // namespace sw
