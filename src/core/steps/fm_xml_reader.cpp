#include "core/steps/fm_xml_reader.h"

#include "core/steps/fm_xml_converter.h"
#include "core/steps/step_element.h"
#include "core/steps/step_reading.h"
#include "core/steps/step_xml.h"
#include "core/steps/writers/writer_parts.h"

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_map>

namespace sw {

namespace {

using detail::sameElement;

// Finds the catalogue entry for a numeric step id, or null for an id the catalogue lacks. The map
// is built on the first call and keeps pointers to the entries, so those must stay in place for
// the rest of the program. When two entries share an id, emplace keeps the one listed first.
const StepDef* entryOfId(int id)
{
    static const std::unordered_map<int, const StepDef*> byId = [] {
        std::unordered_map<int, const StepDef*> built;
        for (const StepDef& def : StepRegistry::all()) {
            built.emplace(def.fileMakerId, &def);
        }
        return built;
    }();
    const auto it = byId.find(id);
    return it != byId.end() ? it->second : nullptr;
}

// Reads the id attribute digit by digit. A missing or empty attribute, a sign or other non-digit,
// and a text longer than six characters give -1. The length limit keeps the sum at 999999 at most,
// so it cannot overflow int: "141" builds up as 1, 14, 141.
int stepId(const pugi::xml_node& step)
{
    const std::string_view text = step.attribute("id").value();
    int id = 0;
    if (text.empty() || text.size() > 6) {
        return -1;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        id = id * 10 + (c - '0');
    }
    return id;
}

/// The ids of the objects a step refers to: one per kind, or, for a kind whose references have different ids, the
/// list of them in the order FileMaker wrote them. False when an id is not a number.
bool referenceIds(const pugi::xml_node& step, Json& object)
{
    // One slot per reference kind, in the order of kReferenceIdKinds. The views point into the
    // parsed document, and object is written only after the walk, so a false return leaves it
    // untouched.
    std::array<std::vector<std::string_view>, kReferenceIdKinds.size()> found{};
    // Depth first, in document order.
    std::vector<pugi::xml_node> pending;
    // Children are pushed last to first so that the stack pops them in document order. The walk
    // begins below the step, so the step's own id is not collected.
    for (pugi::xml_node child = step.last_child(); child; child = child.previous_sibling()) {
        pending.push_back(child);
    }
    while (!pending.empty()) {
        const pugi::xml_node node = pending.back();
        pending.pop_back();
        if (node.type() != pugi::node_element) {
            continue;
        }
        for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling()) {
            pending.push_back(child);
        }
        const pugi::xml_attribute id = node.attribute("id");
        if (!id) {
            continue;
        }
        for (std::size_t k = 0; k < kReferenceIdKinds.size(); ++k) {
            if (kReferenceIdKinds[k].element != node.name()) {
                continue;
            }
            const std::string_view value = id.value();
            if (value.empty() || value.size() > 19 || value.find_first_not_of("0123456789") != value.npos) {
                return false;
            }
            found[k].push_back(value);
        }
    }
    for (std::size_t k = 0; k < kReferenceIdKinds.size(); ++k) {
        const std::vector<std::string_view>& ids = found[k];
        if (ids.empty()) {
            continue;
        }
        const std::string key(kReferenceIdKinds[k].key);
        // Equal ids collapse to one string, while differing ones keep the full list with its
        // repeats: 5 and 5 give "5", but 5, 7 and 5 give ["5", "7", "5"], so each id keeps its
        // position among the references.
        if (std::all_of(ids.begin(), ids.end(), [&](std::string_view id) { return id == ids.front(); })) {
            object[key] = std::string(ids.front());
        } else {
            Json list = Json::array();
            for (const std::string_view id : ids) {
                list.push_back(std::string(id));
            }
            object[key] = std::move(list);
        }
    }
    return true;
}

class SnippetReader
{
public:
    ReadSnippet result;

    Json readSteps(const pugi::xml_node& parent)
    {
        // steps, nodes and blocks run in parallel: index i is the same step in all three. blocks
        // can answer only once the last step was added, hence the second loop.
        Json steps = Json::array();
        std::vector<pugi::xml_node> nodes;
        FlatBlocks blocks;
        for (const pugi::xml_node& step : parent.children("Step")) {
            steps.push_back(readStep(step));
            nodes.push_back(step);
            blocks.add(steps.back());
        }
        // An "If" or "Loop" whose end is not in the copy (a copy of part of a block) is kept as its XML: read as a
        // step, the converter would close it.
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Json& step = steps[i];
            // An entry that already has an xml member is left alone, which also keeps it from
            // being counted as verbatim twice.
            if (!step.contains("xml") && (step["step"] == "If" || step["step"] == "Loop") && !blocks.opensBlock(i)) {
                steps[i] = verbatim(nodes[i], step["step"].get<std::string>());
            }
        }
        return steps;
    }

private:
    /// The Step element `object` writes, or null when it does not convert.
    std::unique_ptr<pugi::xml_document> write(const Json& object, const StepDef& def)
    {
        std::string xml;
        try {
            // An "If" or "Loop" read is the opening step of a flat block: its end is a step of its own.
            const bool opens = def.name == "If" || def.name == "Loop";
            _converter.convertListedStep(object, 0, opens, xml);
        } catch (const ConversionError&) {
            return nullptr;
        }
        // The parse options are those loadSnippet uses, so that both trees are compared on equal
        // terms. More than one top-level node cannot equal a single Step and counts as a failure.
        // The document itself is handed out because nodes taken from it die with it.
        auto written = std::make_unique<pugi::xml_document>();
        if (!written->load_buffer(xml.data(), xml.size(), detail::fileMakerParseOptions(), pugi::encoding_utf8)
            || written->first_child().next_sibling() != pugi::xml_node()) {
            return nullptr;
        }
        return written;
    }

    /// Whether `object` writes `step` again.
    bool writesBack(const Json& object, const StepDef& def, const pugi::xml_node& step)
    {
        const std::unique_ptr<pugi::xml_document> written = write(object, def);
        return written != nullptr && sameElement(written->first_child(), step);
    }

    /// The options in which FileMaker's step differs from what `object` writes: the flags and choices both have.
    bool withOptions(Json& object, const StepDef& def, const pugi::xml_node& step)
    {
        const std::unique_ptr<pugi::xml_document> written = write(object, def);
        if (written == nullptr) {
            return false;
        }
        const pugi::xml_node ours = written->first_child();
        Json options = Json::object();
        for (const pugi::xml_node& theirs : step.children()) {
            if (theirs.type() != pugi::node_element) {
                continue;
            }
            const pugi::xml_node mine = ours.child(theirs.name());
            for (const char* attribute : {"state", "value", "type"}) {
                const pugi::xml_attribute a = theirs.attribute(attribute);
                const pugi::xml_attribute b = mine.attribute(attribute);
                if (!a || !b || std::string_view(a.value()) == b.value() || options.contains(theirs.name())) {
                    continue;
                }
                const std::string_view value = a.value();
                if (attribute != std::string_view("state")) {
                    options[theirs.name()] = std::string(value);
                } else if (value == "True" || value == "False") {
                    options[theirs.name()] = value == "True";
                }
            }
        }
        // Elements of ours this copy does not have: older versions of FileMaker wrote fewer, and a new step has
        // only what was set.
        bool ownElements = false;
        for (const pugi::xml_node& mine : ours.children()) {
            if (mine.type() == pugi::node_element) {
                ownElements = true;
                if (!step.child(mine.name())) {
                    options[mine.name()] = nullptr;
                }
            }
        }
        // Elements FileMaker wrote empty where we write none: the `<Text/>` some copies put before a target, or an
        // empty group of settings.
        for (const pugi::xml_node& theirs : step.children()) {
            if (theirs.type() == pugi::node_element && !theirs.first_child() && !theirs.first_attribute()
                && !ours.child(theirs.name()) && detail::isPlainName(theirs.name())) {
                options[theirs.name()] = true;
            }
        }
        // Flags of a step we write empty (an Else of an older version).
        if (!ownElements) {
            for (const pugi::xml_node& theirs : step.children()) {
                const pugi::xml_attribute state = theirs.attribute("state");
                if (theirs.type() == pugi::node_element && state && !theirs.first_child()) {
                    options[theirs.name()] = std::string_view(state.value()) == "True";
                }
            }
        }
        if (options.empty()) {
            return false;
        }
        object["options"] = std::move(options);
        return writesBack(object, def, step);
    }

    /// The repetition of the step's field (its first, wherever it stands: an AV player's is in its source): the
    /// attribute and the calculation FileMaker writes after it.
    static bool fieldRepetition(const pugi::xml_node& step, Json& object)
    {
        const pugi::xml_node field =
            step.find_node([](const pugi::xml_node& node) { return std::string_view(node.name()) == "Field"; });
        const std::string_view repetition = field.attribute("repetition").value();
        if (repetition.empty() || repetition.size() > 9
            || repetition.find_first_not_of("0123456789") != repetition.npos) {
            return false;
        }
        object["fieldRepetition"] = std::string(repetition);
        pugi::xml_node next = field.next_sibling();
        while (next && next.type() != pugi::node_element) {
            next = next.next_sibling();
        }
        if (std::string_view(next.name()) == "Repetition") {
            if (const std::optional<std::string> calc = StepReading::calculationIn(next); calc && !calc->empty()) {
                object["fieldRepetitionCalc"] = *calc;
            }
        }
        return true;
    }

    /// A window's styles (their bit mask is FileMaker's own sum of the options), the serial number options of
    /// Replace Field Contents (kept even where they do not apply) and the event of a Send Event that names no target.
    static bool recordedElements(const pugi::xml_node& step, Json& object)
    {
        static constexpr std::pair<const char*, const char*> kRecorded[] = {
            {"NewWndStyles", "windowStyles"},
            {"SerialNumbers", "serialNumberOptions"},
            {"Event", "eventSettings"},
        };
        bool any = false;
        for (const auto& [element, key] : kRecorded) {
            if (const pugi::xml_node found = step.child(element)) {
                object[key] = StepReading::recorded(found);
                any = true;
            }
        }
        return any;
    }

    // Tries ever more detailed JSON for one step and returns the first version that writes the
    // same element back. The plain reading comes first, then reference ids, the field's
    // repetition, options, and last the recorded elements, so simple steps stay simple JSON. An
    // unknown id, an entry without a reader, a reader that gives up, a step nested too deep or a
    // failed last stage all end in verbatim().
    Json readStep(const pugi::xml_node& step)
    {
        ++result.steps;
        const StepDef* def = entryOfId(stepId(step));
        if (def != nullptr && def->read != nullptr && detail::nestsWithin(step, detail::kMaxElementDepth)) {
            Json object = Json::object();
            object["step"] = std::string(def->name);
            if (std::string_view(step.attribute("enable").value()) == "False") {
                object["enabled"] = false;
            }
            if (def->read(StepReading{*def, step}, object)) {
                if (writesBack(object, *def, step)) {
                    return object;
                }
                // FileMaker's copies carry the ids of the fields, layouts and scripts they name, the repetition of
                // a field, and options our writers would not choose.
                if (referenceIds(step, object) && writesBack(object, *def, step)) {
                    return object;
                }
                // The ids found above stay in object and are carried into the later stages. The
                // repetition goes into a copy, so that options can also be tried without it.
                Json repeated = object;
                if (fieldRepetition(step, repeated) && writesBack(repeated, *def, step)) {
                    return repeated;
                }
                if (withOptions(repeated, *def, step)) {
                    return repeated;
                }
                if (withOptions(object, *def, step)) {
                    return object;
                }
                // Elements FileMaker computes from several options at once, kept as it wrote them.
                if (recordedElements(step, repeated)
                    && (writesBack(repeated, *def, step) || withOptions(repeated, *def, step))) {
                    return repeated;
                }
            }
        }
        return verbatim(step, def != nullptr ? std::string(def->name) : std::string(step.attribute("name").value()));
    }

    /// The step kept as its XML.
    Json verbatim(const pugi::xml_node& step, std::string name)
    {
        // The steps count is not raised here, since readStep has already counted the step, also
        // when readSteps comes back later to replace an If or Loop.
        ++result.verbatim;
        // readStep passes steps that are too deep on to here, so this is where they fail the whole
        // read instead of being kept.
        if (!detail::nestsWithin(step, detail::kMaxElementDepth)) {
            throw FmXmlReadError("a step's elements are nested deeper than " + std::to_string(detail::kMaxElementDepth)
                                 + " levels");
        }
        Json object = Json::object();
        object["step"] = std::move(name);
        std::string xml;
        detail::writeElement(step, xml);
        object["xml"] = std::move(xml);
        return object;
    }

    // Used only for trial writes. With false, bare decimals keep their point whatever the user's
    // region, so the comparison does not vary with it.
    FmXmlConverter _converter{false};
};

bool isTrue(const pugi::xml_node& element, const char* attribute)
{
    return std::string_view(element.attribute(attribute).value()) == "True";
}

/// The scripts and folders inside `parent`, in their order: a folder as {"folder", "id", "includeInMenu",
/// "collapsed", "scripts"}.
Json readScriptList(SnippetReader& reader, const pugi::xml_node& parent, int depth)
{
    if (depth > FmXmlConverter::kMaxFolderNesting) {
        throw FmXmlReadError("folders nested deeper than " + std::to_string(FmXmlConverter::kMaxFolderNesting)
                             + " levels");
    }
    Json list = Json::array();
    for (const pugi::xml_node& item : parent.children()) {
        if (item.type() != pugi::node_element) {
            continue;
        }
        const std::string_view kind = item.name();
        Json object = Json::object();
        if (kind == "Group") {
            object["folder"] = item.attribute("name").value();
            if (const pugi::xml_attribute id = item.attribute("id")) {
                object["id"] = id.value();
            }
            object["includeInMenu"] = isTrue(item, "includeInMenu");
            object["collapsed"] = isTrue(item, "groupCollapsed");
            object["scripts"] = readScriptList(reader, item, depth + 1);
        } else if (kind == "Script") {
            object["name"] = item.attribute("name").value();
            if (const pugi::xml_attribute id = item.attribute("id")) {
                object["id"] = id.value();
            }
            object["includeInMenu"] = isTrue(item, "includeInMenu");
            object["runFullAccess"] = isTrue(item, "runFullAccess");
            object["steps"] = reader.readSteps(item);
        } else {
            throw FmXmlReadError("scripts and folders beside " + std::string(kind)
                                 + " elements cannot be read: copy them apart");
        }
        list.push_back(std::move(object));
    }
    return list;
}

} // namespace

// Shared by FmXmlReader::read and scriptText. The returned node is a handle into document, so
// document must outlive it; xml is not needed after the call, as load_buffer works on its own
// copy. A parse failure is reported with the byte offset where it was found.
pugi::xml_node detail::loadSnippet(pugi::xml_document& document, std::string_view xml)
{
    const pugi::xml_parse_result parsed =
        document.load_buffer(xml.data(), xml.size(), fileMakerParseOptions(), pugi::encoding_utf8);
    if (!parsed) {
        throw FmXmlReadError(std::string("not well-formed XML at byte ") + std::to_string(parsed.offset) + ": "
                             + parsed.description());
    }
    const pugi::xml_node snippet = document.child("fmxmlsnippet");
    if (!snippet) {
        throw FmXmlReadError("not FileMaker clipboard XML (no fmxmlsnippet element)");
    }
    return snippet;
}

ReadSnippet FmXmlReader::read(std::string_view xml)
{
    pugi::xml_document document;
    const pugi::xml_node snippet = detail::loadSnippet(document, xml);
    SnippetReader reader;
    Json& json = reader.result.json;
    std::vector<pugi::xml_node> elements;
    for (const pugi::xml_node& child : snippet.children()) {
        if (child.type() == pugi::node_element) {
            elements.push_back(child);
        }
    }
    const std::string_view kind = elements.empty() ? "Step" : elements.front().name();
    const auto only = [](const pugi::xml_node& parent, std::string_view name) {
        for (const pugi::xml_node& child : parent.children()) {
            if (child.type() == pugi::node_element && name != child.name()) {
                return false;
            }
        }
        return true;
    };
    if (kind == "Script" || kind == "Group") {
        // One folder is the snippet's own; several, or folders beside scripts, are items of the script list.
        const bool oneFolder = kind == "Group" && elements.size() == 1;
        const pugi::xml_node scripts = oneFolder ? elements.front() : snippet;
        json = Json::object();
        json["scripts"] = readScriptList(reader, scripts, 0);
        if (oneFolder) {
            json["folder"] = scripts.attribute("name").value();
            if (const pugi::xml_attribute id = scripts.attribute("id")) {
                json["folderId"] = id.value();
            }
            json["folderIncludeInMenu"] = isTrue(scripts, "includeInMenu");
            json["folderCollapsed"] = isTrue(scripts, "groupCollapsed");
        }
    } else if (kind == "CustomFunction") {
        if (!only(snippet, "CustomFunction")) {
            throw FmXmlReadError("custom functions side by side with other objects cannot be read");
        }
        Json list = Json::array();
        for (const pugi::xml_node& function : snippet.children("CustomFunction")) {
            Json object = Json::object();
            object["name"] = function.attribute("name").value();
            if (const pugi::xml_attribute id = function.attribute("id")) {
                object["id"] = id.value();
            }
            object["parameters"] = function.attribute("parameters").value();
            object["calculation"] = StepReading::calculationIn(function).value_or("");
            if (!isTrue(function, "visible")) {
                object["visible"] = false;
            }
            list.push_back(std::move(object));
        }
        json = Json::object({{"customFunctions", std::move(list)}});
    } else if (kind == "Step") {
        if (!only(snippet, "Step")) {
            throw FmXmlReadError("steps side by side with other objects cannot be read");
        }
        json = Json::object({{"steps", reader.readSteps(snippet)}});
    } else {
        throw FmXmlReadError("the snippet holds " + std::string(kind)
                             + " elements: only steps, scripts and custom functions can be read");
    }
    return std::move(reader.result);
}

} // namespace sw
