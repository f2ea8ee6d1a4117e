#include "core/schema/saxml_parser.h"

#include "core/text/utf16.h"
#include "core/xml/ecma_space.h"

#include <algorithm>
#include <array>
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

/// One entry of a catalog as read from the export: its elements, attributes and text, kept only while the entry
/// is read (the export itself is never held as a tree).
struct Record
{
    enum Kind : unsigned char
    {
        element,
        pcdata,
        cdata,
    };

    struct Node
    {
        Kind kind = element;
        std::string_view name;
        std::string value; ///< text, decoded
        std::uint32_t firstAttribute = 0;
        std::uint32_t attributeCount = 0;
        std::int32_t parent = -1;
        std::int32_t first = -1;
        std::int32_t last = -1;
        std::int32_t next = -1;
        std::int32_t previous = -1;
    };

    struct Attribute
    {
        std::string_view name;
        std::string value; ///< decoded
    };

    std::vector<Node> nodes;
    std::vector<Attribute> attributes;

    void clear()
    {
        nodes.clear();
        attributes.clear();
    }

    /// Appends a node under `parent` (-1: the record's root); its index.
    std::int32_t add(std::int32_t parent, Kind kind, std::string_view name)
    {
        const auto index = static_cast<std::int32_t>(nodes.size());
        Node& node = nodes.emplace_back();
        node.kind = kind;
        node.name = name;
        node.parent = parent;
        node.firstAttribute = static_cast<std::uint32_t>(attributes.size());
        if (parent >= 0) {
            Node& up = nodes[static_cast<std::size_t>(parent)];
            if (up.last >= 0) {
                nodes[static_cast<std::size_t>(up.last)].next = index;
                nodes[static_cast<std::size_t>(index)].previous = up.last;
            } else {
                up.first = index;
            }
            up.last = index;
        }
        return index;
    }
};

/// An attribute of a record's element, or none.
class XAttr
{
public:
    XAttr() = default;

    explicit XAttr(const Record::Attribute* a)
        : _a(a)
    {}

    explicit operator bool() const { return _a != nullptr; }

    const char* value() const { return _a != nullptr ? _a->value.c_str() : ""; }

    std::string_view name() const { return _a != nullptr ? _a->name : std::string_view(); }

private:
    const Record::Attribute* _a = nullptr;
};

/// A node of a record, or none; read as one reads a document tree.
class XNode
{
public:
    XNode() = default;

    XNode(const Record* record, std::int32_t index)
        : _r(record)
        , _i(record != nullptr && index >= 0 ? index : -1)
    {}

    explicit operator bool() const { return _i >= 0; }

    bool operator==(const XNode& other) const { return _i == other._i && (_i < 0 || _r == other._r); }

    Record::Kind type() const { return _i >= 0 ? node().kind : Record::element; }

    std::string_view name() const { return _i >= 0 ? node().name : std::string_view(); }

    const char* value() const { return _i >= 0 ? node().value.c_str() : ""; }

    XNode parent() const { return {_r, _i >= 0 ? node().parent : -1}; }

    XNode first_child() const { return {_r, _i >= 0 ? node().first : -1}; }

    XNode last_child() const { return {_r, _i >= 0 ? node().last : -1}; }

    XNode next_sibling() const { return {_r, _i >= 0 ? node().next : -1}; }

    XNode previous_sibling() const { return {_r, _i >= 0 ? node().previous : -1}; }

    /// The first child element of that name, or none.
    XNode child(std::string_view name) const
    {
        for (XNode c = first_child(); c; c = c.next_sibling()) {
            if (c.type() == Record::element && c.name() == name) {
                return c;
            }
        }
        return {};
    }

    /// The first attribute of that name, or none.
    XAttr attribute(std::string_view name) const
    {
        if (_i < 0) {
            return {};
        }
        for (std::uint32_t k = 0; k < node().attributeCount; ++k) {
            const Record::Attribute& a = _r->attributes[node().firstAttribute + k];
            if (a.name == name) {
                return XAttr(&a);
            }
        }
        return {};
    }

    std::vector<XAttr> attributes() const
    {
        std::vector<XAttr> all;
        for (std::uint32_t k = 0; _i >= 0 && k < node().attributeCount; ++k) {
            all.emplace_back(&_r->attributes[node().firstAttribute + k]);
        }
        return all;
    }

    /// The child elements of that name, in order.
    std::vector<XNode> children(std::string_view name) const
    {
        std::vector<XNode> found;
        for (XNode c = first_child(); c; c = c.next_sibling()) {
            if (c.type() == Record::element && c.name() == name) {
                found.push_back(c);
            }
        }
        return found;
    }

private:
    const Record::Node& node() const { return _r->nodes[static_cast<std::size_t>(_i)]; }

    const Record* _r = nullptr;
    std::int32_t _i = -1;
};

/// The first direct child element of that name, or an empty node.
XNode findChild(const XNode& element, const char* name)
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

bool nonEmpty(const XAttr& a)
{
    return a && *a.value() != '\0';
}

/// A decimal integer with an optional sign and surrounding white space; absent otherwise (or out of range).
std::optional<std::int64_t> integerAttribute(const XNode& element, const char* name)
{
    const XAttr a = element.attribute(name);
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

bool isFolderEntry(const XNode& element)
{
    const std::string_view folder = element.attribute("isFolder").value();
    return folder == "True" || folder == "Marker"
           || std::string_view(element.attribute("isSeparatorItem").value()) == "True";
}

/// Appends the scripts under a script catalog (or folder) in depth-first document order.
void collectScripts(const XNode& element, std::vector<SchemaScript>& scripts)
{
    // Depth-first through folders, with an explicit stack so that no nesting depth can exhaust the call stack.
    std::vector<XNode> pending;
    for (XNode child = element.last_child(); child; child = child.previous_sibling()) {
        pending.push_back(child);
    }
    while (!pending.empty()) {
        const XNode node = pending.back();
        pending.pop_back();
        if (node.type() != Record::element || node.name() != "Script") {
            continue;
        }
        if (isFolderEntry(node)) {
            for (XNode child = node.last_child(); child; child = child.previous_sibling()) {
                pending.push_back(child);
            }
        } else if (nonEmpty(node.attribute("name"))) {
            scripts.push_back(SchemaScript{node.attribute("name").value(), integerAttribute(node, "id")});
        }
    }
}

/// All text and CDATA below the element, in document order, walked without recursion.
std::string innerText(const XNode& element)
{
    std::string text;
    XNode node = element.first_child();
    while (node && node != element) {
        if (node.type() == Record::pcdata || node.type() == Record::cdata) {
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
std::optional<std::string> calculationText(const XNode& element)
{
    if (const XNode text = findChild(element, "Text")) {
        return innerText(text);
    }
    std::string inner = innerText(element);
    if (inner.empty()) {
        return std::nullopt;
    }
    return inner;
}

/// The auto-enter setting of a field's AutoEnter element (absent element: none).
std::optional<std::string> autoEnterSetting(const XNode& autoEnter)
{
    const XAttr type = autoEnter.attribute("type");
    // FileMaker writes type="" on every field without auto-enter.
    if (!autoEnter || !nonEmpty(type)) {
        return std::nullopt;
    }
    const std::string_view kind = type.value();
    if (kind != "Calculated" && kind != "calculation") {
        return std::string(kind);
    }
    XNode holder = findChild(autoEnter, "Calculated");
    if (!holder) {
        holder = findChild(autoEnter, "Calculation");
    }
    if (!holder) {
        return std::nullopt;
    }
    // The formula is the Text of the Calculation element; its other children are internal references.
    if (const XNode calculation = findChild(holder, "Calculation")) {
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
std::optional<std::vector<std::string>> customValuesOf(const XNode& entry)
{
    const XNode source = findChild(entry, "Source");
    if (!source || std::string_view(source.attribute("value").value()) != "Custom") {
        return std::nullopt;
    }
    XNode values = findChild(source, "CustomValues");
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

/// Drops the characters XML 1.0 forbids (C0 controls other than tab, line feed and carriage return) in place.
/// Sixteen bytes at a time where the processor allows: exports are large and such characters rare.
void sanitise(std::string& text)
{
    char* data = text.data();
    const std::size_t size = text.size();
    std::size_t in = 0;
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi8(0x1F);
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    while (in + 16 <= size) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + in));
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, below), v);
        const __m128i allowed = _mm_or_si128(_mm_cmpeq_epi8(v, lineFeed),
                                             _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, carriageReturn)));
        if (_mm_movemask_epi8(_mm_andnot_si128(allowed, control)) != 0) {
            break; // a character to drop: the byte loop below takes over
        }
        in += 16;
    }
#endif
    std::size_t out = in;
    for (; in < size; ++in) {
        const auto c = static_cast<unsigned char>(data[in]);
        if (!isForbiddenControl(c)) {
            data[out++] = static_cast<char>(c);
        }
    }
    text.resize(out);
}

/// " at line L, column C" of an offset into the text read.
std::string position(std::string_view text, std::ptrdiff_t offset)
{
    if (offset < 0) {
        return {};
    }
    const std::string_view before = text.substr(0, static_cast<std::size_t>(offset));
    const std::size_t line = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    const std::size_t lastBreak = before.rfind('\n');
    const std::size_t column = lastBreak == std::string_view::npos ? before.size() + 1 : before.size() - lastBreak;
    return " at line " + std::to_string(line) + ", column " + std::to_string(column);
}

/// Table occurrence names and the base tables they stand for.
class Occurrences
{
public:
    void add(const XNode& occurrence)
    {
        if (!nonEmpty(occurrence.attribute("name"))) {
            return;
        }
        // FileMaker 18 names the base table directly; later versions through BaseTableSourceReference.
        XNode reference = findChild(findChild(occurrence, "BaseTableSourceReference"), "BaseTableReference");
        if (!reference) {
            reference = findChild(occurrence, "BaseTableReference");
        }
        if (nonEmpty(reference.attribute("name"))) {
            _baseTables.set(occurrence.attribute("name").value(), reference.attribute("name").value());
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

std::optional<SchemaField> readField(const XNode& element)
{
    // One pass over the attributes: exports hold many thousands of fields.
    const char* name = nullptr;
    const char* dataType = nullptr;
    const char* dataTypeOld = nullptr;
    const char* fieldType = nullptr;
    const char* fieldTypeOld = nullptr;
    for (const XAttr& a : element.attributes()) {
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
    const XNode autoEnter = element.child("AutoEnter");
    field.autoEnter = autoEnterSetting(autoEnter);
    if (field.fieldType == "Calculated") {
        // The Calculation comes after AutoEnter; start there rather than at the first child.
        for (XNode child = autoEnter ? autoEnter : element.first_child(); child; child = child.next_sibling()) {
            if (child.name() == "Calculation") {
                field.calc = calculationText(child);
                break;
            }
        }
    }
    field.id = integerAttribute(element, "id");
    return field;
}

/// A field catalog as read: the table it names (directly, or through an occurrence that is resolved once every
/// occurrence is known) and its fields.
struct FieldCatalogEntry
{
    std::string table;
    bool byOccurrence = false;
    std::vector<SchemaField> fields;
};

std::optional<FieldCatalogEntry> readFieldCatalog(const XNode& fieldCatalog)
{
    FieldCatalogEntry entry;
    if (const XNode base = findChild(fieldCatalog, "BaseTableReference"); nonEmpty(base.attribute("name"))) {
        entry.table = base.attribute("name").value();
    } else if (const XNode occurrence = findChild(fieldCatalog, "TableOccurrenceReference");
               nonEmpty(occurrence.attribute("name"))) {
        // FileMaker 18 names an occurrence of the table here.
        entry.table = occurrence.attribute("name").value();
        entry.byOccurrence = true;
    }
    const XNode objects = findChild(fieldCatalog, "ObjectList");
    if (entry.table.empty() || !objects) {
        return std::nullopt;
    }
    for (const XNode& element : objects.children("Field")) {
        if (std::optional<SchemaField> field = readField(element)) {
            entry.fields.push_back(std::move(*field));
        }
    }
    return entry;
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

/// The join predicates of a relationship, its tables still named by their occurrences.
void readRelationship(const XNode& relationship, std::vector<SchemaRelationship>& out)
{
    const XNode left = findChild(relationship, "LeftTable");
    const XNode right = findChild(relationship, "RightTable");
    const XNode leftRef = findChild(left, "TableOccurrenceReference");
    const XNode rightRef = findChild(right, "TableOccurrenceReference");
    if (!leftRef || !rightRef) {
        return;
    }
    const std::string leftName = leftRef.attribute("name").value();
    const std::string rightName = rightRef.attribute("name").value();
    if (leftName.empty() || rightName.empty()) {
        return;
    }
    const XNode predicates = findChild(relationship, "JoinPredicateList");
    if (!predicates) {
        return;
    }
    const bool cascadeCreate = std::string_view(left.attribute("cascadeCreate").value()) == "True"
                               || std::string_view(right.attribute("cascadeCreate").value()) == "True";
    const bool cascadeDelete = std::string_view(left.attribute("cascadeDelete").value()) == "True"
                               || std::string_view(right.attribute("cascadeDelete").value()) == "True";
    for (const XNode& predicate : predicates.children("JoinPredicate")) {
        const XNode leftField = findChild(findChild(predicate, "LeftField"), "FieldReference");
        const XNode rightField = findChild(findChild(predicate, "RightField"), "FieldReference");
        if (!leftField || !rightField || !nonEmpty(leftField.attribute("name"))
            || !nonEmpty(rightField.attribute("name"))) {
            continue;
        }
        const XAttr type = predicate.attribute("type");
        out.push_back(SchemaRelationship{leftName,
                                         rightName,
                                         type ? type.value() : "Equal",
                                         leftField.attribute("name").value(),
                                         rightField.attribute("name").value(),
                                         cascadeCreate,
                                         cascadeDelete});
    }
}

/// A layout, its table still named by its occurrence.
std::optional<SchemaLayout> readLayout(const XNode& element)
{
    if (isFolderEntry(element) || !nonEmpty(element.attribute("name"))) {
        return std::nullopt;
    }
    SchemaLayout layout{element.attribute("name").value(), integerAttribute(element, "id"), std::nullopt};
    const XNode occurrence = findChild(element, "TableOccurrenceReference");
    if (occurrence && occurrence.attribute("name")) {
        layout.baseTable = occurrence.attribute("name").value();
    }
    return layout;
}

std::vector<SchemaCustomFunction> readCustomFunctions(const XNode& catalog)
{
    std::vector<SchemaCustomFunction> functions;
    for (const XNode& element : findChild(catalog, "ObjectList").children("CustomFunction")) {
        const std::string_view folder = element.attribute("isFolder").value();
        if (folder == "True" || folder == "Marker" || !nonEmpty(element.attribute("name"))) {
            continue;
        }
        SchemaCustomFunction function{element.attribute("name").value(), {}};
        for (const XNode& parameter : findChild(element, "ObjectList").children("Parameter")) {
            if (nonEmpty(parameter.attribute("name"))) {
                function.params.emplace_back(parameter.attribute("name").value());
            }
        }
        functions.push_back(std::move(function));
    }
    return functions;
}

/// What the catalogs of an export hold, gathered entry by entry as the export is read, and put together at its end.
class Catalogs
{
public:
    /// The catalogs read from Structure/AddAction, and what each entry of theirs is read as.
    enum class Kind : unsigned char
    {
        baseTables,
        occurrences,
        fields,
        relationships,
        layouts,
        scripts,
        valueLists,
        valueListOptions,
        customFunctions,
        count,
    };

    /// The catalog of that element name, if it is one.
    static std::optional<Kind> catalogNamed(std::string_view name)
    {
        static constexpr std::pair<std::string_view, Kind> kCatalogs[] = {
            {"BaseTableCatalog", Kind::baseTables},
            {"TableOccurrenceCatalog", Kind::occurrences},
            {"FieldsForTables", Kind::fields},
            {"RelationshipCatalog", Kind::relationships},
            {"LayoutCatalog", Kind::layouts},
            {"ScriptCatalog", Kind::scripts},
            {"ValueListCatalog", Kind::valueLists},
            {"OptionsForValueLists", Kind::valueListOptions},
            {"CustomFunctionsCatalog", Kind::customFunctions},
        };
        for (const auto& [catalog, kind] : kCatalogs) {
            if (catalog == name) {
                return kind;
            }
        }
        return std::nullopt;
    }

    /// The element name of the entries read one by one in a catalog; empty where the catalog is read whole.
    static std::string_view entryOf(Kind kind)
    {
        switch (kind) {
        case Kind::baseTables:
            return "BaseTable";
        case Kind::occurrences:
            return "TableOccurrence";
        case Kind::fields:
            return "FieldCatalog";
        case Kind::relationships:
            return "Relationship";
        case Kind::layouts:
            return "Layout";
        case Kind::valueLists:
        case Kind::valueListOptions:
            return "ValueList";
        default:
            return {}; // scripts sit in folders, custom functions in an ObjectList: read whole
        }
    }

    /// How deep below an entry its elements are kept (an entry's own attributes are depth 0); text is kept only
    /// where it is read.
    static int depthOf(Kind kind)
    {
        switch (kind) {
        case Kind::baseTables:
            return 0;
        case Kind::layouts:
            return 1; // a layout's objects are not read
        default:
            return std::numeric_limits<int>::max();
        }
    }

    static bool keepsText(Kind kind)
    {
        return kind == Kind::fields || kind == Kind::valueLists || kind == Kind::valueListOptions
               || kind == Kind::customFunctions;
    }

    /// Reads one entry (or a whole catalog), held in `record` with its root at index 0.
    void read(Kind kind, const Record& record)
    {
        const XNode entry(&record, 0);
        switch (kind) {
        case Kind::baseTables:
            if (const std::optional<std::int64_t> id = integerAttribute(entry, "id");
                id && nonEmpty(entry.attribute("name"))) {
                _baseTables.set(std::to_string(*id), {*id, entry.attribute("name").value()});
            }
            break;
        case Kind::occurrences:
            _occurrences.add(entry);
            break;
        case Kind::fields:
            if (std::optional<FieldCatalogEntry> catalog = readFieldCatalog(entry)) {
                _fieldCatalogs.push_back(std::move(*catalog));
            }
            break;
        case Kind::relationships:
            readRelationship(entry, _relationships);
            break;
        case Kind::layouts:
            if (std::optional<SchemaLayout> layout = readLayout(entry)) {
                _layouts.push_back(std::move(*layout));
            }
            break;
        case Kind::scripts:
            collectScripts(entry, _scripts);
            break;
        case Kind::valueLists:
            if (nonEmpty(entry.attribute("name"))) {
                _valueLists.push_back({entry.attribute("name").value(), customValuesOf(entry)});
            }
            break;
        case Kind::valueListOptions:
            if (const XNode reference = findChild(entry, "ValueListReference"); nonEmpty(reference.attribute("name"))) {
                if (std::optional<std::vector<std::string>> values = customValuesOf(entry)) {
                    _customValues.set(reference.attribute("name").value(), std::move(*values));
                }
            }
            break;
        case Kind::customFunctions:
            _customFunctions = readCustomFunctions(entry);
            break;
        case Kind::count:
            break;
        }
    }

    /// The schema, once the whole export was read.
    SaxmlParseResult assemble()
    {
        InsertionMap<std::vector<SchemaField>> fieldsByTable;
        for (FieldCatalogEntry& catalog : _fieldCatalogs) {
            // A later catalog for a table replaces an earlier one; a catalog without fields changes nothing.
            if (!catalog.fields.empty()) {
                fieldsByTable.set(catalog.byOccurrence ? _occurrences.baseTableOf(catalog.table) : catalog.table,
                                  std::move(catalog.fields));
            }
        }
        std::vector<std::pair<std::int64_t, std::string>> baseTables;
        for (auto& entry : _baseTables.entries()) {
            baseTables.push_back(std::move(entry.second));
        }
        SaxmlParseResult result;
        result.tables = assembleTables(baseTables, fieldsByTable);
        if (result.tables.empty()) {
            return errorResult(kNoTables);
        }
        result.tableCount = static_cast<std::int64_t>(result.tables.size());
        for (const SchemaTable& table : result.tables) {
            result.fieldCount += static_cast<std::int64_t>(table.fields.size());
        }
        for (SchemaRelationship& relationship : _relationships) {
            relationship.leftTable = _occurrences.baseTableOf(relationship.leftTable);
            relationship.rightTable = _occurrences.baseTableOf(relationship.rightTable);
        }
        result.relationships = std::move(_relationships);
        for (SchemaLayout& layout : _layouts) {
            if (layout.baseTable) {
                layout.baseTable = _occurrences.baseTableOf(*layout.baseTable);
            }
        }
        result.layouts = std::move(_layouts);
        result.scripts = std::move(_scripts);
        for (auto& [name, own] : _valueLists) {
            SchemaValueList list{name, {}};
            if (const auto* values = _customValues.find(name)) {
                list.values = *values;
            } else if (own) {
                // Newer exports keep the source and its values on the catalog entry itself.
                list.values = std::move(*own);
            }
            result.valueLists.push_back(std::move(list));
        }
        result.customFunctions = std::move(_customFunctions);
        return result;
    }

private:
    InsertionMap<std::pair<std::int64_t, std::string>> _baseTables; ///< by id: a repeated id keeps its first place
    Occurrences _occurrences;
    std::vector<FieldCatalogEntry> _fieldCatalogs;
    std::vector<SchemaRelationship> _relationships;
    std::vector<SchemaLayout> _layouts;
    std::vector<SchemaScript> _scripts;
    std::vector<std::pair<std::string, std::optional<std::vector<std::string>>>> _valueLists;
    InsertionMap<std::vector<std::string>> _customValues;
    std::vector<SchemaCustomFunction> _customFunctions;
};

/// Characters as an XML reader classes them: white space, and the characters that start or continue a name
/// (every byte of a multi-byte character counts as a name character).
enum CharClass : unsigned char
{
    kSpace = 1,
    kNameStart = 2,
    kName = 4,
};

constexpr std::array<unsigned char, 256> kClasses = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) {
        unsigned char bits = 0;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            bits |= kSpace;
        }
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80) {
            bits |= kNameStart | kName;
        }
        if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
            bits |= kName;
        }
        table[static_cast<std::size_t>(c)] = bits;
    }
    return table;
}();

bool is(char c, CharClass cls)
{
    return (kClasses[static_cast<unsigned char>(c)] & cls) != 0;
}

/// Appends text as an XML reader gives it: character and entity references replaced (an unknown or malformed one
/// stays as written), line ends as "\n"; in an attribute value every white-space character as a space.
void appendDecoded(std::string& out, std::string_view raw, bool attribute)
{
    std::size_t i = 0;
    while (i < raw.size()) {
        std::size_t plain = i;
        while (plain < raw.size() && raw[plain] != '&' && raw[plain] != '\r'
               && !(attribute && is(raw[plain], kSpace))) {
            ++plain;
        }
        out.append(raw.substr(i, plain - i));
        i = plain;
        if (i == raw.size()) {
            break;
        }
        const char c = raw[i];
        if (c == '\r') {
            out += attribute ? ' ' : '\n';
            i += i + 1 < raw.size() && raw[i + 1] == '\n' ? 2 : 1;
            continue;
        }
        if (c != '&') {
            out += ' '; // tab, line feed or space in an attribute value
            ++i;
            continue;
        }
        const std::string_view rest = raw.substr(i);
        static constexpr std::pair<std::string_view, char> kEntities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        bool replaced = false;
        for (const auto& [entity, character] : kEntities) {
            if (rest.starts_with(entity)) {
                out += character;
                i += entity.size();
                replaced = true;
                break;
            }
        }
        if (replaced) {
            continue;
        }
        if (rest.starts_with("&#")) {
            const bool hex = rest.size() > 2 && rest[2] == 'x';
            std::size_t k = hex ? 3 : 2;
            char32_t value = 0;
            std::size_t digits = 0;
            for (; k < rest.size(); ++k, ++digits) {
                const char d = rest[k];
                int digit = -1;
                if (d >= '0' && d <= '9') {
                    digit = d - '0';
                } else if (hex && (d | 32) >= 'a' && (d | 32) <= 'f') {
                    digit = (d | 32) - 'a' + 10;
                }
                if (digit < 0) {
                    break;
                }
                value = std::min<char32_t>(0x110000, value * (hex ? 16 : 10) + static_cast<char32_t>(digit));
            }
            if (digits > 0 && k < rest.size() && rest[k] == ';') {
                appendUtf8(out, value);
                i += k + 1;
                continue;
            }
        }
        out += '&';
        ++i;
    }
}

/// Why an export is not well-formed XML, in the words XML readers use, and where.
struct SyntaxError
{
    const char* description;
    std::ptrdiff_t offset;
};

constexpr const char* kBadStart = "Error parsing start element tag";
constexpr const char* kBadAttribute = "Error parsing element attribute";
constexpr const char* kBadEnd = "Error parsing end element tag";
constexpr const char* kMismatch = "Start-end tags mismatch";
constexpr const char* kBadComment = "Error parsing comment";
constexpr const char* kBadCdata = "Error parsing CDATA section";
constexpr const char* kBadDoctype = "Error parsing document type declaration";
constexpr const char* kBadPi = "Error parsing document declaration/processing instruction";
constexpr const char* kUnrecognizedTag = "Could not determine tag type";
constexpr const char* kNoDocumentElement = "No document element found";

/// Reads an export in one pass over its text (which must be followed by a zero it does not hold), checking that
/// it is well-formed, and hands each catalog entry it reads (FMSaveAsXML/Structure/AddAction/...; the first of
/// each) to the catalogs as a small record. Nothing else of the export is kept.
class ExportReader
{
public:
    ExportReader(std::string_view text, const ParseProgress& progress)
        : _text(text)
        , _progress(progress)
    {}

    bool sawStructure() const { return _structure; }

    bool sawAddAction() const { return _addAction; }

    std::optional<SyntaxError> read(Catalogs& catalogs);

private:
    enum class Role : unsigned char
    {
        ignored,
        root,
        structure,
        addAction,
        catalog,
        entry, ///< inside an entry being read into the record
    };

    struct Frame
    {
        std::string_view name;
        Role role;
        std::int32_t node; ///< the element's node in the record; -1 when it is not kept
        int depth;         ///< below the entry's root
    };

    /// What a new element is, from its parent.
    Frame frameOf(std::string_view name);
    void addText(const char* from, const char* to, bool beforeEndTag, Record::Kind kind);
    void close(const Frame& frame, Catalogs& catalogs);

    std::string_view _text;
    const ParseProgress& _progress;
    std::vector<Frame> _stack;
    Record _record;
    Catalogs::Kind _kind = Catalogs::Kind::count; ///< the catalog being read
    bool _root = false;
    bool _structure = false;
    bool _addAction = false;
    std::array<bool, static_cast<std::size_t>(Catalogs::Kind::count)> _seen{};
};

ExportReader::Frame ExportReader::frameOf(std::string_view name)
{
    if (_stack.empty()) {
        const bool first = !_root;
        _root = true;
        return {name, first ? Role::root : Role::ignored, -1, 0};
    }
    const Frame& parent = _stack.back();
    switch (parent.role) {
    case Role::root:
        if (name == "Structure" && !_structure) {
            _structure = true;
            return {name, Role::structure, -1, 0};
        }
        break;
    case Role::structure:
        if (name == "AddAction" && !_addAction) {
            _addAction = true;
            return {name, Role::addAction, -1, 0};
        }
        break;
    case Role::addAction:
        if (const std::optional<Catalogs::Kind> kind = Catalogs::catalogNamed(name);
            kind && !_seen[static_cast<std::size_t>(*kind)]) {
            _seen[static_cast<std::size_t>(*kind)] = true;
            _kind = *kind;
            if (Catalogs::entryOf(*kind).empty()) {
                _record.clear();
                return {name, Role::entry, _record.add(-1, Record::element, name), 0};
            }
            return {name, Role::catalog, -1, 0};
        }
        break;
    case Role::catalog:
        if (name == Catalogs::entryOf(_kind)) {
            _record.clear();
            return {name, Role::entry, _record.add(-1, Record::element, name), 0};
        }
        break;
    case Role::entry: {
        const int depth = parent.depth + 1;
        const bool kept = parent.node >= 0 && depth <= Catalogs::depthOf(_kind);
        return {name, Role::entry, kept ? _record.add(parent.node, Record::element, name) : -1, depth};
    }
    case Role::ignored:
        break;
    }
    return {name, Role::ignored, -1, 0};
}

void ExportReader::addText(const char* from, const char* to, bool beforeEndTag, Record::Kind kind)
{
    const Frame& frame = _stack.back();
    if (frame.role != Role::entry || frame.node < 0 || !Catalogs::keepsText(_kind)) {
        return;
    }
    if (kind == Record::pcdata) {
        // White space alone is text only when it is all an element holds (it ends at the element's end tag and
        // nothing came before it).
        const bool blank = std::all_of(from, to, [](char c) { return is(c, kSpace); });
        if (blank && (!beforeEndTag || _record.nodes[static_cast<std::size_t>(frame.node)].first >= 0)) {
            return;
        }
    }
    const std::int32_t index = _record.add(frame.node, kind, {});
    std::string& value = _record.nodes[static_cast<std::size_t>(index)].value;
    const std::string_view raw(from, static_cast<std::size_t>(to - from));
    if (kind == Record::pcdata) {
        appendDecoded(value, raw, false);
        return;
    }
    // CDATA: line ends as "\n", nothing else changed.
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
            value += '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n') {
                ++i;
            }
        } else {
            value += raw[i];
        }
    }
}

void ExportReader::close(const Frame& frame, Catalogs& catalogs)
{
    if (frame.role == Role::entry && frame.depth == 0) {
        catalogs.read(_kind, _record);
        _record.clear();
    }
}

std::optional<SyntaxError> ExportReader::read(Catalogs& catalogs)
{
    // The text is followed by a zero it does not hold (control characters were dropped), so that a scan over
    // name or space characters stops at its end without a bound to check.
    const char* const begin = _text.data();
    const char* const end = begin + _text.size();
    // The end of the text is reported at its last character, as XML readers that stop on a terminating zero put
    // in place of the last character report it.
    const char* const last = end > begin ? end - 1 : end;
    const auto error = [begin, end, last](const char* description, const char* at) {
        return SyntaxError{description, (at == end ? last : at) - begin};
    };
    constexpr std::ptrdiff_t kProgressStep = 8 << 20;
    std::ptrdiff_t nextProgress = kProgressStep;
    const char* p = begin;
    for (;;) {
        const auto* lt = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
        const char* textEnd = lt != nullptr ? lt : end;
        if (textEnd > p && !_stack.empty() && _stack.back().role == Role::entry) {
            addText(p, textEnd, lt != nullptr && lt + 1 < end && lt[1] == '/', Record::pcdata);
        }
        if (lt == nullptr) {
            break;
        }
        if (_progress && lt - begin >= nextProgress) {
            nextProgress += kProgressStep;
            _progress(ParsePhase::parsingXml, static_cast<double>(lt - begin) / static_cast<double>(_text.size()));
        }
        p = lt + 1;
        if (p == end) {
            return error(kUnrecognizedTag, p);
        }
        if (*p == '/') {
            // An end tag: it must close the element open last.
            const char* name = p + 1;
            const char* q = name;
            while (is(*q, kName)) {
                ++q;
            }
            if (_stack.empty() || std::string_view(name, static_cast<std::size_t>(q - name)) != _stack.back().name) {
                return error(kMismatch, name);
            }
            while (is(*q, kSpace)) {
                ++q;
            }
            if (q == end || *q != '>') {
                return error(kBadEnd, q);
            }
            p = q + 1;
            const Frame closed = _stack.back();
            _stack.pop_back();
            close(closed, catalogs);
            continue;
        }
        if (*p == '!') {
            const std::string_view rest(p, static_cast<std::size_t>(end - p));
            if (rest.starts_with("!--")) {
                const std::size_t close = rest.find("-->", 3);
                if (close == std::string_view::npos) {
                    return error(kBadComment, p + 3); // where the comment's text starts
                }
                p += close + 3;
            } else if (rest.starts_with("![CDATA[")) {
                const std::size_t close = rest.find("]]>", 8);
                if (close == std::string_view::npos) {
                    return error(kBadCdata, p + 8); // where the section's text starts
                }
                if (!_stack.empty() && _stack.back().role == Role::entry) {
                    addText(p + 8, p + close, false, Record::cdata);
                }
                p += close + 3;
            } else if (rest.starts_with("!DOCTYPE")) {
                if (!_stack.empty()) {
                    return error(kBadDoctype, lt); // only before the document's element
                }
                // Skipped whole: quoted strings and the internal subset's brackets included.
                const char* q = p + 8;
                int depth = 0;
                for (; q < end; ++q) {
                    if (*q == '"' || *q == '\'') {
                        const auto* quote =
                            static_cast<const char*>(std::memchr(q + 1, *q, static_cast<std::size_t>(end - q - 1)));
                        if (quote == nullptr) {
                            return error(kBadDoctype, end);
                        }
                        q = quote;
                    } else if (*q == '[') {
                        ++depth;
                    } else if (*q == ']') {
                        --depth;
                    } else if (*q == '>' && depth <= 0) {
                        break;
                    }
                }
                if (q == end) {
                    return error(kBadDoctype, end);
                }
                p = q + 1;
            } else {
                return error(kUnrecognizedTag, p);
            }
            continue;
        }
        if (*p == '?') {
            if (p + 1 == end || !is(p[1], kNameStart)) {
                return error(kBadPi, p + 1);
            }
            const std::size_t close = std::string_view(p, static_cast<std::size_t>(end - p)).find("?>", 1);
            if (close == std::string_view::npos) {
                return error(kBadPi, end);
            }
            p += close + 2;
            continue;
        }
        if (!is(*p, kNameStart)) {
            return error(kUnrecognizedTag, p);
        }
        // A start tag, with its attributes.
        const char* q = p;
        while (is(*q, kName)) {
            ++q;
        }
        const Frame frame = frameOf(std::string_view(p, static_cast<std::size_t>(q - p)));
        Record::Node* kept = frame.node >= 0 ? &_record.nodes[static_cast<std::size_t>(frame.node)] : nullptr;
        bool empty = false;
        if (q == end) {
            return error(kBadStart, end);
        }
        if (*q == '/') {
            ++q;
            if (q == end || *q != '>') {
                return error(kBadStart, q);
            }
            empty = true;
        } else if (is(*q, kSpace)) {
            // Attributes; XML readers report a character out of place at it, or just after a name.
            for (;;) {
                while (is(*q, kSpace)) {
                    ++q;
                }
                if (q == end) {
                    return error(kBadStart, end);
                }
                if (is(*q, kNameStart)) {
                    const char* name = q;
                    while (is(*q, kName)) {
                        ++q;
                    }
                    const std::string_view attribute(name, static_cast<std::size_t>(q - name));
                    while (is(*q, kSpace)) {
                        ++q;
                    }
                    if (q == end) {
                        return error(kBadAttribute, end);
                    }
                    if (*q++ != '=') {
                        return error(kBadAttribute, q);
                    }
                    while (is(*q, kSpace)) {
                        ++q;
                    }
                    if (q == end || (*q != '"' && *q != '\'')) {
                        return error(kBadAttribute, q);
                    }
                    const char quote = *q++;
                    const auto* close =
                        static_cast<const char*>(std::memchr(q, quote, static_cast<std::size_t>(end - q)));
                    if (close == nullptr) {
                        return error(kBadAttribute, q); // a value that never ends: where it starts
                    }
                    if (kept != nullptr) {
                        Record::Attribute& a = _record.attributes.emplace_back();
                        a.name = attribute;
                        appendDecoded(a.value, std::string_view(q, static_cast<std::size_t>(close - q)), true);
                        ++kept->attributeCount;
                    }
                    q = close + 1;
                    if (q < end && is(*q, kNameStart)) {
                        return error(kBadAttribute, q); // attributes are parted by white space
                    }
                    continue;
                }
                if (*q == '/') {
                    ++q;
                    if (q == end || *q != '>') {
                        return error(kBadStart, q);
                    }
                    empty = true;
                    break;
                }
                if (*q == '>') {
                    break;
                }
                return error(kBadStart, q);
            }
        } else if (*q != '>') {
            return error(kBadStart, q + 1);
        }
        p = q + 1;
        if (empty) {
            close(frame, catalogs);
        } else {
            _stack.push_back(frame);
        }
    }
    if (!_stack.empty()) {
        return error(kMismatch, end);
    }
    if (!_root) {
        return SyntaxError{kNoDocumentElement, -1};
    }
    return std::nullopt;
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
        sanitise(text);
        const std::size_t start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0; // a UTF-8 byte-order mark
        if (progress) {
            progress(ParsePhase::parsingXml, 0.0);
        }
        Catalogs catalogs;
        const std::string_view xml = std::string_view(text).substr(start);
        ExportReader reader(xml, progress);
        if (const std::optional<SyntaxError> error = reader.read(catalogs)) {
            if (error->offset < 0) {
                return errorResult(std::string("Failed to parse Save as XML: ") + error->description);
            }
            return errorResult(std::string("Invalid XML file: ") + error->description + position(xml, error->offset));
        }
        if (!reader.sawStructure()) {
            return errorResult(kNoStructure);
        }
        if (!reader.sawAddAction()) {
            return errorResult(kNoAddAction);
        }
        if (progress) {
            progress(ParsePhase::readingSchema, 0.5);
        }
        SaxmlParseResult result = catalogs.assemble();
        if (progress) {
            progress(ParsePhase::readingSchema, 1.0);
        }
        return result;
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
