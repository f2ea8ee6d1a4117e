#include "core/schema/saxml_parser.h"

#include "core/text/utf16.h"
#include "core/xml/ecma_space.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sw {

namespace {

constexpr const char* kNoStructure = "Invalid Save as XML file: missing Structure element.";
constexpr const char* kNoAddAction = "Invalid Save as XML file: missing Structure/AddAction element.";
constexpr const char* kNoTables =
    "No tables found in Save as XML file. Make sure this is a valid FileMaker Save a Copy as XML export.";
constexpr const char* kDdr = "DDR format is no longer supported. Please use File > Save a Copy as XML in FileMaker "
                             "(available since FM 18).";
constexpr const char* kUnrecognized = "Unrecognized file format. Please select a Save a Copy as XML file (.xml).";

/// The first direct child element of that name, or an empty node.
pugi::xml_node findChild(const pugi::xml_node& element, const char* name)
{
    return element.child(name);
}

SaxmlParseResult errorResult(std::string message)
{
    SaxmlParseResult result;
    result.error = std::move(message);
    return result;
}

/// A map that keeps the order in which keys were first set; setting a key again replaces its value in place.
template <typename V>
class InsertionMap
{
public:
    void set(const std::string& key, V value)
    {
        if (auto it = _index.find(key); it != _index.end()) {
            _entries[it->second].second = std::move(value);
            return;
        }
        _index.emplace(key, _entries.size());
        _entries.emplace_back(key, std::move(value));
    }

    V* find(const std::string& key)
    {
        const auto it = _index.find(key);
        return it == _index.end() ? nullptr : &_entries[it->second].second;
    }

    std::vector<std::pair<std::string, V>>& entries() { return _entries; }

private:
    std::vector<std::pair<std::string, V>> _entries;
    std::unordered_map<std::string, std::size_t> _index;
};

bool nonEmpty(const pugi::xml_attribute& a)
{
    return a && *a.value() != '\0';
}

/// A decimal integer with an optional sign and surrounding white space; absent otherwise (or out of range).
std::optional<std::int64_t> integerAttribute(const pugi::xml_node& element, const char* name)
{
    const pugi::xml_attribute a = element.attribute(name);
    if (!a) {
        return std::nullopt;
    }
    std::string_view text = trimEcmaSpace(a.value());
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool isFolderEntry(const pugi::xml_node& element)
{
    const std::string_view folder = element.attribute("isFolder").value();
    return folder == "True" || folder == "Marker"
           || std::string_view(element.attribute("isSeparatorItem").value()) == "True";
}

/// Appends the scripts under a script catalog (or folder) in depth-first document order.
void collectScripts(const pugi::xml_node& element, std::vector<SchemaScript>& scripts)
{
    // Depth-first through folders, with an explicit stack so that no nesting depth can exhaust the call stack.
    std::vector<pugi::xml_node> pending;
    for (pugi::xml_node child = element.last_child(); child; child = child.previous_sibling()) {
        pending.push_back(child);
    }
    while (!pending.empty()) {
        const pugi::xml_node node = pending.back();
        pending.pop_back();
        if (node.type() != pugi::node_element || std::strcmp(node.name(), "Script") != 0) {
            continue;
        }
        if (isFolderEntry(node)) {
            for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling()) {
                pending.push_back(child);
            }
        } else if (nonEmpty(node.attribute("name"))) {
            scripts.push_back(SchemaScript{node.attribute("name").value(), integerAttribute(node, "id")});
        }
    }
}

/// All text and CDATA below the element, in document order, walked without recursion.
std::string innerText(const pugi::xml_node& element)
{
    std::string text;
    pugi::xml_node node = element.first_child();
    while (node && node != element) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            text += node.value();
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && node != element && !node.next_sibling()) {
            node = node.parent();
        }
        if (node && node != element) {
            node = node.next_sibling();
        }
    }
    return text;
}

/// The calculation text: a child Text's inner text (possibly empty), else the element's own inner text,
/// absent when that is empty.
std::optional<std::string> calculationText(const pugi::xml_node& element)
{
    if (const pugi::xml_node text = findChild(element, "Text")) {
        return innerText(text);
    }
    std::string inner = innerText(element);
    if (inner.empty()) {
        return std::nullopt;
    }
    return inner;
}

/// The auto-enter setting of a field's AutoEnter element (absent element: none).
std::optional<std::string> autoEnterSetting(const pugi::xml_node& autoEnter)
{
    const pugi::xml_attribute type = autoEnter.attribute("type");
    // FileMaker writes type="" on every field without auto-enter.
    if (!autoEnter || !nonEmpty(type)) {
        return std::nullopt;
    }
    const std::string_view kind = type.value();
    if (kind != "Calculated" && kind != "calculation") {
        return std::string(kind);
    }
    pugi::xml_node holder = findChild(autoEnter, "Calculated");
    if (!holder) {
        holder = findChild(autoEnter, "Calculation");
    }
    if (!holder) {
        return std::nullopt;
    }
    // The formula is the Text of the Calculation element; its other children are internal references.
    if (const pugi::xml_node calculation = findChild(holder, "Calculation")) {
        holder = calculation;
    }
    const std::optional<std::string> text = calculationText(holder);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return std::string(trimEcmaSpace(*text));
}

std::string_view normalisedFieldType(std::string_view fieldType)
{
    if (fieldType == "Calculated" || fieldType == "Summary") {
        return fieldType;
    }
    return "Normal";
}

/// Custom values: one per line (CR LF, CR and LF all end a line), trimmed, blank lines dropped.
std::vector<std::string> splitValues(std::string_view text)
{
    std::vector<std::string> values;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
            const std::string_view value = trimEcmaSpace(text.substr(start, i - start));
            if (!value.empty()) {
                values.emplace_back(value);
            }
            if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    return values;
}

/// The custom values an entry holds: its Source must say "Custom"; CustomValues may sit inside Source or
/// beside it.
std::optional<std::vector<std::string>> customValuesOf(const pugi::xml_node& entry)
{
    const pugi::xml_node source = findChild(entry, "Source");
    if (!source || std::string_view(source.attribute("value").value()) != "Custom") {
        return std::nullopt;
    }
    pugi::xml_node values = findChild(source, "CustomValues");
    if (!values) {
        values = findChild(entry, "CustomValues");
    }
    if (!values) {
        return std::nullopt;
    }
    const std::optional<std::string> text = calculationText(values);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return splitValues(*text);
}

bool isForbiddenControl(unsigned char c)
{
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

/// Drops the characters XML 1.0 forbids (C0 controls other than tab, line feed and carriage return) in place,
/// and records where each line ends so that a syntax error can name its line after an in-place parse.
/// Sixteen bytes at a time where the processor allows: exports are large and such characters rare.
void sanitise(std::string& text, std::vector<std::uint32_t>& lineEnds)
{
    char* data = text.data();
    const std::size_t size = text.size();
    if (size > std::numeric_limits<std::uint32_t>::max()) {
        // Too large to index by 32-bit offsets: drop the characters, name no line.
        const auto end = std::remove_if(
            text.begin(), text.end(), [](char c) { return isForbiddenControl(static_cast<unsigned char>(c)); });
        text.erase(end, text.end());
        return;
    }
    lineEnds.reserve(size / 64);
    std::size_t in = 0;
    std::size_t out = 0;
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi8(0x1F);
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    while (in + 16 <= size && in == out) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + in));
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, below), v);
        const __m128i lf = _mm_cmpeq_epi8(v, lineFeed);
        const __m128i allowed =
            _mm_or_si128(lf, _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, carriageReturn)));
        if (_mm_movemask_epi8(_mm_andnot_si128(allowed, control)) != 0) {
            break; // a character to drop: the byte loop below takes over
        }
        for (int mask = _mm_movemask_epi8(lf); mask != 0; mask &= mask - 1) {
            lineEnds.push_back(static_cast<std::uint32_t>(in + static_cast<std::size_t>(__builtin_ctz(mask))));
        }
        in += 16;
        out += 16;
    }
#endif
    for (; in < size; ++in) {
        const auto c = static_cast<unsigned char>(data[in]);
        if (isForbiddenControl(c)) {
            continue;
        }
        if (c == '\n') {
            lineEnds.push_back(static_cast<std::uint32_t>(out));
        }
        data[out++] = static_cast<char>(c);
    }
    text.resize(out);
}

std::string position(const std::vector<std::uint32_t>& lineEnds, std::ptrdiff_t offset)
{
    if (offset < 0) {
        return {};
    }
    const auto at = static_cast<std::uint64_t>(offset);
    std::size_t lo = 0;
    std::size_t hi = lineEnds.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (lineEnds[mid] < at) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    const std::uint64_t lineStart = lo == 0 ? 0 : static_cast<std::uint64_t>(lineEnds[lo - 1]) + 1;
    return " at line " + std::to_string(lo + 1) + ", column " + std::to_string(at - lineStart + 1);
}

/// Table occurrence names and the base tables they stand for.
class Occurrences
{
public:
    explicit Occurrences(const pugi::xml_node& catalog)
    {
        for (const pugi::xml_node& occurrence : catalog.children("TableOccurrence")) {
            if (!nonEmpty(occurrence.attribute("name"))) {
                continue;
            }
            // FileMaker 18 names the base table directly; later versions through BaseTableSourceReference.
            pugi::xml_node reference =
                findChild(findChild(occurrence, "BaseTableSourceReference"), "BaseTableReference");
            if (!reference) {
                reference = findChild(occurrence, "BaseTableReference");
            }
            if (nonEmpty(reference.attribute("name"))) {
                _baseTables.set(occurrence.attribute("name").value(), reference.attribute("name").value());
            }
        }
    }

    /// The base table of an occurrence, or the occurrence's own name when the catalog does not list it.
    std::string baseTableOf(const std::string& occurrence)
    {
        const std::string* base = _baseTables.find(occurrence);
        return base != nullptr ? *base : occurrence;
    }

private:
    InsertionMap<std::string> _baseTables;
};

/// Base tables with a name and an integer id, in catalog order (a repeated id keeps its first place).
std::vector<std::pair<std::int64_t, std::string>> readBaseTables(const pugi::xml_node& catalog)
{
    InsertionMap<std::pair<std::int64_t, std::string>> byId;
    for (const pugi::xml_node& table : catalog.children("BaseTable")) {
        const std::optional<std::int64_t> id = integerAttribute(table, "id");
        if (nonEmpty(table.attribute("name")) && id) {
            byId.set(std::to_string(*id), {*id, table.attribute("name").value()});
        }
    }
    std::vector<std::pair<std::int64_t, std::string>> tables;
    for (auto& entry : byId.entries()) {
        tables.push_back(std::move(entry.second));
    }
    return tables;
}

std::optional<SchemaField> readField(const pugi::xml_node& element)
{
    // One pass over the attributes: exports hold many thousands of fields.
    const char* name = nullptr;
    const char* dataType = nullptr;
    const char* dataTypeOld = nullptr;
    const char* fieldType = nullptr;
    const char* fieldTypeOld = nullptr;
    for (const pugi::xml_attribute& a : element.attributes()) {
        const std::string_view key = a.name();
        if (key == "name") {
            name = a.value();
        } else if (key == "datatype") {
            dataType = a.value();
        } else if (key == "dataType") {
            dataTypeOld = a.value();
        } else if (key == "fieldtype") {
            fieldType = a.value();
        } else if (key == "fieldType") {
            fieldTypeOld = a.value();
        }
    }
    if (name == nullptr || *name == '\0') {
        return std::nullopt;
    }
    SchemaField field;
    field.name = name;
    field.type = dataType != nullptr ? dataType : dataTypeOld != nullptr ? dataTypeOld : "Text";
    field.fieldType = normalisedFieldType(fieldType != nullptr      ? fieldType
                                          : fieldTypeOld != nullptr ? fieldTypeOld
                                                                    : "Normal");
    const pugi::xml_node autoEnter = element.child("AutoEnter");
    field.autoEnter = autoEnterSetting(autoEnter);
    if (field.fieldType == "Calculated") {
        // The Calculation comes after AutoEnter; start there rather than at the first child.
        for (pugi::xml_node child = autoEnter ? autoEnter : element.first_child(); child;
             child = child.next_sibling()) {
            if (std::strcmp(child.name(), "Calculation") == 0) {
                field.calc = calculationText(child);
                break;
            }
        }
    }
    field.id = integerAttribute(element, "id");
    return field;
}

/// The fields of each table, by table name in catalog order; a later catalog for a table replaces an earlier
/// one, and a catalog without fields changes nothing.
InsertionMap<std::vector<SchemaField>> readFieldCatalogs(const pugi::xml_node& catalog, Occurrences& occurrences)
{
    InsertionMap<std::vector<SchemaField>> fieldsByTable;
    for (const pugi::xml_node& fieldCatalog : catalog.children("FieldCatalog")) {
        std::string tableName;
        if (const pugi::xml_node base = findChild(fieldCatalog, "BaseTableReference");
            nonEmpty(base.attribute("name"))) {
            tableName = base.attribute("name").value();
        } else if (const pugi::xml_node occurrence = findChild(fieldCatalog, "TableOccurrenceReference");
                   nonEmpty(occurrence.attribute("name"))) {
            // FileMaker 18 names an occurrence of the table here.
            tableName = occurrences.baseTableOf(occurrence.attribute("name").value());
        }
        const pugi::xml_node objects = findChild(fieldCatalog, "ObjectList");
        if (tableName.empty() || !objects) {
            continue;
        }
        std::vector<SchemaField> fields;
        for (const pugi::xml_node& element : objects.children("Field")) {
            if (std::optional<SchemaField> field = readField(element)) {
                fields.push_back(std::move(*field));
            }
        }
        if (!fields.empty()) {
            fieldsByTable.set(tableName, std::move(fields));
        }
    }
    return fieldsByTable;
}

/// The catalogued base tables with their fields, then the tables known only from a field catalog.
std::vector<SchemaTable> assembleTables(const std::vector<std::pair<std::int64_t, std::string>>& baseTables,
                                        InsertionMap<std::vector<SchemaField>>& fieldsByTable)
{
    std::vector<SchemaTable> tables;
    std::unordered_map<std::string, std::size_t> listed; // table name -> its first place in the list
    for (const auto& [id, name] : baseTables) {
        SchemaTable table{name, id, {}};
        if (const auto first = listed.find(name); first != listed.end()) {
            table.fields = tables[first->second].fields; // two base tables of one name share the fields
        } else if (auto* fields = fieldsByTable.find(name)) {
            table.fields = std::move(*fields);
        }
        listed.emplace(name, tables.size());
        tables.push_back(std::move(table));
    }
    for (auto& [name, fields] : fieldsByTable.entries()) {
        if (!listed.contains(name)) {
            listed.emplace(name, tables.size());
            tables.push_back(SchemaTable{name, std::nullopt, std::move(fields)});
        }
    }
    return tables;
}

/// One record per join predicate.
std::vector<SchemaRelationship> readRelationships(const pugi::xml_node& catalog, Occurrences& occurrences)
{
    std::vector<SchemaRelationship> relationships;
    for (const pugi::xml_node& relationship : catalog.children("Relationship")) {
        const pugi::xml_node left = findChild(relationship, "LeftTable");
        const pugi::xml_node right = findChild(relationship, "RightTable");
        const pugi::xml_node leftRef = findChild(left, "TableOccurrenceReference");
        const pugi::xml_node rightRef = findChild(right, "TableOccurrenceReference");
        if (!leftRef || !rightRef) {
            continue;
        }
        const std::string leftName = leftRef.attribute("name").value();
        const std::string rightName = rightRef.attribute("name").value();
        if (leftName.empty() || rightName.empty()) {
            continue;
        }
        const pugi::xml_node predicates = findChild(relationship, "JoinPredicateList");
        if (!predicates) {
            continue;
        }
        const bool cascadeCreate = std::string_view(left.attribute("cascadeCreate").value()) == "True"
                                   || std::string_view(right.attribute("cascadeCreate").value()) == "True";
        const bool cascadeDelete = std::string_view(left.attribute("cascadeDelete").value()) == "True"
                                   || std::string_view(right.attribute("cascadeDelete").value()) == "True";
        for (const pugi::xml_node& predicate : predicates.children("JoinPredicate")) {
            const pugi::xml_node leftField = findChild(findChild(predicate, "LeftField"), "FieldReference");
            const pugi::xml_node rightField = findChild(findChild(predicate, "RightField"), "FieldReference");
            if (!leftField || !rightField || !nonEmpty(leftField.attribute("name"))
                || !nonEmpty(rightField.attribute("name"))) {
                continue;
            }
            const pugi::xml_attribute type = predicate.attribute("type");
            relationships.push_back(SchemaRelationship{occurrences.baseTableOf(leftName),
                                                       occurrences.baseTableOf(rightName),
                                                       type ? type.value() : "Equal",
                                                       leftField.attribute("name").value(),
                                                       rightField.attribute("name").value(),
                                                       cascadeCreate,
                                                       cascadeDelete});
        }
    }
    return relationships;
}

std::vector<SchemaLayout> readLayouts(const pugi::xml_node& catalog, Occurrences& occurrences)
{
    std::vector<SchemaLayout> layouts;
    for (const pugi::xml_node& element : catalog.children("Layout")) {
        if (isFolderEntry(element) || !nonEmpty(element.attribute("name"))) {
            continue;
        }
        SchemaLayout layout{element.attribute("name").value(), integerAttribute(element, "id"), std::nullopt};
        const pugi::xml_node occurrence = findChild(element, "TableOccurrenceReference");
        if (occurrence && occurrence.attribute("name")) {
            layout.baseTable = occurrences.baseTableOf(occurrence.attribute("name").value());
        }
        layouts.push_back(std::move(layout));
    }
    return layouts;
}

/// Every value list of the catalog; custom lists with their values from the options (or the entry itself).
std::vector<SchemaValueList> readValueLists(const pugi::xml_node& catalog, const pugi::xml_node& options)
{
    InsertionMap<std::vector<std::string>> customValues;
    for (const pugi::xml_node& entry : options.children("ValueList")) {
        const pugi::xml_node reference = findChild(entry, "ValueListReference");
        if (!nonEmpty(reference.attribute("name"))) {
            continue;
        }
        if (std::optional<std::vector<std::string>> values = customValuesOf(entry)) {
            customValues.set(reference.attribute("name").value(), std::move(*values));
        }
    }
    std::vector<SchemaValueList> lists;
    for (const pugi::xml_node& entry : catalog.children("ValueList")) {
        if (!nonEmpty(entry.attribute("name"))) {
            continue;
        }
        SchemaValueList list{entry.attribute("name").value(), {}};
        if (const auto* values = customValues.find(list.name)) {
            list.values = *values;
        } else if (std::optional<std::vector<std::string>> own = customValuesOf(entry)) {
            // Newer exports keep the source and its values on the catalog entry itself.
            list.values = std::move(*own);
        }
        lists.push_back(std::move(list));
    }
    return lists;
}

std::vector<SchemaCustomFunction> readCustomFunctions(const pugi::xml_node& catalog)
{
    std::vector<SchemaCustomFunction> functions;
    for (const pugi::xml_node& element : findChild(catalog, "ObjectList").children("CustomFunction")) {
        const std::string_view folder = element.attribute("isFolder").value();
        if (folder == "True" || folder == "Marker" || !nonEmpty(element.attribute("name"))) {
            continue;
        }
        SchemaCustomFunction function{element.attribute("name").value(), {}};
        for (const pugi::xml_node& parameter : findChild(element, "ObjectList").children("Parameter")) {
            if (nonEmpty(parameter.attribute("name"))) {
                function.params.emplace_back(parameter.attribute("name").value());
            }
        }
        functions.push_back(std::move(function));
    }
    return functions;
}

/// Reads the catalogs of Structure/AddAction, in the order in which they depend on each other.
SaxmlParseResult walk(const pugi::xml_node& root, const ParseProgress& progress)
{
    auto report = [&](double fraction) {
        if (progress) {
            progress(ParsePhase::readingSchema, fraction);
        }
    };
    const pugi::xml_node structure = findChild(root, "Structure");
    if (!structure) {
        return errorResult(kNoStructure);
    }
    const pugi::xml_node add = findChild(structure, "AddAction");
    if (!add) {
        return errorResult(kNoAddAction);
    }
    auto catalog = [&](const char* name) { return findChild(add, name); };

    const std::vector<std::pair<std::int64_t, std::string>> baseTables = readBaseTables(catalog("BaseTableCatalog"));
    Occurrences occurrences(catalog("TableOccurrenceCatalog"));
    report(0.15);
    InsertionMap<std::vector<SchemaField>> fieldsByTable = readFieldCatalogs(catalog("FieldsForTables"), occurrences);
    report(0.6);

    SaxmlParseResult result;
    result.tables = assembleTables(baseTables, fieldsByTable);
    if (result.tables.empty()) {
        return errorResult(kNoTables);
    }
    result.tableCount = static_cast<std::int64_t>(result.tables.size());
    for (const SchemaTable& table : result.tables) {
        result.fieldCount += static_cast<std::int64_t>(table.fields.size());
    }
    result.relationships = readRelationships(catalog("RelationshipCatalog"), occurrences);
    report(0.7);
    result.layouts = readLayouts(catalog("LayoutCatalog"), occurrences);
    report(0.8);
    if (const pugi::xml_node scripts = catalog("ScriptCatalog")) {
        collectScripts(scripts, result.scripts);
    }
    report(0.85);
    result.valueLists = readValueLists(catalog("ValueListCatalog"), catalog("OptionsForValueLists"));
    report(0.9);
    result.customFunctions = readCustomFunctions(catalog("CustomFunctionsCatalog"));
    report(1.0);
    return result;
}

} // namespace

std::optional<std::string> SaxmlParser::detectFormat(std::string_view text)
{
    const std::string_view head = text.substr(0, utf8PrefixBytes(text, 1000));
    if (head.find("<FMSaveAsXML") != std::string_view::npos
        || head.find("<FMDynamicTemplate") != std::string_view::npos) {
        return "saxml";
    }
    if (head.find("<FMPReport") != std::string_view::npos) {
        return "ddr";
    }
    return std::nullopt;
}

SaxmlParseResult SaxmlParser::parse(std::string text, const ParseProgress& progress)
{
    try {
        if (progress) {
            progress(ParsePhase::preparing, 0.0);
        }
        std::vector<std::uint32_t> lineEnds;
        sanitise(text, lineEnds);
        std::size_t start = 0;
        if (text.starts_with("\xEF\xBB\xBF")) {
            start = 3; // a UTF-8 byte-order mark
            for (std::uint32_t& end : lineEnds) {
                end -= 3;
            }
        }
        if (progress) {
            progress(ParsePhase::parsingXml, -1.0);
        }
        pugi::xml_document document;
        const pugi::xml_parse_result parsed =
            document.load_buffer_inplace(text.data() + start,
                                         text.size() - start,
                                         pugi::parse_default | pugi::parse_ws_pcdata_single,
                                         pugi::encoding_utf8);
        switch (parsed.status) {
        case pugi::status_ok:
            break;
        case pugi::status_out_of_memory:
        case pugi::status_internal_error:
        case pugi::status_no_document_element:
        case pugi::status_io_error:
        case pugi::status_file_not_found:
            return errorResult(std::string("Failed to parse Save as XML: ") + parsed.description());
        default:
            return errorResult(std::string("Invalid XML file: ") + parsed.description()
                               + position(lineEnds, parsed.offset));
        }
        return walk(document.document_element(), progress);
    } catch (const std::exception& e) {
        return errorResult(std::string("Failed to parse Save as XML: ") + e.what());
    }
}

DdrParseResult DdrParser::parse(std::string text, const ParseProgress& progress)
{
    DdrParseResult result;
    const std::optional<std::string> format = SaxmlParser::detectFormat(text);
    if (format == "ddr") {
        result.error = kDdr;
        return result;
    }
    if (!format) {
        result.error = kUnrecognized;
        return result;
    }
    SaxmlParseResult parsed = SaxmlParser::parse(std::move(text), progress);
    if (parsed.error) {
        result.error = parsed.error;
        return result;
    }
    result.tableCount = parsed.tableCount;
    result.fieldCount = parsed.fieldCount;
    result.saxmlResult = std::move(parsed);
    return result;
}

} // namespace sw
