/*
 * Compares the export parser with real export files, using expat as a second reader whose totals
 * must agree. In the first test each file's bytes are decoded for the parser and handed over again
 * undecoded to expat, so a decoding mistake would show up as a difference in counts. The expat
 * callbacks keep a stack of open elements and count an element by its position under
 * Structure/AddAction. The remaining tests pin chosen values from three named exports and the
 * message given for design reports.
 */
#include "core/schema/saxml_parser.h"
#include "core/text/export_decoding.h"
#include "corpus_support.h"

#include <expat.h>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace sw {
namespace {

/// Counts made with another XML reader (expat, streaming over the raw bytes in their own encoding), by the
/// catalog paths FileMaker writes.
struct IndependentCounts
{
    // A set, so a table name that appears twice counts once. Its size is later compared with the
    // parser's tableCount.
    std::set<std::string> tables;
    std::int64_t fields = 0;
    std::int64_t layouts = 0;
    std::int64_t scripts = 0;
    std::int64_t valueLists = 0;
    std::int64_t customFunctions = 0;
    // Names of the elements now open, root first. While onStart examines an element this holds
    // just its ancestors, because the element itself is pushed last.
    std::vector<std::string> path;
    std::string pendingCatalogTable;
};

// expat passes attributes as name, value, name, value and then a null pointer, hence the step of
// two. The returned pointer belongs to expat and is valid only during the callback, so a caller
// that wants to keep the value must copy it, as the insert into tables does.
const char* attribute(const XML_Char** attributes, const char* name)
{
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        if (std::string_view(attributes[i]) == name) {
            return attributes[i + 1];
        }
    }
    return nullptr;
}

// Besides "True" this accepts "Marker" entries and separators, so none of the three is counted as
// a layout, script or custom function.
bool isFolder(const XML_Char** attributes)
{
    const char* folder = attribute(attributes, "isFolder");
    const char* separator = attribute(attributes, "isSeparatorItem");
    return (folder != nullptr && (std::string_view(folder) == "True" || std::string_view(folder) == "Marker"))
           || (separator != nullptr && std::string_view(separator) == "True");
}

// An empty name is treated like an absent one, so such elements are left out of the totals. It
// also guarantees that the later lookup of "name" does not return null.
bool named(const XML_Char** attributes)
{
    const char* name = attribute(attributes, "name");
    return name != nullptr && *name != '\0';
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto& c = *static_cast<IndependentCounts*>(data);
    const std::string element = name;
    const std::size_t depth = c.path.size(); // root is depth 0 once pushed
    // Tells whether the innermost open elements equal the given names, outermost first. With four
    // elements open and one name given, the comparison starts at index 3, the direct parent.
    auto under = [&](std::initializer_list<const char*> tail) {
        if (c.path.size() < tail.size()) {
            return false;
        }
        std::size_t i = c.path.size() - tail.size();
        for (const char* t : tail) {
            if (c.path[i++] != t) {
                return false;
            }
        }
        return true;
    };
    // The root's own name is not compared, so the same rules apply whatever root element an export
    // has. Testing depth first keeps the indexes 1 and 2 in range.
    const bool inAddAction = depth >= 3 && c.path[1] == "Structure" && c.path[2] == "AddAction";
    if (inAddAction && depth == 4 && element == "BaseTable" && under({"BaseTableCatalog"}) && named(attributes)) {
        c.tables.insert(attribute(attributes, "name"));
    }
    // No depth test here: the three required parents already fix where the field sits, and a Field
    // element used elsewhere does not match.
    if (inAddAction && element == "Field" && under({"FieldsForTables", "FieldCatalog", "ObjectList"})
        && named(attributes)) {
        ++c.fields;
    }
    if (inAddAction && depth == 4 && element == "Layout" && under({"LayoutCatalog"}) && named(attributes)
        && !isFolder(attributes)) {
        ++c.layouts;
    }
    // Scripts may sit inside folder scripts at any depth, so each ancestor below ScriptCatalog
    // must itself be a Script. The folder is not counted, but the scripts within it are.
    if (inAddAction && element == "Script" && c.path.size() >= 4 && c.path[3] == "ScriptCatalog" && named(attributes)
        && !isFolder(attributes)) {
        bool onlyScripts = true;
        for (std::size_t i = 4; i < c.path.size(); ++i) {
            onlyScripts = onlyScripts && c.path[i] == "Script";
        }
        c.scripts += onlyScripts;
    }
    if (inAddAction && depth == 4 && element == "ValueList" && under({"ValueListCatalog"}) && named(attributes)) {
        ++c.valueLists;
    }
    if (inAddAction && element == "CustomFunction" && under({"CustomFunctionsCatalog", "ObjectList"})
        && named(attributes) && !isFolder(attributes)) {
        ++c.customFunctions;
    }
    // Must stay after the checks above, which expect the path to end at the parent.
    c.path.push_back(element);
}

// expat also reports an end for an empty element such as <a/>, so pushes and pops stay in balance.
void XMLCALL onEnd(void* data, const XML_Char*)
{
    static_cast<IndependentCounts*>(data)->path.pop_back();
}

// A null encoding lets expat work it out from the byte order mark or the XML declaration, which is
// why it needs the file's original bytes. The whole input goes in as one final chunk, and its
// length must fit in an int.
IndependentCounts countWithExpat(const std::string& bytes)
{
    IndependentCounts counts;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &counts);
    XML_SetElementHandler(parser, onStart, onEnd);
    const bool ok = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // The error text has to be fetched before the parser is freed.
    EXPECT_TRUE(ok) << XML_ErrorString(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    return counts;
}

TEST(SaxmlCorpus, EveryExportParsesAndItsCountsMatchAnotherReader)
{
    SKIP_WITHOUT_CORPUS(corpus);
    int exports = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "saxml")) {
        const std::string bytes = test::readFile(entry.path());
        const std::string text = decodeExportBytes(bytes);
        const std::optional<std::string> format = SaxmlParser::detectFormat(text);
        SCOPED_TRACE(entry.path().filename().string());
        if (format != "saxml") {
            // The add-on template looks like an export but is not one.
            EXPECT_EQ(DdrParser::parse(text).error,
                      "Unrecognized file format. Please select a Save a Copy as XML file (.xml).");
            continue;
        }
        ++exports;
        const DdrParseResult result = DdrParser::parse(text);
        ASSERT_EQ(result.error, std::nullopt);
        ASSERT_TRUE(result.saxmlResult.has_value());
        const SaxmlParseResult& r = *result.saxmlResult;

        const IndependentCounts expected = countWithExpat(bytes);
        std::set<std::string> tables;
        for (const SchemaTable& t : r.tables) {
            tables.insert(t.name);
        }
        EXPECT_EQ(tables, expected.tables);
        // The set comparison above would hide a table listed twice by the parser; this count would
        // not.
        EXPECT_EQ(r.tableCount, static_cast<std::int64_t>(expected.tables.size()));
        EXPECT_EQ(r.fieldCount, expected.fields);
        EXPECT_GT(r.fieldCount, 0) << "every export's fields are found";
        EXPECT_EQ(static_cast<std::int64_t>(r.layouts.size()), expected.layouts);
        EXPECT_EQ(static_cast<std::int64_t>(r.scripts.size()), expected.scripts);
        EXPECT_EQ(static_cast<std::int64_t>(r.valueLists.size()), expected.valueLists);
        EXPECT_EQ(static_cast<std::int64_t>(r.customFunctions.size()), expected.customFunctions);

        // What the schema says must survive being stored and read back.
        const SchemaJson json = r.toSchemaJson();
        for (std::size_t i = 0; i < r.tables.size(); ++i) {
            EXPECT_EQ(SchemaTable::fromJson(json["tables"][i]), r.tables[i]);
        }
    }
    // Fixes the number of recognised exports, so an empty folder or a detector that rejects the
    // files cannot let the loop pass without checking anything.
    EXPECT_EQ(exports, 3);
}

TEST(SaxmlCorpus, RealExportsGiveTheirValuesAndFormulas)
{
    SKIP_WITHOUT_CORPUS(corpus);
    const DdrParseResult bagel = DdrParser::parse(
        decodeExportBytes(test::readFile(corpus / "saxml" / "Blue-Kachina__fm-doc-saxml__EverythingBagel.xml")));
    // Stops the test before the result is dereferenced below.
    ASSERT_EQ(bagel.error, std::nullopt);
    const SaxmlParseResult& b = *bagel.saxmlResult;
    ASSERT_FALSE(b.valueLists.empty());
    EXPECT_EQ(b.valueLists[0].name, "HardcodedValueList");
    EXPECT_EQ(b.valueLists[0].values, (std::vector<std::string>{"A", "B", "C"}));
    for (const SchemaField& f : b.tables[0].fields) {
        EXPECT_EQ(f.autoEnter, std::nullopt) << f.name << ": an empty auto-enter type means none";
    }

    const DdrParseResult delivery = DdrParser::parse(decodeExportBytes(
        test::readFile(corpus / "saxml" / "soliantconsulting__fm-saxml-delivery-addon__SaXMLDelivery_v2_2_3_4.xml")));
    ASSERT_EQ(delivery.error, std::nullopt);
    const SchemaField& recordId = delivery.tables()[0].fields[0];
    EXPECT_EQ(recordId.name, "recordId");
    EXPECT_EQ(recordId.autoEnter, "Let ( trigger = Self ; Get ( RecordID ) )");

    const DdrParseResult fm18 =
        DdrParser::parse(decodeExportBytes(test::readFile(corpus / "saxml" / "chivalry__alexandria__forgot.xml")));
    ASSERT_EQ(fm18.error, std::nullopt);
    EXPECT_GT(fm18.fieldCount, 0) << "FileMaker 18 field catalogs name an occurrence";
}

TEST(SaxmlCorpus, DesignReportsAreRefused)
{
    SKIP_WITHOUT_CORPUS(corpus);
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "ddr")) {
        const DdrParseResult r = DdrParser::parse(decodeExportBytes(test::readFile(entry.path())));
        EXPECT_EQ(r.error,
                  "DDR format is no longer supported. Please use File > Save a Copy as XML in FileMaker "
                  "(available since FM 18).")
            << entry.path();
    }
}

} // namespace
} // namespace sw
