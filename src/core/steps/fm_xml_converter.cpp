/*
 * Turns JSON step lists, scripts in folders and custom functions into fmxmlsnippet text, built up
 * in one output string that is passed down the calls. _convertStepList first pairs flat If and
 * Loop steps with their end steps, then gives each entry to _convertStep, which looks up the
 * step's definition and lets it write through a StepContext; StepContext::nested leads back to
 * _convertStepList for inner lists. nextId numbers scripts and folders that bring no id, and
 * convert, convertMultiScript and beginStepList set it back to 1. Input of the wrong shape is
 * reported by throwing with the JSON path of the value.
 */
#include "core/steps/fm_xml_converter.h"

#include "core/steps/step_context.h"
#include "core/steps/step_element.h"
#include "core/steps/writers/writer_parts.h"
#include "core/text/ascii.h"
#include "core/text/xml_text.h"
#include "core/xml/ecma_space.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace sw {

namespace {

constexpr std::string_view kSnippetOpen = "<fmxmlsnippet type=\"FMObjectList\">";
constexpr std::string_view kSnippetClose = "</fmxmlsnippet>";

void appendNumber(std::string& out, std::int64_t value)
{
    // The longest 64-bit value, the smallest negative one, takes 20 characters, so to_chars cannot
    // run out of room and `ec` needs no check.
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end);
}

/// A member that counts as present in a filtered step object.
bool hasMember(const Json& object, std::string_view key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return false;
    }
    // Only null and the empty string count as absent. False, 0 and an empty list are present, so
    // an If with "steps": [] has a body of its own.
    return !(it->is_string() && it->get_ref<const std::string&>().empty());
}

/// About how long the XML of a step list will be, so that the output is allocated once instead of growing
/// (and copying itself) a dozen times. Walks the input without recursion.
std::size_t estimateOutputSize(const Json& root)
{
    // The result is only a reservation: a poor estimate costs memory or a reallocation, never
    // correctness. For a list with the single step {"step": "Beep"} it is 4096 + 160 + 4 = 4260,
    // plus a quarter, 5325 bytes.
    std::size_t size = 4096;
    std::vector<const Json*> pending{&root};
    while (!pending.empty()) {
        const Json* node = pending.back();
        pending.pop_back();
        if (node->is_string()) {
            size += node->get_ref<const std::string&>().size();
        } else if (node->is_object()) {
            size += 160;
            for (const auto& member : node->items()) {
                // Pointers into the input stay valid because the tree is const and is not changed
                // during the walk.
                pending.push_back(&member.value());
            }
        } else if (node->is_array()) {
            for (const Json& element : *node) {
                pending.push_back(&element);
            }
        }
    }
    return size + size / 4;
}

} // namespace

// Returns text rather than a number because the callers put it straight into an attribute. Digits
// given as a string come back unchanged, so "007" stays "007"; negative numbers, fractions and
// floating-point values such as 3.0 end in the type error.
std::string detail::wholeNumber(const Json& value, const JsonPath& path)
{
    if (value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
        return std::to_string(value.get<std::uint64_t>());
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        // With at most 19 digits the value is below 10^19 and so fits an unsigned 64-bit integer.
        // The digit test also rules out signs, blanks and characters that would need escaping.
        if (!text.empty() && text.size() <= 19 && text.find_first_not_of("0123456789") == std::string::npos) {
            return text;
        }
    }
    throwTypeError(path, "whole number", value);
}

namespace {

using detail::wholeNumber;

/// Whether a step object has any member that marks it (most have none: generated steps never do).
bool hasMarks(const Json& step)
{
    // Together with kReferenceIdKinds this must name every member that readMarks reads. A key
    // handled there but left out here would be ignored in a step that has no other mark.
    static constexpr std::string_view kKeys[] = {"enabled", "options", "fieldRepetition", "fieldRepetitionCalc"};
    for (const auto& member : step.items()) {
        const std::string& key = member.key();
        for (const std::string_view k : kKeys) {
            if (key == k) {
                return true;
            }
        }
        for (const ReferenceIdKind& kind : kReferenceIdKinds) {
            if (key == kind.key) {
                return true;
            }
        }
    }
    return false;
}

/// The enable state, reference ids, options and field repetition a step object gives.
StepMarks readMarks(const JsonObjectView& step)
{
    StepMarks marks;
    if (!hasMarks(step.json())) {
        return marks;
    }
    // A step is enabled unless it says otherwise, so only an explicit "enabled": false sets the
    // mark.
    marks.disabled = !step.booleanOr("enabled", true);
    // The index ties three arrays together: ids[i] and idLists[i] belong to kReferenceIdKinds[i].
    for (std::size_t i = 0; i < kReferenceIdKinds.size(); ++i) {
        const Json* id = step.find(kReferenceIdKinds[i].key);
        if (id == nullptr) {
            continue;
        }
        const JsonPath path = step.memberPath(kReferenceIdKinds[i].key);
        // One value goes to ids, an array to idLists with its order kept: [3, "12"] becomes "3"
        // and "12". An error inside the array names the element's own position.
        if (id->is_array()) {
            for (std::size_t n = 0; n < id->size(); ++n) {
                marks.idLists[i].push_back(wholeNumber((*id)[n], path.element(n)));
            }
        } else {
            marks.ids[i] = wholeNumber(*id, path);
        }
    }
    if (const Json* options = step.find("options")) {
        const JsonPath path = step.memberPath("options");
        if (!options->is_object()) {
            throwTypeError(path, "object", *options);
        }
        // Names and values are checked here, while their JSON path is at hand, and the options are
        // put into the marks only after the whole object has passed.
        for (const auto& [element, value] : options->items()) {
            const JsonPath at = path.member(element);
            // Element names as FileMaker writes them: letters and digits only, so nothing but a name can be made.
            if (!detail::isPlainName(element)) {
                throwConversionError(at, "not an option name");
            }
            if (value.is_string()) {
                checkWritableText(value.get_ref<const std::string&>(), at);
            } else if (!value.is_boolean() && !value.is_null()) {
                throwTypeError(at, "boolean, text or null", value);
            }
        }
        marks.options = options;
    }
    if (const Json* repetition = step.find("fieldRepetition")) {
        marks.fieldRepetition = wholeNumber(*repetition, step.memberPath("fieldRepetition"));
    }
    if (const std::optional<std::string_view> calc = step.text("fieldRepetitionCalc")) {
        marks.fieldRepetitionCalc = *calc;
    }
    return marks;
}

} // namespace

// ---- construction and module values ----

FmXmlConverter::FmXmlConverter(bool useCommaDecimal)
    : _commaDecimal(useCommaDecimal)
{}

// ---- documents ----

std::string FmXmlConverter::convert(const Json& root)
{
    // Starting over at 1 makes the output depend on the input alone, not on what this converter
    // wrote before.
    nextId = 1;
    const JsonPath top;
    const JsonObjectView view(root, top, false);
    const Json* steps = view.list("steps");
    std::string out;
    // Without a step list only the opening and closing tags are written, 49 characters, which fit
    // in the 64 reserved.
    out.reserve(steps != nullptr ? estimateOutputSize(*steps) : 64);
    out.append(kSnippetOpen);
    _convertStepList(steps, top.member("steps"), out, 0);
    out.append(kSnippetClose);
    return out;
}

std::string FmXmlConverter::convertMultiScript(const Json& scripts,
                                               std::optional<std::string_view> folder,
                                               const FolderOptions& folderOptions)
{
    nextId = 1;
    const JsonPath top;
    const JsonPath scriptsPath = top.member("scripts");
    std::string out;
    out.reserve(estimateOutputSize(scripts));
    out.append(kSnippetOpen);
    // The optional folder encloses the whole list and draws its id first: without ids in the input
    // the folder gets 1 and the first script in it 2. It does not count towards the folder nesting
    // limit, since the list below still starts at depth 0.
    if (folder) {
        _openFolder(out, *folder, folderOptions);
    }
    _writeScriptList(scripts, scriptsPath, out, 0);
    if (folder) {
        out.append("</Group>");
    }
    out.append(kSnippetClose);
    return out;
}

// Leaves the Group element open; the caller writes the content and then "</Group>".
void FmXmlConverter::_openFolder(std::string& out, std::string_view name, const FolderOptions& options)
{
    out.append(options.collapsed ? "<Group groupCollapsed=\"True\"" : "<Group groupCollapsed=\"False\"");
    out.append(options.includeInMenu ? " includeInMenu=\"True\" id=\"" : " includeInMenu=\"False\" id=\"");
    // An id that was given does not advance the counter. A folder without id, a script with id 7
    // and a script without id are numbered 1, 7 and 2.
    if (options.id.empty()) {
        appendNumber(out, nextId++);
    } else {
        out.append(options.id);
    }
    out.append("\" name=\"");
    appendXmlAttribute(out, name);
    out.append("\">");
}

// Calls itself for the "scripts" of a folder entry. Depth counts the enclosing folder entries, 0
// for the outermost list.
void FmXmlConverter::_writeScriptList(const Json& scripts, const JsonPath& scriptsPath, std::string& out, int depth)
{
    if (!scripts.is_array()) {
        throwTypeError(scriptsPath, "list", scripts);
    }
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const JsonPath scriptPath = scriptsPath.element(i);
        const JsonObjectView script(scripts[i], scriptPath, false);
        // The "folder" member alone decides that an entry is a folder and supplies its name; the
        // script members such as "steps" are then not read.
        if (script.find("folder") != nullptr) {
            // A folder at depth 0 is the first level, so exactly kMaxFolderNesting levels pass.
            // The limit bounds the recursion for deeply nested input.
            if (depth >= kMaxFolderNesting) {
                throwConversionError(scriptPath,
                                     "folders nested deeper than " + std::to_string(kMaxFolderNesting) + " levels");
            }
            FolderOptions options;
            if (const Json* id = script.find("id")) {
                options.id = wholeNumber(*id, scriptPath.member("id"));
            }
            // Folders are shown in the menu by default, while scripts further down default to
            // hidden.
            options.includeInMenu = script.booleanOr("includeInMenu", true);
            options.collapsed = script.booleanOr("collapsed", false);
            _openFolder(out, script.requiredText("folder"), options);
            // A folder without "scripts" is still written, as an empty Group.
            if (const Json* inner = script.find("scripts")) {
                _writeScriptList(*inner, scriptPath.member("scripts"), out, depth + 1);
            }
            out.append("</Group>");
            continue;
        }
        out.append("<Script id=\"");
        if (const Json* id = script.find("id")) {
            out.append(wholeNumber(*id, scriptPath.member("id")));
        } else {
            appendNumber(out, nextId++);
        }
        out.append("\" name=\"");
        appendXmlAttribute(out, script.textOr("name", "Untitled"));
        // Each literal starts with the quote that closes the attribute before it, and these leave
        // their own last quote to the next append. Reordering the attributes means moving the
        // quotes too.
        out.append(script.booleanOr("includeInMenu", false) ? "\" includeInMenu=\"True" : "\" includeInMenu=\"False");
        out.append(script.booleanOr("runFullAccess", false) ? "\" runFullAccess=\"True\">"
                                                            : "\" runFullAccess=\"False\">");
        // Block depth starts at 0 for each script, so folder nesting does not use up the allowance
        // for nested steps.
        _convertStepList(script.list("steps"), scriptPath.member("steps"), out, 0);
        out.append("</Script>");
    }
}

std::string FmXmlConverter::convertCustomFunctions(const Json& functions)
{
    const JsonPath top;
    const JsonPath listPath = top.member("customFunctions");
    if (!functions.is_array()) {
        throwTypeError(listPath, "list", functions);
    }
    std::string out;
    out.append(kSnippetOpen);
    for (std::size_t i = 0; i < functions.size(); ++i) {
        // The default id is the position counted from 1, independent of nextId: the third function
        // without an id gets 3, even when the first two bring their own.
        _writeCustomFunction(functions[i], listPath.element(i), out, static_cast<std::int64_t>(i) + 1);
    }
    out.append(kSnippetClose);
    return out;
}

std::string FmXmlConverter::convertCustomFunction(const Json& function)
{
    const JsonPath top;
    std::string out;
    out.append(kSnippetOpen);
    _writeCustomFunction(function, top.member("customFunction"), out, 1);
    out.append(kSnippetClose);
    return out;
}

void FmXmlConverter::_writeCustomFunction(const Json& function, const JsonPath& path, std::string& out, std::int64_t id)
{
    const JsonObjectView view(function, path, false);
    const std::string_view name = view.textOr("name", "Untitled");
    const std::string_view parameters = view.textOr("parameters", "");
    const std::string_view body = view.textOr("calculation", "");

    // Every piece between the ";" must name a parameter: FileMaker has no nameless parameters, and a blank piece
    // would make the arity disagree with the names that clipboard readers count.
    std::int64_t arity = 0;
    // An empty text means no parameters, arity 0. "a; b" gives 2; "a;;b" and "a;" both fail at
    // parameter 2, and a lone blank fails at parameter 1.
    if (!parameters.empty()) {
        std::size_t from = 0;
        while (true) {
            const std::size_t semicolon = parameters.find(';', from);
            ++arity;
            // For the last piece `semicolon` is npos, and substr cuts the oversized length down to
            // the end of the text.
            if (trimEcmaSpace(parameters.substr(from, semicolon - from)).empty()) {
                throwConversionError(path.member("parameters"), "parameter " + std::to_string(arity) + " has no name");
            }
            if (semicolon == std::string_view::npos) {
                break;
            }
            from = semicolon + 1;
        }
    }
    out.append("<CustomFunction id=\"");
    if (const Json* given = view.find("id")) {
        out.append(wholeNumber(*given, path.member("id")));
    } else {
        appendNumber(out, id);
    }
    out.append("\" functionArity=\"");
    appendNumber(out, arity);
    out.append(view.booleanOr("visible", true) ? "\" visible=\"True\" name=\"" : "\" visible=\"False\" name=\"");
    appendXmlAttribute(out, name);
    out.append("\" parameters=\"");
    appendXmlAttribute(out, parameters);
    if (body.empty()) {
        out.append("\"/>"); // as FileMaker writes a function without a body
        return;
    }
    out.append("\">");
    // Unlike in _convertStep, the converter's _commaDecimal is not handed on here.
    StepXml(out, false).literalCalculation(body);
    out.append("</CustomFunction>");
}

// ---- step lists and dispatch ----

void FmXmlConverter::_convertStepList(const Json* list, const JsonPath& path, std::string& out, int depth)
{
    if (list == nullptr) {
        return;
    }
    // The outermost list has depth 0 and depth kMaxNesting itself is still accepted. This stops
    // the mutual recursion with StepContext::nested before the input can drive it any deeper.
    if (depth > kMaxNesting) {
        throwConversionError(path, "blocks nested deeper than " + std::to_string(kMaxNesting) + " levels");
    }

    // A first pass over the whole list is needed because an If is written before its "End If" is
    // reached. Each list has its own FlatBlocks, so a pair never matches across nesting levels.
    FlatBlocks flat;
    for (const Json& entry : *list) {
        flat.add(entry);
    }
    for (std::size_t i = 0; i < list->size(); ++i) {
        _convertStep((*list)[i], path.element(i), out, depth, flat.opensBlock(i));
    }
}

// Must be called once per list entry, in order. Ifs and Loops wait on separate stacks of indexes,
// and an end step marks the latest open one: for If, If, End If only index 1 is marked, and index
// 0 stays unmarked.
void FlatBlocks::add(const Json& entry)
{
    // Counted before any early return, so that entries which are not steps still take up an index
    // and later ones match their place in the list.
    const std::size_t i = _count++;
    if (!entry.is_object()) {
        return;
    }
    auto name = entry.find("step");
    if (name == entry.end() || !name->is_string()) {
        return;
    }
    const std::string& n = name->get_ref<const std::string&>();
    // "end loop", with 8 characters, is the longest name compared below, so longer names are
    // skipped without a comparison.
    if (n.size() > 8) {
        return;
    }
    // Pairs nest like brackets; an "End If" or "End Loop" with nothing open closes nothing.
    if (equalsAsciiLower(n, "if")) {
        // An If that holds its branches as members carries its own body and does not wait for an
        // "End If".
        if (!hasMember(entry, "steps") && !hasMember(entry, "elseIf") && !hasMember(entry, "else")) {
            _openIfs.push_back(i);
        }
    } else if (equalsAsciiLower(n, "end if")) {
        if (!_openIfs.empty()) {
            mark(_openIfs.back());
            _openIfs.pop_back();
        }
    } else if (equalsAsciiLower(n, "loop")) {
        if (!hasMember(entry, "steps")) {
            _openLoops.push_back(i);
        }
    } else if (equalsAsciiLower(n, "end loop")) {
        if (!_openLoops.empty()) {
            mark(_openLoops.back());
            _openLoops.pop_back();
        }
    }
}

bool FlatBlocks::opensBlock(std::size_t index) const
{
    // _opens reaches only up to the highest marked index, so anything beyond it opens no block.
    return index < _opens.size() && _opens[index] != 0;
}

void FlatBlocks::mark(std::size_t index)
{
    if (_opens.size() <= index) {
        _opens.resize(index + 1, 0);
    }
    _opens[index] = 1;
}

// ---- a step list written piece by piece ----

void FmXmlConverter::beginStepList(std::string& out)
{
    nextId = 1;
    out.append(kSnippetOpen);
}

// Call between beginStepList and endStepList. `index` serves only the path in error messages. The
// caller must know `opensFlatBlock` beforehand, which takes a FlatBlocks that has already seen the
// list up to the matching end step.
void FmXmlConverter::convertListedStep(const Json& step, std::size_t index, bool opensFlatBlock, std::string& out)
{
    const JsonPath top;
    const JsonPath steps = top.member("steps");
    _convertStep(step, steps.element(index), out, 0, opensFlatBlock);
}

void FmXmlConverter::endStepList(std::string& out)
{
    out.append(kSnippetClose);
}

void FmXmlConverter::_convertStep(const Json& step, const JsonPath& path, std::string& out, int depth, bool flatBlock)
{
    const JsonObjectView view(step, path, true);
    // A step given as "xml" bypasses the rest: its name, marks and other members are not read.
    if (const std::optional<std::string_view> verbatim = view.text("xml")) {
        detail::writeVerbatimStep(*verbatim, view.memberPath("xml"), out);
        return;
    }
    const std::string_view name = view.textOr("step", "");
    StepXml xml(out, _commaDecimal);
    // Marks are set before the step is opened, and before the name is looked up, so the comment
    // that replaces an unknown step receives them as well.
    if (StepMarks marks = readMarks(view); marks.any()) {
        xml.mark(std::move(marks));
    }
    const StepDef* def = StepRegistry::lookup(name);
    // An unknown name does not fail the conversion: the step becomes a comment that shows the
    // name, and the steps after it keep their places.
    if (def == nullptr) {
        // Looked up on first use and then kept. The registry must contain "# (comment)", as the
        // result is dereferenced directly.
        static const StepDef& comment = *StepRegistry::lookup("# (comment)");
        xml.open(comment);
        xml.raw("<Text>UNKNOWN STEP: ");
        xml.characters(name);
        xml.raw("</Text>");
        xml.close();
        return;
    }
    // The context carries the converter and the current depth, which is how a step's writer can
    // get back to nested() for its inner lists.
    StepContext context(*def, view, xml, *this, depth, flatBlock);
    def->write(context);
}

// An unknown key gives an empty view, which callers cannot tell from a parameter whose fallback is
// empty.
std::string_view StepContext::fallback(std::string_view key) const
{
    const ParamSpec* param = def.param(key);
    return param != nullptr ? param->fallback : std::string_view{};
}

// Writes into the output of the enclosing step, so it must be called at the point where the inner
// steps belong. The added level is what the limit in _convertStepList counts; a null list writes
// nothing.
void StepContext::nested(const Json* list, const JsonPath& path)
{
    _converter._convertStepList(list, path, xml.out(), _depth + 1);
}

} // namespace sw
