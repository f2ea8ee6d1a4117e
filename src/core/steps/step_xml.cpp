/*
 * Writes FileMaker script steps as XML by appending to one output string. Each step is begun by
 * open() or openNamed(), filled by the element methods and ended by close(), and text is escaped
 * or wrapped in CDATA as it is written. Marks held for the current step can override what the
 * caller passes: its enabled state, reference ids, field repetition and option values. close()
 * drops elements whose option is null, then clears the marks so that the next step starts without
 * them.
 */
#include "core/steps/step_xml.h"

#include "core/steps/step_registry.h"
#include "core/text/xml_text.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace sw {

namespace {

/// A blank, an operator or a separator of FileMaker's calculations (ASCII ones: the others are several bytes).
bool isCalculationPunctuation(char ch)
{
    return std::string_view(" \t\r\n;&+-*/=<>(),[]^{}").find(ch) != std::string_view::npos;
}

// A plain range test: unlike std::isdigit it ignores the locale and accepts a negative char, which
// a byte above 127 can be.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

/// The whole text is digits, one dot, digits: the pattern ^\d+\.\d+$.
bool isBareDecimal(std::string_view text)
{
    const std::size_t dot = text.find('.');
    // A dot at either end fails here, so ".5" and "5." are refused. The loop then refuses signs,
    // blanks and a second dot: "12.5" passes, "-1.5" and "1.2.3" do not.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 >= text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i != dot && !isDigit(text[i])) {
            return false;
        }
    }
    return true;
}

/// Every entry's opening tag, written once.
const std::vector<std::string>& openTags()
{
    // Built on the first call and kept for the rest of the run. The tags stand in the order of
    // StepRegistry::all(), and open() picks one by def.index, so that index must be the entry's
    // position there.
    static const std::vector<std::string> tags = [] {
        std::vector<std::string> built;
        for (const StepDef& def : StepRegistry::all()) {
            std::string tag = "<Step enable=\"True\" id=\"" + std::to_string(def.fileMakerId) + "\" name=\"";
            appendXmlAttribute(tag, def.fileMakerName);
            tag += "\">";
            built.push_back(std::move(tag));
        }
        return built;
    }();
    return tags;
}

} // namespace

// The views returned point into the given text. Without "::" the whole text is the name. "A::B::C"
// gives table A and name B, dropping the rest, and "::B" counts as qualified with an empty table.
FieldRef splitFieldRef(std::string_view text)
{
    const std::size_t sep = text.find("::");
    if (sep == std::string_view::npos) {
        return {{}, text, false};
    }
    const std::string_view rest = text.substr(sep + 2);
    return {text.substr(0, sep), rest.substr(0, rest.find("::")), true};
}

// Edits the string in place in one pass. The scan must start at or before the parent's opening
// tag, which takes the depth from 0 to 1. It ends at the parent's closing tag or where the text
// runs out, so a parent that is still open works too.
void detail::removeChildElements(std::string& xml,
                                 std::size_t from,
                                 const std::function<bool(std::string_view)>& leaveOut)
{
    // Our own markup: attribute values are quoted with '"' and hold none, and character data other than CDATA
    // holds no '<'. Depth 1 is the element's own children.
    int depth = 0;
    std::size_t childStart = std::string::npos;
    bool dropChild = false;
    std::size_t i = from;
    while (i < xml.size()) {
        const std::size_t lt = xml.find('<', i);
        if (lt == std::string::npos) {
            return;
        }
        // A CDATA section can hold '<' and '>' as plain text, so it is jumped over whole and never
        // read as tags.
        if (xml.compare(lt, 9, "<![CDATA[") == 0) {
            const std::size_t close = xml.find("]]>", lt + 9);
            if (close == std::string::npos) {
                return;
            }
            i = close + 3;
            continue;
        }
        const bool closing = lt + 1 < xml.size() && xml[lt + 1] == '/';
        std::size_t gt = lt + 1;
        // A '>' between quotes belongs to an attribute value and does not end the tag.
        for (bool quoted = false; gt < xml.size() && (quoted || xml[gt] != '>'); ++gt) {
            quoted = xml[gt] == '"' ? !quoted : quoted;
        }
        if (gt >= xml.size()) {
            return;
        }
        const bool empty = !closing && xml[gt - 1] == '/';
        std::size_t next = gt + 1;
        if (closing) {
            --depth;
        } else {
            // The depth is still the one before this tag, so 1 means a direct child. Deeper
            // elements are not offered to leaveOut, and they go or stay with the child that holds
            // them.
            if (depth == 1) {
                const std::size_t nameStart = lt + 1;
                const std::size_t nameEnd = xml.find_first_of(" />", nameStart);
                childStart = lt;
                dropChild = leaveOut(std::string_view(xml).substr(nameStart, nameEnd - nameStart));
            }
            if (!empty) {
                ++depth;
            }
        }
        // A child of the element ends here: its closing tag, or its empty-element tag.
        if (depth == 1 && (closing || empty) && childStart != std::string::npos) {
            if (dropChild) {
                // Erasing moves the following text back to childStart, so the scan resumes there.
                // A child at 20 to 27 is cut and reading goes on at 20; going on at 27 would skip
                // markup.
                xml.erase(childStart, next - childStart);
                next = childStart;
            }
            childStart = std::string::npos;
        }
        // Reached when the parent closes, or at once when the parent is itself an empty-element
        // tag.
        if (depth <= 0) {
            return;
        }
        i = next;
    }
}

void detail::appendCdataText(std::string& out, std::string_view text)
{
    std::size_t from = 0;
    for (std::size_t at = text.find("]]>"); at != std::string_view::npos; at = text.find("]]>", from)) {
        out.append(text.substr(from, at - from));
        // The terminator is split over two sections: the first ends with "]]" and the next begins
        // with ">". A reader joins them back to "]]>", while the text never closes its section
        // early. The caller writes the outermost delimiters.
        out.append("]]]]><![CDATA[>");
        from = at + 3;
    }
    out.append(text.substr(from));
}

StepXml::StepXml(std::string& out, bool commaDecimal)
    : _out(out)
    , _commaDecimal(commaDecimal)
{}

void StepXml::open(const StepDef& def)
{
    // Kept as an offset because appending may move the string's buffer. _leaveOutNullOptions()
    // starts from it, so steps written earlier are not touched.
    _stepStart = _out.size();
    const std::string& tag = openTags()[def.index];
    if (_marks.disabled) {
        // Only the step itself: the closing steps a block writes after it are FileMaker's own.
        _marks.disabled = false;
        // Must match the beginning of the tags built in openTags(). Only its length is used to cut
        // the prefix off, so a difference would garble the disabled tag without any error.
        constexpr std::string_view kEnabled = "<Step enable=\"True\"";
        _out.append("<Step enable=\"False\"");
        _out.append(std::string_view(tag).substr(kEnabled.size()));
        return;
    }
    _out.append(tag);
}

// Builds the tag attribute by attribute instead of using the prepared one, because the name comes
// from the caller and the leading attributes stand before "enable". Only the id is taken from def.
void StepXml::openNamed(const StepDef& def,
                        std::string_view name,
                        std::initializer_list<std::pair<std::string_view, std::string_view>> leading)
{
    _stepStart = _out.size();
    start("Step");
    for (const auto& [attributeName, value] : leading) {
        attribute(attributeName, value);
    }
    attribute("enable", _marks.disabled ? "False" : "True");
    _marks.disabled = false;
    attribute("id", std::to_string(def.fileMakerId));
    attribute("name", name);
    endStart();
}

void StepXml::close()
{
    // Has to run before the marks are reset below, since it reads the options from them.
    if (_marked && _marks.options != nullptr) {
        _leaveOutNullOptions();
    }
    _out.append("</Step>");
    if (_marked) {
        _marks = StepMarks{};
        _marked = false;
    }
}

void StepXml::raw(std::string_view markup)
{
    if (_marks.options == nullptr || markup.empty()) {
        _out.append(markup);
        return;
    }
    // Our markup is a row of `<Element state="…"/>` and `<Element value="…"/>`: the options replace those values.
    std::string changed(markup);
    for (const auto& [element, value] : _marks.options->items()) {
        if (value.is_null()) {
            // The blank after the name keeps a longer name with the same beginning from matching.
            // Only the first such element is removed.
            const std::size_t at = changed.find("<" + element + " ");
            const std::size_t end = at == std::string::npos ? at : changed.find("/>", at);
            if (end != std::string::npos) {
                changed.erase(at, end + 2 - at);
            }
            continue;
        }
        // The option's type selects the attribute: a boolean replaces "state", anything else
        // "value" or, failing that, "type". The attribute must directly follow the element name,
        // and a non-boolean must be a string, as get_ref throws otherwise.
        const bool isFlag = value.is_boolean();
        std::string opening = "<" + element + (isFlag ? " state=\"" : " value=\"");
        std::size_t at = changed.find(opening);
        if (at == std::string::npos && !isFlag) {
            opening = "<" + element + " type=\""; // a choice FileMaker names by its type
            at = changed.find(opening);
        }
        if (at == std::string::npos) {
            continue;
        }
        const std::size_t from = at + opening.size();
        const std::size_t to = changed.find('"', from);
        if (to == std::string::npos) {
            continue;
        }
        std::string replacement;
        if (isFlag) {
            replacement = value.get<bool>() ? "True" : "False";
        } else {
            appendXmlAttribute(replacement, value.get_ref<const std::string&>());
        }
        changed.replace(from, to - from, replacement);
    }
    _out.append(changed);
}

void StepXml::_leaveOutNullOptions()
{
    const Json& options = *_marks.options;
    if (std::none_of(options.begin(), options.end(), [](const Json& value) { return value.is_null(); })) {
        return;
    }
    // Catches elements written by methods that do not look at the options themselves, such as
    // reference() and textElement().
    detail::removeChildElements(_out, _stepStart, [&](std::string_view name) {
        const auto it = options.find(name);
        return it != options.end() && it->is_null();
    });
}

// Writes a reference that has a marked id but an empty name. The result tells the caller whether
// an element was written; without a marked id the output is unchanged.
bool StepXml::missingReference(std::string_view element)
{
    const std::string_view id = markedId(element);
    if (id.empty()) {
        return false;
    }
    start(element);
    if (element == "Field") {
        attribute("table", "");
    }
    attribute("id", id);
    attribute("name", "");
    endEmpty();
    return true;
}

void StepXml::flagOptions()
{
    if (_marks.options == nullptr) {
        return;
    }
    for (const auto& [element, value] : _marks.options->items()) {
        if (value.is_boolean()) {
            flag(element, value.get<bool>());
        }
    }
}

void StepXml::textMarker(bool usual)
{
    // A boolean option decides, and null counts as false. An option of another type, or none,
    // leaves the caller's usual value.
    if (const Json* option = _option("Text"); option != nullptr && (option->is_null() || option->is_boolean())) {
        usual = option->is_boolean() && option->get<bool>();
    }
    if (usual) {
        _out.append("<Text/>");
    }
}

// A null pointer means the step has no such option, so the caller's value stands. A pointer to a
// JSON null is different: it means the element is to be left out.
const Json* StepXml::_option(std::string_view element) const
{
    if (_marks.options == nullptr) {
        return nullptr;
    }
    const auto it = _marks.options->find(element);
    return it != _marks.options->end() ? &*it : nullptr;
}

std::string_view StepXml::_idFor(std::string_view element, std::string_view fallback)
{
    if (!_marked) {
        return fallback;
    }
    for (std::size_t i = 0; i < kReferenceIdKinds.size(); ++i) {
        if (kReferenceIdKinds[i].element != element) {
            continue;
        }
        // Every call uses up one list entry, so call this once per reference written. With the
        // list "5", "9" the first two calls return those, and later ones the single marked id or,
        // if that is empty, the fallback.
        if (const std::vector<std::string>& list = _marks.idLists[i]; _idsTaken[i] < list.size()) {
            return list[_idsTaken[i]++];
        }
        if (!_marks.ids[i].empty()) {
            return _marks.ids[i];
        }
    }
    return fallback;
}

void StepXml::flag(std::string_view element, bool on, std::string_view attribute)
{
    if (const Json* option = _option(element); option != nullptr) {
        if (option->is_null()) {
            return; // an option this copy of the step does not have
        }
        if (option->is_boolean()) {
            on = option->get<bool>();
        }
    }
    _out += '<';
    _out.append(element);
    _out += ' ';
    _out.append(attribute);
    _out.append(on ? "=\"True\"/>" : "=\"False\"/>");
}

// A string option replaces the value and null suppresses the element; a boolean option is ignored
// here.
void StepXml::choice(std::string_view element, std::string_view value, std::string_view attribute)
{
    if (const Json* option = _option(element); option != nullptr) {
        if (option->is_null()) {
            return;
        }
        if (option->is_string()) {
            value = option->get_ref<const std::string&>();
        }
    }
    start(element);
    // The parameter hides the method of the same name, hence this->.
    this->attribute(attribute, value);
    endEmpty();
}

void StepXml::calculation(std::string_view text)
{
    // A text a model quoted twice (""Hello"") is written with one quote on each side, left to right, without
    // overlapping. In FileMaker "" is the empty text, so doubled quotes around an operator or a separator are two
    // empty texts and stay as they are: If ( $x = "" ; "" ; $x ), "" & $name & "". The scan below gives exactly the
    // matches of the pattern ""([^"]+)"" whose text neither starts nor ends with a blank, an operator or a
    // separator.
    std::string collapsed;
    if (text.find("\"\"") != std::string_view::npos) {
        collapsed.reserve(text.size());
        std::size_t i = 0;
        while (i < text.size()) {
            if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                const std::size_t close = text.find('"', i + 2);
                // For ""Hello"" with i at 0, close is 7 and the quote at 8 completes the match, so
                // "Hello" is written and i becomes 9. An empty inside, as in three quotes in a
                // row, fails close > i + 2.
                if (close != std::string_view::npos && close > i + 2 && close + 1 < text.size()
                    && text[close + 1] == '"' && !isCalculationPunctuation(text[i + 2])
                    && !isCalculationPunctuation(text[close - 1])) {
                    collapsed += '"';
                    collapsed.append(text.substr(i + 2, close - i - 2));
                    collapsed += '"';
                    i = close + 2;
                    continue;
                }
            }
            // Only one character is copied, so a match may still begin at the second quote of a
            // pair that failed.
            collapsed += text[i];
            ++i;
        }
        // The view now refers to collapsed, which is declared outside the block so that it lives
        // until the text is written.
        text = collapsed;
    }

    _out.append("<Calculation><![CDATA[");
    // Only a text that is nothing but a number changes: "3.14" becomes "3,14", while "3.14 * 2"
    // keeps its dot.
    if (_commaDecimal && isBareDecimal(text)) {
        const std::size_t dot = text.find('.');
        _out.append(text.substr(0, dot));
        _out += ',';
        _out.append(text.substr(dot + 1));
    } else {
        detail::appendCdataText(_out, text);
    }
    _out.append("]]></Calculation>");
}

// Writes the text as given, with neither the collapsing of doubled quotes nor the decimal comma of
// calculation().
void StepXml::literalCalculation(std::string_view text)
{
    _out.append("<Calculation><![CDATA[");
    detail::appendCdataText(_out, text);
    _out.append("]]></Calculation>");
}

void StepXml::calculationIn(std::string_view element, std::string_view text)
{
    start(element);
    endStart();
    calculation(text);
    end(element);
}

void StepXml::characters(std::string_view text)
{
    appendXmlText(_out, text);
}

void StepXml::textElement(std::string_view element, std::string_view text)
{
    start(element);
    endStart();
    appendXmlText(_out, text);
    end(element);
}

void StepXml::reference(std::string_view element, std::string_view name, std::string_view id)
{
    start(element);
    attribute("id", _idFor(element, id));
    attribute("name", name);
    endEmpty();
}

void StepXml::field(std::string_view table, std::string_view name, std::string_view id, std::string_view repetition)
{
    start("Field");
    attribute("table", table);
    attribute("id", _idFor("Field", id));
    // A marked repetition wins over the argument, and if both are empty the attribute is omitted.
    if (!_marks.fieldRepetition.empty()) {
        repetition = _marks.fieldRepetition;
    }
    if (!repetition.empty()) {
        attribute("repetition", repetition);
    }
    attribute("name", name);
    endEmpty();
    _fieldRepetitionWritten();
}

void StepXml::_fieldRepetitionWritten()
{
    // The repetition's calculation follows the step's first field only; a step that names its field twice gives
    // both the repetition.
    if (!_marks.fieldRepetitionCalc.empty()) {
        // Cleared only after writing, because calculationIn() reads the text through a view of
        // this very string.
        calculationIn("Repetition", _marks.fieldRepetitionCalc);
        _marks.fieldRepetitionCalc.clear();
    }
}

// Sets the repetition marks aside while the inner field is written, then puts them back for the
// step's own field. Marked ids are not set aside, so an inner field can still use up one from the
// list.
void StepXml::innerFieldTarget(std::string_view target, std::string_view bareTable)
{
    std::string repetition = std::exchange(_marks.fieldRepetition, {});
    std::string calculation = std::exchange(_marks.fieldRepetitionCalc, {});
    fieldTarget(target, bareTable);
    _marks.fieldRepetition = std::move(repetition);
    _marks.fieldRepetitionCalc = std::move(calculation);
}

void StepXml::fieldTarget(std::string_view target,
                          std::string_view bareTable,
                          std::string_view id,
                          std::string_view repetition)
{
    // Covers "$" and "$$" names alike. A variable is written as the element's text, without table
    // or id, so the other arguments play no part.
    if (target.starts_with('$')) {
        // A variable's repetition is marked as a field's is.
        if (_marks.fieldRepetition.empty()) {
            textElement("Field", target);
        } else {
            start("Field");
            attribute("repetition", _marks.fieldRepetition);
            endStart();
            characters(target);
            end("Field");
        }
        _fieldRepetitionWritten();
        return;
    }
    const FieldRef ref = splitFieldRef(target);
    // "Orders::Total" gives table Orders and name Total; a bare "Total" takes bareTable. Testing
    // the flag rather than an empty table keeps "::Total" from receiving bareTable.
    field(ref.qualified ? ref.table : bareTable, ref.name, id, repetition);
}

// Leaves the tag unfinished: attribute() calls may follow, and then endStart() or endEmpty() must
// complete it before any content is written.
void StepXml::start(std::string_view element)
{
    _out += '<';
    _out.append(element);
}

// Only the value is escaped, so the name must already be a valid XML name.
void StepXml::attribute(std::string_view name, std::string_view value)
{
    _out += ' ';
    _out.append(name);
    _out.append("=\"");
    appendXmlAttribute(_out, value);
    _out += '"';
}

// Nothing tracks the open elements, so the caller must pass the name given to the matching
// start().
void StepXml::end(std::string_view element)
{
    _out.append("</");
    _out.append(element);
    _out += '>';
}

} // namespace sw
