// The pieces several writers of the steps with options of their own are made of.

#include "core/steps/writers/writer_parts.h"

#include "core/steps/step_element.h"
#include "core/text/ascii.h"

#include <algorithm>
#include <cctype>
#include <tuple>

namespace sw::detail {

// Matches the pair of element and value exactly, case included, so the same word can mean
// different things in different elements: "UTF-8" under "DataSourceType" gives "2", under any
// other element it stays "UTF-8". A pair that is not listed comes back unchanged, which also lets
// values already in the output spelling through. The result may be a view of the caller's `value`,
// so that text must outlive it.
std::string_view translateEnum(std::string_view element, std::string_view value)
{
    struct Translation
    {
        std::string_view element;
        std::string_view from;
        std::string_view to;
    };

    // Static storage matters here: the function returns views of these literals after it has
    // ended.
    static constexpr Translation table[] = {
        {"LLMType", "OpenAI", "ChatGPT"},
        {"LLMType", "Custom", "Other"},
        {"DataSourceType", "UTF8", "2"},
        {"DataSourceType", "UTF-8", "2"},
        {"DataSourceType", "utf8", "2"},
        {"DataSourceType", "UTF16", "1"},
        {"DataSourceType", "UTF-16", "1"},
        {"DataSourceType", "utf16", "1"},
        {"DataSourceType", "Bytes", "3"},
        {"DataSourceType", "bytes", "3"},
        {"SaveType", "FoundSet", "BrowsedRecords"},
        {"SaveType", "Found Set", "BrowsedRecords"},
        {"SaveType", "CurrentRecord", "CurrentRecord"},
        {"SaveType", "Current", "CurrentRecord"},
        {"Zoom", "FitToScreen", "Fit"},
        {"Zoom", "FillScreen", "Fill"},
        {"MultiUser", "true", "True"},
        {"MultiUser", "false", "False"},
        {"UseDialPreferences", "true", "True"},
        {"UseDialPreferences", "false", "False"},
    };
    for (const Translation& t : table) {
        if (t.element == element && t.from == value) {
            return t.to;
        }
    }
    return value;
}

// A JSON boolean counts as it is; anything else is on only when its text form reads "true" in any
// letter case. "TRUE" is on, while "yes" and the number 1 are off.
bool isOn(const Json& value, const JsonPath& path)
{
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    // The TextForm is a temporary that lives to the end of this expression, so its view must be
    // used here and not kept in a variable.
    return equalsAsciiLower(TextForm(value, path).view(), "true");
}

// Absent and empty differ: without a path nothing is written, while an empty path still writes the
// element.
void pathList(StepXml& xml, std::optional<std::string_view> filePath)
{
    if (filePath) {
        xml.textElement("UniversalPathList", *filePath);
    }
}

/// The target of a step that writes a result: FileMaker writes `<Text/>` before a variable and a field
/// reference on its own.
void resultTarget(StepXml& xml, std::optional<std::string_view> target, std::string_view bareTable)
{
    // This call is made even without a target, then with false. Testing `target` first keeps the
    // empty optional from being dereferenced.
    xml.textMarker(target && target->starts_with('$'));
    if (target) {
        xml.fieldTarget(*target, bareTable);
    }
}

/// The target of a step that takes it either as "target" or as "field" (with "table" for a bare name).
std::optional<std::string_view> targetOrField(const StepContext& c)
{
    // "target" wins when both are given. The choice tests whether there is a value, not whether
    // its text is empty.
    std::optional<std::string_view> target = c.step.text("target");
    return target ? target : c.step.text("field");
}

/// `<FileReference id="0" name="…"/>`: the file a script lives in, by its data source name, with the data source's
/// path when one is given.
void fileReference(StepXml& xml, std::optional<std::string_view> file, std::optional<std::string_view> location)
{
    // Without a file the whole element is left out, and a `location` given alone is ignored.
    if (!file) {
        return;
    }
    if (!location) {
        xml.reference("FileReference", *file);
        return;
    }
    // The path is a child element, so the reference has to be opened and closed by hand here. The
    // attributes must come before endStart(), and the child between endStart() and end().
    xml.start("FileReference");
    xml.idAttribute("FileReference");
    xml.attribute("name", *file);
    xml.endStart();
    xml.textElement("UniversalPathList", *location);
    xml.end("FileReference");
}

/// A list of texts (numbers and booleans in their text form), or a single text as a list of one.
std::vector<std::string_view> textList(const StepContext& c, std::string_view key, std::vector<std::string>& owned)
{
    // The returned views point into `owned`, so the caller must keep that vector alive and
    // unchanged while it uses them. It should be empty on entry, because the list branch makes a
    // view of every string in it. A missing key and an empty list both give an empty result; a
    // caller that needs to tell them apart has to ask the step itself.
    std::vector<std::string_view> texts;
    const Json* value = c.step.find(key);
    if (value == nullptr) {
        return texts;
    }
    const JsonPath path = c.step.memberPath(key);
    if (!value->is_array()) {
        owned.push_back(textForm(*value, path));
        texts.emplace_back(owned.back());
        return texts;
    }
    owned.reserve(value->size());
    for (std::size_t i = 0; i < value->size(); ++i) {
        owned.push_back(textForm((*value)[i], path.element(i)));
    }
    // Views are taken only once all the texts are in place. If the vector grew after a view was
    // taken, its strings would move, and a short string keeps its characters inside the string
    // object, so the view would dangle.
    for (const std::string& text : owned) {
        texts.emplace_back(text);
    }
    return texts;
}

SaveOptions readSaveOptions(const StepContext& c, bool createFoldersDefault)
{
    // The values are matched to the fields of SaveOptions by position. All four are bool, so a
    // changed order in either place would still compile and silently swap options. Only the
    // default of "createFolders" varies by step; the others are off unless given.
    return SaveOptions{c.step.booleanOr("withDialog", false),
                       c.step.booleanOr("createFolders", createFoldersDefault),
                       c.step.booleanOr("autoOpen", false),
                       c.step.booleanOr("createEmail", false)};
}

/// "CurrentRecord" for the current record, FileMaker's name for the found set otherwise.
std::string_view recordsChoice(std::optional<std::string_view> records, std::string_view foundSet)
{
    // Any other value, a missing or unknown one included, means the found set. The result may be a
    // view of the caller's `foundSet`.
    if (records && (equalsAsciiLower(*records, "currentrecord") || equalsAsciiLower(*records, "current"))) {
        return "CurrentRecord";
    }
    return foundSet;
}

/// FileMaker's four-letter type of an export format, or empty for a format it does not know.
std::string_view exportDataType(std::string_view format)
{
    struct Format
    {
        std::string_view name;
        std::string_view type;
    };

    static constexpr Format formats[] = {
        {"csv", "COMS"},
        {"comma", "COMS"},
        {"tab", "TABS"},
        {"tsv", "TABS"},
        {"txt", "TABS"},
        {"merge", "MRGE"},
        {"mer", "MRGE"},
        {"xlsx", "XLXE"},
        {"excel", "XLXE"},
        {"dbf", "DBF "},
    };
    for (const Format& f : formats) {
        // Names match in any letter case, types only exactly: "CSV" gives "COMS" and "COMS" gives
        // itself, but "coms" gives an empty result. The type "DBF " is four characters with its
        // trailing space, whereas "DBF" without it is matched as a name.
        if (equalsAsciiLower(format, f.name) || format == f.type) {
            return f.type;
        }
    }
    return {};
}

void calculationIf(StepXml& xml, std::string_view element, std::optional<std::string_view> text)
{
    // Tests presence only, so a text that is given but empty still writes its element.
    if (text) {
        xml.calculationIn(element, *text);
    }
}

/// The model parameters of an AI step: "parameters" as given, or a JSON object built from "temperature".
std::optional<std::string> modelParameters(const StepContext& c)
{
    // When both keys are given, "parameters" wins and "temperature" is not read. The result is an
    // owned string because the text built below exists nowhere else.
    if (const auto parameters = c.step.text("parameters")) {
        return std::string(*parameters);
    }
    if (const auto temperature = c.step.text("temperature")) {
        // The temperature goes in without quotes, as an expression of the calculation: 0.7 gives
        // JSONSetElement ( "{}" ; "temperature" ; 0.7 ; JSONNumber ).
        return "JSONSetElement ( \"{}\" ; \"temperature\" ; " + std::string(*temperature) + " ; JSONNumber )";
    }
    return std::nullopt;
}

void javaScriptCall(StepXml& xml,
                    std::optional<std::string_view> objectName,
                    std::optional<std::string_view> functionName,
                    const std::vector<std::string_view>& parameters,
                    std::string_view parametersElement)
{
    calculationIf(xml, "ObjectName", objectName);
    calculationIf(xml, "FunctionName", functionName);
    xml.start(parametersElement);
    // The count is an attribute, so it is written before the parameters and must equal the number
    // of P elements that follow. With no parameters the element still appears, with a count of 0
    // and no children.
    xml.attribute("Count", std::to_string(parameters.size()));
    if (parameters.empty()) {
        xml.endEmpty();
        return;
    }
    xml.endStart();
    for (std::string_view parameter : parameters) {
        xml.calculationIn("P", parameter);
    }
    xml.end(parametersElement);
}

void webScript(const StepContext& c)
{
    const auto objectName = c.step.text("webViewer");
    const auto functionName = c.step.text("javaScriptFunction");
    // Holds the characters the parameter views point to, so it has to live until javaScriptCall
    // has written them.
    std::vector<std::string> owned;
    const std::vector<std::string_view> parameters = textList(c, "javaScriptParameters", owned);
    // Asks for the key rather than testing `parameters.empty()`: a list that is given but empty
    // still produces the WebScript element, with a parameter count of 0.
    if (!objectName && !functionName && !c.step.has("javaScriptParameters")) {
        return;
    }
    c.xml.raw("<WebScript>");
    javaScriptCall(c.xml, objectName, functionName, parameters, "WebScriptParameters");
    c.xml.raw("</WebScript>");
}

/// FileMaker's sort type for an order as people write it ("asc", "descending", "custom", …).
std::string_view sortType(std::string_view order)
{
    // equalsAsciiLower expects its second argument in lower case, so any spelling added here must
    // be too. Ascending is the fallback for every order not recognised, which is why "asc" is not
    // compared anywhere.
    if (equalsAsciiLower(order, "descending") || equalsAsciiLower(order, "desc")
        || equalsAsciiLower(order, "sortdescending")) {
        return "Descending";
    }
    if (equalsAsciiLower(order, "custom") || equalsAsciiLower(order, "valuelist")
        || equalsAsciiLower(order, "sortvaluelist")) {
        return "Custom";
    }
    return "Ascending";
}

bool isPlainName(std::string_view name, char extra)
{
    // The empty name needs its own test because all_of is true for an empty range. The ranges are
    // spelled out so that the result does not depend on the locale and bytes outside ASCII fail.
    // An `extra` of 0 adds no character, so a null byte in the name fails as well.
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [extra](char ch) {
        return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')
               || (extra != 0 && ch == extra);
    });
}

// Call this between start() and endStart() or endEmpty(), while attributes can still be added.
// Each entry is checked just before it is written, so an error thrown midway leaves the earlier
// attributes in `xml`. The returned pointer refers into `settings` and is valid only as long as
// that object.
const Json* recordedAttributes(StepXml& xml, const Json& settings, const JsonPath& path)
{
    if (!settings.is_object()) {
        throwTypeError(path, "object", settings);
    }
    const Json* platformData = nullptr;
    for (const auto& [name, value] : settings.items()) {
        const JsonPath at = path.member(name);
        // The platform data is no attribute, so it is set aside for the caller wherever it stands
        // among the members. Its items are not examined here, only that it is a list.
        if (name == "platformData") {
            if (!value.is_array()) {
                throwTypeError(at, "list", value);
            }
            platformData = &value;
            continue;
        }
        // The name comes from the input and becomes an attribute name in the output. The default
        // `extra` applies, so an underscore is refused.
        if (!isPlainName(name)) {
            throwConversionError(at, "not an attribute name");
        }
        if (!value.is_string()) {
            throwTypeError(at, "text", value);
        }
        checkWritableText(value.get_ref<const std::string&>(), at);
        xml.attribute(name, value.get_ref<const std::string&>());
    }
    return platformData;
}

void attributesOnly(StepXml& xml, const Json& settings, const JsonPath& path, std::string_view what)
{
    // Even an empty "platformData" list is refused, since only a null pointer means the key was
    // absent. recordedSettings, by contrast, accepts an empty list as no data.
    if (recordedAttributes(xml, settings, path) != nullptr) {
        throwConversionError(path.member("platformData"), std::string(what) + " have no platform data");
    }
}

bool importOptions(const StepContext& c)
{
    const Json* options = c.step.find("importOptions");
    if (options == nullptr) {
        return false;
    }
    // An empty object still writes the element, without attributes, and returns true.
    c.xml.start("ImportOptions");
    attributesOnly(c.xml, *options, c.step.memberPath("importOptions"), "an import's settings");
    c.xml.endEmpty();
    return true;
}

void importProfile(const StepContext& c)
{
    // The source file's fields an import from a FileMaker file lists, by id: "sourceList" holds the list's
    // attributes by FileMaker's names, "sourceFields" the ids. Both are checked even where there is no profile.
    const Json* sourceList = c.step.find("sourceList");
    if (sourceList != nullptr && !sourceList->is_object()) {
        throwTypeError(c.step.memberPath("sourceList"), "object", *sourceList);
    }
    const Json* ids = c.step.list("sourceFields");
    const Json* profile = c.step.find("profile");
    if (profile == nullptr) {
        return;
    }
    const JsonPath path = c.step.memberPath("profile");
    const auto folder = c.step.text("folderName");
    const auto xmlSource = c.step.text("xmlSource");
    const auto xslSource = c.step.text("xslSource");
    StepXml& xml = c.xml;
    xml.start("Profile");
    // Besides writing the attributes, this proves that the profile is an object whose members are
    // all texts. The lookups of "XMLType", "XSLType" and "DataType" below rely on that, so they
    // must stay after it. The start tag remains open until it is known whether there are children.
    attributesOnly(xml, *profile, path, "an import's settings");
    // The element of a source is the one its type names: "XMLHttp", "XSLFile", "XMLCalc" for "XMLCalculation", …;
    // a folder import has the folder's name.
    const auto elementOf = [&](const char* attribute) -> std::string {
        const auto type = profile->find(attribute);
        if (type == profile->end()) {
            return {};
        }
        std::string name = type->get<std::string>(); // a text: checked above
        if (name.ends_with("Calculation")) {
            // Cuts "ulation" and keeps "Calc": "XMLCalculation" has 14 characters, 7 are dropped
            // and "XMLCalc" is left.
            name.resize(name.size() - std::string_view("ulation").size());
        }
        return name;
    };
    const auto dataType = profile->find("DataType");
    const bool batch = dataType != profile->end() && dataType->get_ref<const std::string&>() == "BTCH";
    // The name is empty when the source is not given and also when the profile has no such type;
    // the loop below skips an empty name. A name that is not empty therefore implies that the
    // source has a value, which is what allows `*source` there.
    const std::string xmlElement = xmlSource ? elementOf("XMLType") : std::string();
    const std::string xslElement = xslSource ? elementOf("XSLType") : std::string();
    // Lists everything that can become a child of the profile. A new kind of child has to be added
    // to this test, or the profile is closed before it can be written.
    if (!batch && xmlElement.empty() && xslElement.empty() && sourceList == nullptr) {
        xml.endEmpty();
        return;
    }
    xml.endStart();
    if (batch) {
        // A batch import has this element even when no folder name is given; it is then empty. For
        // other data types "folderName" is not written.
        xml.textElement("FolderName", folder.value_or(""));
    }
    for (const auto& [element, source, key] :
         {std::tuple{xmlElement, xmlSource, "xmlSource"}, std::tuple{xslElement, xslSource, "xslSource"}}) {
        if (element.empty()) {
            continue;
        }
        // The element name is taken from an attribute's value, which so far was only checked to be
        // writable text, so it must pass as a name before it becomes a tag.
        if (!isPlainName(element)) {
            throwConversionError(c.step.memberPath(key), "the profile does not name a source type");
        }
        if (element.ends_with("Calc")) {
            xml.calculationIn(element, *source);
        } else {
            xml.textElement(element, *source);
        }
    }
    if (sourceList != nullptr) {
        xml.start("List");
        attributesOnly(xml, *sourceList, c.step.memberPath("sourceList"), "an import's settings");
        // The list keeps its attributes when there are no ids. Ids given without "sourceList"
        // never get here and are not written.
        if (ids == nullptr || ids->empty()) {
            xml.endEmpty();
        } else {
            xml.endStart();
            const JsonPath idsPath = c.step.memberPath("sourceFields");
            for (std::size_t i = 0; i < ids->size(); ++i) {
                xml.start("InputField");
                xml.attribute("id", wholeNumber((*ids)[i], idsPath.element(i)));
                xml.endEmpty();
            }
            xml.end("List");
        }
    }
    xml.end("Profile");
    // FileMaker repeats the calculation of an XML source after the profile.
    if (xmlElement == "XMLCalc") {
        xml.calculation(*xmlSource);
    }
}

void recordedSettings(StepContext& c,
                      std::string_view key,
                      std::string_view element,
                      std::initializer_list<std::pair<std::string_view, std::string_view>> defaults)
{
    StepXml& xml = c.xml;
    const Json* settings = c.step.find(key);
    // Defaults replace a missing object as a whole. An object that is given, even an empty one, is
    // written as it stands, and attributes it lacks are not filled in from `defaults`.
    if (settings == nullptr) {
        if (defaults.size() == 0) {
            return;
        }
        xml.start(element);
        for (const auto& [name, value] : defaults) {
            xml.attribute(name, value);
        }
        xml.endEmpty();
        return;
    }
    const JsonPath path = c.step.memberPath(key);
    xml.start(element);
    const Json* platformData = recordedAttributes(xml, *settings, path);
    if (platformData == nullptr || platformData->empty()) {
        xml.endEmpty();
        return;
    }
    xml.endStart();
    const JsonPath listPath = path.member("platformData");
    for (std::size_t i = 0; i < platformData->size(); ++i) {
        const JsonPath at = listPath.element(i);
        const JsonObjectView item((*platformData)[i], at, false);
        const std::string_view type = item.requiredText("type");
        const std::string_view data = item.textOr("data", "");
        // The printer's own record, as FileMaker writes it: hexadecimal digits.
        if (!isPlainName(type, '_')) {
            throwConversionError(at.member("type"), "not a platform data type");
        }
        // The digits are written raw below, inside a CDATA section; admitting nothing but
        // hexadecimal digits means the data cannot contain the "]]>" that would end it. Empty data
        // passes and gives an empty section. The cast is needed because isxdigit is undefined for
        // negative char values.
        if (!std::all_of(
                data.begin(), data.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); })) {
            throwConversionError(at.member("data"), "not hexadecimal digits");
        }
        xml.start("PlatformData");
        xml.attribute("PlatformType", type);
        xml.endStart();
        xml.raw("<![CDATA[");
        xml.raw(data);
        xml.raw("]]>");
        xml.end("PlatformData");
    }
    xml.end(element);
}

} // namespace sw::detail
