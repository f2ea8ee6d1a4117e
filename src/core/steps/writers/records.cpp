// Writers of the field and record steps with options of their own.

#include "core/steps/step_context.h"
#include "core/steps/step_element.h"
#include "core/steps/writers/writer_parts.h"
#include "core/text/ascii.h"

#include <utility>

namespace sw {

using namespace detail;

namespace {

// Writes the steps that work on fields and records: inserting, importing, exporting, saving,
// sorting, finding and printing. A writer first reads its options from the step's JSON, turning
// lists such as filters, mappings or find requests into small local vectors, then opens the step
// on the context's StepXml and writes flags, paths and details in a fixed order. Most list entries
// are checked while they are collected, before the step element is opened. The vectors hold views
// rather than copies, so the step's JSON must stay unchanged until the writer returns. Where
// FileMaker's own recorded settings can be given, they take the place of the defaults.
constexpr int kPrintSetupId = 42;

/// `<UniversalPathList type="Embedded|Reference">path</UniversalPathList>`: the file a container step inserts,
/// from "filePath" (or a "calculation" giving it).
void containerSource(const StepContext& c)
{
    // The path is taken from "filePath" first, and "calculation" counts just when that is absent.
    // Without either the element is still written, closed at once, and its type still tells
    // whether a reference is stored.
    std::optional<std::string_view> path = c.step.text("filePath");
    if (!path) {
        path = c.step.text("calculation");
    }
    const bool reference = c.step.booleanOr("storeReference", false);
    c.xml.start("UniversalPathList");
    c.xml.attribute("type", reference ? "Reference" : "Embedded");
    if (path) {
        c.xml.endStart();
        c.xml.characters(*path);
        c.xml.end("UniversalPathList");
    } else {
        c.xml.endEmpty();
    }
}

} // namespace

void writers::insertFromPath(StepContext& c)
{
    c.xml.open(c.def);
    containerSource(c);
    c.xml.close();
}

void writers::insertFile(StepContext& c)
{
    const auto target = targetOrField(c);
    const std::string_view table = c.step.textOr("table", "");
    const auto title = c.step.text("dialogTitle");
    // A title turns the dialog on by itself, even next to "withDialog": false, because a title
    // makes sense only in a dialog.
    const bool dialog = title.has_value() || c.step.booleanOr("withDialog", false);
    const bool asFile = c.step.booleanOr("asFile", true);
    const std::string_view storage = c.textOr("storage");
    const std::string_view compress = c.textOr("compress");
    // The file types the dialog offers: a name (a calculation) and the extensions, "png; jpg".
    std::vector<std::pair<std::string_view, std::string_view>> filters;
    // Every filter must have a name, while absent extensions become an empty text. The pairs
    // outlive the JsonObjectView they were read from, which lasts for one turn of the loop.
    if (const Json* list = c.step.list("filters")) {
        const JsonPath listPath = c.step.memberPath("filters");
        for (std::size_t i = 0; i < list->size(); ++i) {
            const JsonObjectView filter((*list)[i], listPath.element(i), false);
            filters.emplace_back(filter.requiredText("name"), filter.textOr("extensions", ""));
        }
    }
    StepXml& xml = c.xml;
    xml.open(c.def);
    // The source comes before the target and the dialog options, and it is written even when the
    // step gives no path, because containerSource then writes the empty form.
    containerSource(c);
    resultTarget(xml, target, table);
    xml.start("DialogOptions");
    xml.attribute("asFile", asFile ? "True" : "False");
    xml.attribute("enable", dialog ? "True" : "False");
    xml.endStart();
    if (title) {
        xml.calculationIn("Title", *title);
    }
    xml.start("Storage");
    xml.attribute("type", storage);
    xml.endEmpty();
    xml.start("Compress");
    xml.attribute("type", compress);
    xml.endEmpty();
    if (filters.empty()) {
        xml.raw("<FilterList/>");
    } else {
        xml.raw("<FilterList>");
        for (std::size_t i = 0; i < filters.size(); ++i) {
            xml.start("Filter");
            // Filters are numbered from 0 in the order of the step's list; the first of two gets
            // id 0, the second id 1.
            xml.attribute("id", std::to_string(i));
            xml.endStart();
            xml.calculationIn("name", filters[i].first);
            xml.textElement("List", filters[i].second);
            xml.end("Filter");
        }
        xml.raw("</FilterList>");
    }
    xml.raw("</DialogOptions>");
    xml.close();
}

void writers::convertFile(StepContext& c)
{
    std::optional<std::string_view> path = c.step.text("filePath");
    if (!path) {
        path = c.step.text("calculation");
    }
    const bool withDialog = c.step.booleanOr("withDialog", false);
    const bool verify = c.step.booleanOr("verifySSL", false);
    const auto source = c.step.text("source");
    // The options of the import a conversion makes (FileMaker's attributes, "importOptions"; none with
    // "withImportOptions": false) and how many target fields it lists ("targetFields", one by default).
    const bool withImportOptions = c.step.booleanOr("withImportOptions", true);
    // A wrong type is refused here, before anything is written and also when withImportOptions is
    // false, so the mistake is reported even where the options would not be used.
    if (const Json* given = c.step.find("importOptions"); given != nullptr && !given->is_object()) {
        throwTypeError(c.step.memberPath("importOptions"), "object", *given);
    }
    std::size_t targetFields = 1;
    if (const Json* count = c.step.find("targetFields")) {
        const std::string number = wholeNumber(*count, c.step.memberPath("targetFields"));
        // The length is tested before the conversion, so stoul never sees a long number that could
        // overflow. "1000" has four characters and is refused; 999 is the largest count that
        // passes.
        if (number.size() > 3) {
            throwConversionError(c.step.memberPath("targetFields"), "more target fields than an import has");
        }
        targetFields = std::stoul(number);
    }
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("NoInteract", !withDialog);
    xml.flag("Option", true);
    xml.flag("SkipIndexes", false);
    xml.flag("VerifySSLCertificates", verify);
    // A path without a source is taken to be a file. With neither, the element is left out
    // altogether, as nothing says where the data comes from.
    if (path || source) {
        xml.choice("DataSourceType", source.value_or("File"));
    }
    importProfile(c);
    pathList(xml, path);
    if (withImportOptions) {
        // The default options are written when importOptions reports that it wrote none. Its
        // result must be tested, or a step with options of its own would get two such elements.
        if (!detail::importOptions(c)) {
            xml.raw("<ImportOptions TargetTableName=\"Table\" CharacterSet=\"Macintosh\" PreserveContainer=\"False\" "
                    "MatchFieldNames=\"False\" AutoEnter=\"False\" SplitRepetitions=\"False\" method=\"Add\"/>");
        }
        // A count of 0 leaves out the whole list, not just its entries. Otherwise each target
        // field is the same unnamed placeholder, so 3 gives three equal Field elements.
        if (targetFields > 0) {
            xml.raw("<TargetFields>Table");
            for (std::size_t i = 0; i < targetFields; ++i) {
                xml.raw("<Field FieldOptions=\"0\" map=\"Import\" id=\"0\" name=\"\"/>");
            }
            xml.raw("</TargetFields>");
        }
    }
    xml.close();
}

void writers::replaceFieldContents(StepContext& c)
{
    const std::string_view table = c.step.textOr("table", "");
    const auto field = c.step.text("field");
    const auto calculation = c.step.text("calculation");
    const auto serialNumbers = c.step.text("serialNumbers"); // the initial value; the increment is 1
    const bool withDialog = c.step.booleanOr("withDialog", false);
    StepXml& xml = c.xml;
    // The serial number options FileMaker recorded, when read back from its copy, are written as they were.
    const bool recorded = c.step.has("serialNumberOptions");
    xml.open(c.def);
    xml.flag("NoInteract", !withDialog);
    xml.flag("Restore", false);
    if (calculation) {
        xml.choice("With", "Calculation");
        xml.calculation(*calculation);
        if (!recorded) {
            xml.raw(
                "<SerialNumbers PerformAutoEnter=\"False\" UpdateEntryOptions=\"False\" UseEntryOptions=\"True\"/>");
        }
    } else if (serialNumbers) {
        xml.choice("With", "SerialNumbers");
        if (!recorded) {
            xml.raw("<SerialNumbers PerformAutoEnter=\"False\" UpdateEntryOptions=\"False\" increment=\"1\"");
            xml.attribute("InitialValue", *serialNumbers);
            xml.raw(" UseEntryOptions=\"False\"/>");
        }
    } else {
        xml.choice("With", "CurrentContents");
        if (!recorded) {
            xml.raw(
                "<SerialNumbers PerformAutoEnter=\"False\" UpdateEntryOptions=\"False\" UseEntryOptions=\"True\"/>");
        }
    }
    if (recorded) {
        recordedSettings(c, "serialNumberOptions", "SerialNumbers");
    }
    if (field) {
        xml.fieldTarget(*field, table, "1");
    } else {
        xml.missingReference("Field");
    }
    xml.close();
}

void writers::saveRecordsAsPdf(StepContext& c)
{
    const auto filePath = c.step.text("filePath");
    const auto records = c.step.text("records");
    const SaveOptions options = readSaveOptions(c, true);
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("NoInteract", !options.withDialog);
    xml.flag("Option", c.step.booleanOr("append", false));
    xml.flag("CreateDirectories", options.createFolders);
    xml.flag("Restore", true);
    xml.flag("AutoOpen", options.autoOpen);
    xml.flag("CreateEmail", options.createEmail);
    pathList(xml, filePath);
    if (const auto calculation = c.step.text("calculation")) {
        xml.calculation(*calculation); // FileMaker repeats the document's title here
    }
    // A blank record is saved with its fields drawn one way: "AsFormatted", "WithBoxes", "WithUnderlines", ….
    const bool blank = records && equalsAsciiLower(*records, "blankrecord");
    xml.start("PDFOptions");
    if (blank) {
        xml.attribute("appearance", c.textOr("appearance"));
    }
    xml.attribute("source", blank ? std::string_view("BlankRecord") : recordsChoice(records, "RecordsBeingBrowsed"));
    xml.endStart();
    // The document's properties, then its pages: "pages" as {"all", "numberFrom", "from", "to"} (without "from"
    // and "to" no page range is written); absent, all pages numbered from 1.
    xml.raw("<Document>");
    for (const auto& [key, element] : kPdfDocumentSettings) {
        calculationIf(xml, element, c.step.text(key));
    }
    bool allPages = true;
    std::string_view numberFrom = "1";
    std::optional<std::string_view> from = "1";
    std::optional<std::string_view> to = "1";
    if (const Json* pages = c.step.find("pages")) {
        const JsonObjectView view(*pages, c.step.memberPath("pages"), false);
        allPages = view.booleanOr("all", true);
        numberFrom = view.textOr("numberFrom", "1");
        from = view.text("from");
        to = view.text("to");
    }
    xml.start("Pages");
    xml.attribute("AllPages", allPages ? "True" : "False");
    xml.endStart();
    xml.calculationIn("NumberFrom", numberFrom);
    if (from || to) {
        xml.raw("<PageRange>");
        xml.calculationIn("From", from.value_or("1"));
        xml.calculationIn("To", to.value_or("1"));
        xml.raw("</PageRange>");
    }
    xml.end("Pages");
    xml.raw("</Document>");
    // Security and view: FileMaker's attributes by its names ("security", "view"), and the passwords to open the
    // document and to change its security.
    const auto openPassword = c.step.text("openPassword");
    const auto controlPassword = c.step.text("controlPassword");
    const auto settings = [&](std::string_view key, const auto& defaults) {
        if (const Json* given = c.step.find(key)) {
            attributesOnly(xml, *given, c.step.memberPath(key), "a PDF's settings");
            return;
        }
        for (const auto& [name, value] : defaults) {
            xml.attribute(name, value);
        }
    };
    xml.start("Security");
    settings("security", kPdfSecurityDefaults);
    if (openPassword || controlPassword) {
        xml.endStart();
        calculationIf(xml, "OpenPassword", openPassword);
        calculationIf(xml, "ControlPassword", controlPassword);
        xml.end("Security");
    } else {
        xml.endEmpty();
    }
    xml.start("View");
    settings("view", kPdfViewDefaults);
    xml.endEmpty();
    xml.raw("</PDFOptions>");
    xml.close();
}

void writers::saveRecordsAsExcel(StepContext& c)
{
    const auto filePath = c.step.text("filePath");
    const auto records = c.step.text("records");
    const bool fieldNames = c.step.booleanOr("useFieldNames", false);
    const SaveOptions options = readSaveOptions(c, true);
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("NoInteract", !options.withDialog);
    xml.flag("CreateDirectories", options.createFolders);
    // The flag follows the file path: with a path the profile and the path list are written below,
    // and without one all three say that nothing is stored.
    xml.flag("Restore", filePath.has_value());
    xml.flag("AutoOpen", options.autoOpen);
    xml.flag("CreateEmail", options.createEmail);
    if (filePath) {
        xml.raw("<Profile FieldDelimiter=\"&#09;\" IsPredefined=\"-1\" FieldNameRow=\"-1\" DataType=\"XLXE\"/>");
        pathList(xml, filePath);
    }
    // The workbook's worksheet name and its document properties.
    for (const auto& [key, element] : kWorkbookSettings) {
        // The table pairs each option's key with its element, so both the set of settings and
        // their order in the XML come from kWorkbookSettings.
        calculationIf(xml, element, c.step.text(key));
    }
    xml.choice("SaveType", recordsChoice(records, "BrowsedRecords"));
    xml.flag("UseFieldNames", fieldNames);
    xml.close();
}

void writers::exportRecords(StepContext& c)
{
    const auto filePath = c.step.text("filePath");
    const std::string_view dataType = exportDataType(c.step.textOr("format", ""));
    const std::string_view characterSet = c.textOr("characterSet");
    const bool layoutFormat = c.step.booleanOr("formatUsingCurrentLayout", false);
    const SaveOptions options = readSaveOptions(c, false);

    // Each field "Table::Field", or {"field", "table", "groupedBy"}: a summary field's value for each group of the
    // field it is grouped by.
    struct ExportField
    {
        std::string_view field;
        std::string_view table; ///< of a bare name
        std::optional<std::string_view> groupedBy;
    };

    // A list whose items are "Table::Field" or an object with "field" and more: `add` takes the field and the
    // object (null for a text).
    const auto eachField = [&](std::string_view key, const auto& add) {
        const Json* list = c.step.list(key);
        if (list == nullptr) {
            return;
        }
        const JsonPath listPath = c.step.memberPath(key);
        for (std::size_t i = 0; i < list->size(); ++i) {
            const Json& element = (*list)[i];
            if (element.is_string()) {
                checkWritableText(element.get_ref<const std::string&>(), listPath.element(i));
                add(std::string_view(element.get_ref<const std::string&>()), nullptr);
            } else if (element.is_object()) {
                const JsonObjectView entry(element, listPath.element(i), false);
                add(entry.requiredText("field"), &entry);
            } else {
                throwTypeError(listPath.element(i), "text or object", element);
            }
        }
    };
    std::vector<ExportField> fields;
    eachField("fields", [&](std::string_view field, const JsonObjectView* entry) {
        fields.push_back({field,
                          entry != nullptr ? entry->textOr("table", "") : std::string_view{},
                          entry != nullptr ? entry->text("groupedBy") : std::nullopt});
    });
    // The fields the records are grouped by for subsummaries: "Table::Field", or {"field", "selected"} for one
    // not selected in the dialog.
    std::vector<std::pair<std::string_view, bool>> groups;
    eachField("groupBy", [&](std::string_view field, const JsonObjectView* entry) {
        groups.emplace_back(field, entry == nullptr || entry->booleanOr("selected", true));
    });

    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("NoInteract", !options.withDialog);
    xml.flag("CreateDirectories", options.createFolders);
    xml.flag("Restore", !fields.empty());
    xml.flag("AutoOpen", options.autoOpen);
    xml.flag("CreateEmail", options.createEmail);
    if (!dataType.empty()) {
        xml.raw("<Profile FieldDelimiter=\"&#09;\" IsPredefined=\"-1\" FieldNameRow=\"");
        xml.raw(dataType == "MRGE" ? "0" : "-1");
        xml.raw("\"");
        xml.attribute("DataType", dataType);
        xml.endEmpty();
    }
    pathList(xml, filePath);
    xml.start("ExportOptions");
    xml.attribute("FormatUsingCurrentLayout", layoutFormat ? "True" : "False");
    xml.attribute("CharacterSet", characterSet);
    xml.endEmpty();
    if (!fields.empty()) {
        xml.raw("<ExportEntries>");
        for (const ExportField& field : fields) {
            xml.raw("<ExportEntry>");
            xml.fieldTarget(field.field, field.table);
            if (field.groupedBy) {
                xml.fieldTarget(*field.groupedBy);
            }
            xml.raw("</ExportEntry>");
        }
        xml.raw("</ExportEntries>");
    }
    if (!groups.empty()) {
        xml.raw("<SummaryFields>");
        for (const auto& [field, selected] : groups) {
            const FieldRef ref = splitFieldRef(field);
            xml.start("Field");
            xml.attribute("GroupByFieldIsSelected", selected ? "True" : "False");
            xml.attribute("table", ref.table);
            xml.idAttribute("Field");
            xml.attribute("name", ref.name);
            xml.endEmpty();
        }
        xml.raw("</SummaryFields>");
    }
    xml.close();
}

void writers::importRecords(StepContext& c)
{
    // "mapping": the target fields in the order of the source's columns, as "Table::Field" or {"field": …}; an
    // object may say how the field is imported ("map": "Import", "Match" or "DoNotImport") and carry FileMaker's
    // "fieldOptions". The import's table is "table", or the table of the first qualified target.
    const auto filePath = c.step.textEvenEmpty("filePath");
    const std::string_view source = c.step.textOr("source", "File");
    const bool withDialog = c.step.booleanOr("withDialog", false);
    const bool verify = c.step.booleanOr("verifySSL", true); // an import over https checks the server by default

    // The defaults serve the short form of an entry: a bare string sets the field alone and is
    // imported with the options "0".
    struct Target
    {
        std::string_view field;
        std::string_view map = "Import";
        std::string_view options = "0";
    };

    std::vector<Target> targets;
    if (const Json* list = c.step.list("mapping")) {
        const JsonPath listPath = c.step.memberPath("mapping");
        for (std::size_t i = 0; i < list->size(); ++i) {
            const Json& element = (*list)[i];
            if (element.is_string()) {
                targets.push_back({element.get_ref<const std::string&>()});
                checkWritableText(targets.back().field, listPath.element(i));
            } else {
                // {"field": …}, or {"source": …, "target": …} as a mapping is often written.
                const JsonObjectView entry(element, listPath.element(i), false);
                // "field" is used whenever it is there, and "target" only in its absence. An entry
                // with neither also asks for "field", so that is the member the error is about. In
                // {"source": "A", "target": "People::Name"} the field becomes People::Name and the
                // source is not used.
                targets.push_back({entry.has("field") || !entry.has("target") ? entry.requiredText("field")
                                                                              : entry.requiredText("target"),
                                   entry.textOr("map", "Import"),
                                   entry.textOr("fieldOptions", "0")});
            }
        }
    }
    std::optional<std::string_view> table = c.step.text("table");
    // A table given by the step ends the loop at once. Otherwise the first qualified target sets
    // it and the next turn stops: from "Name", "People::Age" and "Pets::Age" the table is People.
    // If no target is qualified, it stays absent and is written as an empty name.
    for (const Target& target : targets) {
        if (table) {
            break;
        }
        if (const FieldRef ref = splitFieldRef(target.field); ref.qualified) {
            table = ref.table;
        }
    }
    // Three kinds of source are matched in any ASCII case and given FileMaker's spelling, so "xml"
    // becomes XMLSource. Any other value is passed on unchanged.
    const std::string_view sourceType = equalsAsciiLower(source, "folder") ? std::string_view("Folder")
                                        : equalsAsciiLower(source, "xml")  ? std::string_view("XMLSource")
                                        : equalsAsciiLower(source, "file") ? std::string_view("File")
                                                                           : source;
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("NoInteract", !withDialog);
    xml.flag("Restore", !targets.empty());
    xml.flag("VerifySSLCertificates", verify);
    xml.choice("DataSourceType", sourceType);
    importProfile(c);
    pathList(xml, filePath);
    // The call has to stand on the left. It is then made for every step, so options given without
    // a mapping are handled too; with the operands swapped an empty mapping would skip it. The
    // defaults are added just for a step that has targets and no options of its own.
    if (!detail::importOptions(c) && !targets.empty()) {
        xml.raw("<ImportOptions CharacterSet=\"UTF-8\" PreserveContainer=\"False\" MatchFieldNames=\"False\" "
                "AutoEnter=\"True\" SplitRepetitions=\"False\" method=\"Add\"/>");
    }
    if (!targets.empty()) {
        // The import has one table for all its targets, and it has to be written before the list
        // of fields.
        xml.reference("Table", table.value_or(""));
        xml.raw("<TargetFields>");
        for (const Target& target : targets) {
            xml.start("Field");
            xml.attribute("FieldOptions", target.options);
            xml.attribute("map", target.map);
            xml.idAttribute("Field");
            // Just the bare field name is written here, because the Table reference above already
            // carries the table. "People::Age" goes out as Age.
            xml.attribute("name", splitFieldRef(target.field).name);
            xml.endEmpty();
        }
        xml.raw("</TargetFields>");
    }
    xml.close();
}

void writers::sortRecords(StepContext& c)
{
    const bool withDialog = c.step.booleanOr("withDialog", false);
    const bool keepSorted = c.step.booleanOr("keepSorted", false);
    const bool restore = c.step.booleanOr("restore", false);
    const Json* sortFields = c.step.list("sortFields");

    struct SortField
    {
        std::string_view type;
        std::string_view field;
        std::optional<std::string_view> valueList;
        // What FileMaker records beside: the ids of the objects, a summary field, a language's sort order.
        std::string_view fieldId;
        std::string_view valueListId;
        std::optional<std::string_view> summaryField;
        std::string_view summaryFieldId;
        std::optional<std::string_view> language;
    };

    // The whole list is collected first, since the Restore flag and the decision about SortList
    // both need to know whether there is anything in it.
    std::vector<SortField> sorts;
    if (sortFields != nullptr) {
        const JsonPath listPath = c.step.memberPath("sortFields");
        for (std::size_t i = 0; i < sortFields->size(); ++i) {
            const Json& element = (*sortFields)[i];
            const JsonObjectView sort(element, listPath.element(i), false);
            SortField entry{sortType(sort.textOr("order", "Ascending")),
                            sort.requiredText("field"),
                            sort.text("valueList"),
                            sort.textOr("fieldId", "0"),
                            sort.textOr("valueListId", "0"),
                            sort.text("summaryField"),
                            sort.textOr("summaryFieldId", "0"),
                            sort.text("language")};
            // An entry is changed rather than refused, so a custom order without its value list
            // still sorts, in ascending order. The test relies on sortType having already brought
            // the order to FileMaker's spelling.
            if (entry.type == "Custom" && !entry.valueList) {
                entry.type = "Ascending"; // a custom order needs the value list that gives it
            }
            sorts.push_back(entry);
        }
    }

    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("NoInteract", !withDialog);
    // Listed fields turn the flag on by themselves. The "restore" option matters for a step
    // without a list, which can thus have the flag on and no SortList.
    xml.flag("Restore", restore || !sorts.empty());
    if (sorts.empty() && !keepSorted) {
        xml.close(); // no order given: FileMaker writes no list
        return;
    }
    xml.start("SortList");
    xml.attribute("Maintain", keepSorted ? "True" : "False");
    // The two attributes are independent. A step that keeps records sorted but lists no fields
    // gets Maintain "True" with value "False" and an element closed at once.
    xml.attribute("value", sorts.empty() ? "False" : "True");
    if (sorts.empty()) {
        xml.endEmpty();
    } else {
        xml.endStart();
        for (const SortField& sort : sorts) {
            xml.start("Sort");
            xml.attribute("type", sort.type);
            xml.endStart();
            xml.raw("<PrimaryField>");
            xml.fieldTarget(sort.field, {}, sort.fieldId);
            xml.raw("</PrimaryField>");
            // The order inside a Sort is fixed: the field, then the value list, the summary field
            // and the language, each of the last three only if given. A value list is written for
            // any order that has one, not just a custom one.
            if (sort.valueList) {
                xml.reference("ValueList", *sort.valueList, sort.valueListId);
            }
            if (sort.summaryField) {
                xml.raw("<SummaryField>");
                xml.fieldTarget(*sort.summaryField, {}, sort.summaryFieldId);
                xml.raw("</SummaryField>");
            }
            if (sort.language) {
                xml.choice("OverrideLanguage", *sort.language, "language");
            }
            xml.end("Sort");
        }
        xml.end("SortList");
    }
    xml.close();
}

void writers::print(StepContext& c)
{
    // FileMaker records the printer's settings with the step: Print Setup its page format, Print its print
    // settings. Settings read back from FileMaker's copy are written as they were. Without them Print is given the
    // settings of FileMaker's new Print step (browsed records, all pages, one copy); Print Setup no page format, as
    // the paper's size is the printer's to say.
    const bool withDialog = c.step.booleanOr("withDialog", false);
    const bool restore = c.step.booleanOr("restore", false);
    c.xml.open(c.def);
    c.xml.flag("NoInteract", !withDialog);
    c.xml.flag("Restore", restore);
    // One writer serves two steps, told apart by the id in the definition. They differ in the
    // recorded settings they look for, and only Print passes defaults along.
    if (c.def.fileMakerId == kPrintSetupId) {
        recordedSettings(c, "pageFormat", "PageFormat");
    } else {
        recordedSettings(c,
                         "printSettings",
                         "PrintSettings",
                         {{"PageNumberingOffset", "0"},
                          {"PrintToFile", "False"},
                          {"AllPages", "True"},
                          {"collated", "True"},
                          {"NumCopies", "1"},
                          {"PrintType", "BrowsedRecords"}});
    }
    c.xml.close();
}

void writers::sortRecordsByField(StepContext& c)
{
    const std::string_view order = sortType(c.textOr("order"));
    const auto field = c.step.text("field");
    const std::string_view table = c.step.textOr("table", "");
    // The value is a prefix and the order: Ascending gives SortAscending. A custom order is the
    // exception, as it is named after its value list and gives SortValueList.
    std::string value = "Sort";
    value += order == "Custom" ? std::string_view("ValueList") : order;
    c.xml.open(c.def);
    c.xml.choice("SortRecordsByField", value);
    if (field) {
        c.xml.fieldTarget(*field, table);
    }
    c.xml.close();
}

void writers::refreshPortal(StepContext& c)
{
    const auto objectName = c.step.text("objectName");
    c.xml.open(c.def);
    if (objectName) {
        c.xml.calculationIn("ObjectName", *objectName);
    }
    c.xml.close();
}

void writers::refreshObject(StepContext& c)
{
    const auto objectName = c.step.text("objectName");
    const auto repetition = c.step.text("repetition");
    // Name and repetition are independent of each other; each has an element of its own, written
    // when the step gives it, with the name first.
    c.xml.open(c.def);
    if (objectName) {
        c.xml.calculationIn("ObjectName", *objectName);
    }
    if (repetition) {
        c.xml.calculationIn("Repetition", *repetition);
    }
    c.xml.close();
}

void writers::findMatchingRecords(StepContext& c)
{
    const std::string_view table = c.step.textOr("table", "");
    const auto field = c.step.text("field");
    const std::string_view mode = c.textOr("mode");
    // The mode is appended to the prefix, so "extend" gives FindMatchingExtend. Replacing the
    // found set is the fallback for an absent or unknown mode.
    std::string value = "FindMatching";
    value += equalsAsciiLower(mode, "constrain") ? std::string_view("Constrain")
             : equalsAsciiLower(mode, "extend")  ? std::string_view("Extend")
                                                 : std::string_view("Replace");
    c.xml.open(c.def);
    c.xml.choice("FindMatchingRecordsByField", value);
    if (field) {
        c.xml.fieldTarget(*field, table, "1");
    }
    c.xml.close();
}

void writers::performQuickFind(StepContext& c)
{
    const auto searchText = c.step.text("searchText"); // FileMaker's new step has none
    c.xml.open(c.def);
    if (searchText) {
        c.xml.calculation(*searchText);
    }
    c.xml.close();
}

void writers::omitMultipleRecords(StepContext& c)
{
    const auto count = c.step.text("count");
    c.xml.open(c.def);
    // The dialog is always suppressed here: the flag is fixed and no option of the step is read
    // for it, unlike in the writers with a "withDialog" member.
    c.xml.flag("NoInteract", true);
    if (count) {
        c.xml.calculation(*count);
    }
    c.xml.close();
}

void writers::exportFieldContents(StepContext& c)
{
    const auto table = c.step.textEvenEmpty("table");
    const auto field = c.step.textEvenEmpty("field");
    const auto filePath = c.step.text("filePath");
    const SaveOptions options = readSaveOptions(c, false);
    c.xml.open(c.def);
    c.xml.flag("CreateDirectories", options.createFolders);
    c.xml.flag("AutoOpen", options.autoOpen);
    c.xml.flag("CreateEmail", options.createEmail);
    pathList(c.xml, filePath);
    // Either name is enough, and the other is filled with an empty text. As both are read with
    // textEvenEmpty, a name that is there but empty still writes the target, while a step with
    // neither member writes none.
    if (table || field) { // FileMaker's new step names no field
        c.xml.fieldTarget(field.value_or(""), table.value_or(""), "1");
    }
    c.xml.close();
}

void writers::executeFileMakerDataApi(StepContext& c)
{
    const auto request = c.step.text("request");
    const auto target = c.step.text("target");
    c.xml.open(c.def);
    c.xml.flag("SelectAll", true);
    if (request) {
        c.xml.calculation(*request);
    }
    resultTarget(c.xml, target);
    c.xml.close();
}

void writers::performFind(StepContext& c)
{
    // Requests: [{"omit": bool, "criteria": [{"field": "Table::Field", "text": "…"}]}].
    struct Criterion
    {
        std::string_view field;
        std::string_view text;
    };

    struct Request
    {
        bool omit = false;
        std::vector<Criterion> criteria;
    };

    std::vector<Request> requests;
    if (const Json* list = c.step.list("requests")) {
        const JsonPath listPath = c.step.memberPath("requests");
        for (std::size_t i = 0; i < list->size(); ++i) {
            const JsonObjectView entry((*list)[i], listPath.element(i), false);
            Request request;
            request.omit = entry.isTrue("omit");
            if (const Json* criteria = entry.list("criteria")) {
                const JsonPath criteriaPath = entry.memberPath("criteria");
                for (std::size_t k = 0; k < criteria->size(); ++k) {
                    const JsonObjectView criterion((*criteria)[k], criteriaPath.element(k), false);
                    request.criteria.push_back({criterion.requiredText("field"), criterion.textOr("text", "")});
                }
            }
            requests.push_back(std::move(request));
        }
    }
    const bool restore = !requests.empty() || c.step.booleanOr("restore", false);
    const bool takesPause = c.def.param("pause") != nullptr; // Enter Find Mode
    const Json* pause = takesPause ? c.step.find("pause") : nullptr;

    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.raw(c.def.markup); // the options before Restore (Constrain Found Set's)
    if (takesPause) {
        xml.flag("Pause", pause != nullptr && isOn(*pause, c.step.memberPath("pause")));
    }
    xml.flag("Restore", restore);
    if (!requests.empty()) {
        xml.raw("<Query>");
        for (const Request& request : requests) {
            xml.start("RequestRow");
            xml.attribute("operation", request.omit ? "Exclude" : "Include");
            xml.endStart();
            for (const Criterion& criterion : request.criteria) {
                xml.raw("<Criteria>");
                xml.fieldTarget(criterion.field);
                xml.textElement("Text", criterion.text);
                xml.raw("</Criteria>");
            }
            xml.end("RequestRow");
        }
        xml.raw("</Query>");
    }
    xml.close();
}

} // namespace sw
