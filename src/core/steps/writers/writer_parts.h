#pragma once

// What the writers of the steps with options of their own share. Internal to the converter.

#include "core/steps/step_context.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sw::detail {

/// The orientations of Set Allowed Orientations: the parameter, and FileMaker's name in the step's value.
inline constexpr std::pair<std::string_view, std::string_view> kOrientations[] = {
    {"portrait", "Portrait"},
    {"portraitUpsideDown", "Portrait Upside Down"},
    {"landscapeLeft", "Landscape Left"},
    {"landscapeRight", "Landscape Right"},
};

std::string_view translateEnum(std::string_view element, std::string_view value);

bool isOn(const Json& value, const JsonPath& path);

void pathList(StepXml& xml, std::optional<std::string_view> filePath);

/// The target of a step that writes a result: FileMaker writes `<Text/>` before a variable and a field
/// reference on its own.
void resultTarget(StepXml& xml, std::optional<std::string_view> target, std::string_view bareTable = {});

/// The target of a step that takes it either as "target" or as "field" (with "table" for a bare name).
std::optional<std::string_view> targetOrField(const StepContext& c);

/// `<FileReference id="0" name="…"/>`: the file a script lives in, by its data source name.
void fileReference(StepXml& xml,
                   std::optional<std::string_view> file,
                   std::optional<std::string_view> location = std::nullopt);

/// A list of texts (numbers and booleans in their text form), or a single text as a list of one.
std::vector<std::string_view> textList(const StepContext& c, std::string_view key, std::vector<std::string>& owned);

/// The options every saving step starts with, as FileMaker orders them.
struct SaveOptions
{
    bool withDialog;
    bool createFolders;
    bool autoOpen;
    bool createEmail;
};

SaveOptions readSaveOptions(const StepContext& c, bool createFoldersDefault);

/// "CurrentRecord" for the current record, FileMaker's name for the found set otherwise.
std::string_view recordsChoice(std::optional<std::string_view> records, std::string_view foundSet);

/// FileMaker's four-letter type of an export format ("csv", "tab", … or the type itself), or empty for a format it
/// does not know.
std::string_view exportDataType(std::string_view format);

void calculationIf(StepXml& xml, std::string_view element, std::optional<std::string_view> text);

/// The model parameters of an AI step: "parameters" as given, or a JSON object built from "temperature".
std::optional<std::string> modelParameters(const StepContext& c);

/// Send Mail's account settings, keys and elements in FileMaker's order: an SMTP server's, then an OAuth service's.
inline constexpr std::pair<std::string_view, std::string_view> kMailAccountSettings[] = {
    {"smtpName", "SMTPNameDescription"},
    {"smtpEmail", "SMTPEmailAddress"},
    {"smtpReplyTo", "SMTPReplyAddress"},
    {"smtpServer", "SMTPServer"},
    {"smtpPort", "SMTPPort"},
    {"smtpUser", "SMTPUserName"},
    {"smtpPassword", "SMTPPassword"},
    {"oauthName", "OAuthNameDescription"},
    {"oauthEmail", "OAuthEmailAddress"},
    {"oauthReplyTo", "OAuthReplyAddress"},
    {"oauthUserId", "OAuthUserID"},
    {"oauthAccountEmail", "OAuthAccountEmail"},
    {"oauthPrivateKey", "OAuthPrivateKey"},
};

/// A workbook's worksheet name and document properties, keys and elements in FileMaker's order.
inline constexpr std::pair<std::string_view, std::string_view> kWorkbookSettings[] = {
    {"worksheet", "WorkSheet"},
    {"title", "Title"},
    {"subject", "Subject"},
    {"author", "Author"},
};

/// A PDF's document properties, keys and elements in FileMaker's order.
inline constexpr std::pair<std::string_view, std::string_view> kPdfDocumentSettings[] = {
    {"title", "Title"},
    {"subject", "Subject"},
    {"author", "Author"},
    {"keywords", "Keywords"},
};

/// A PDF's security and view as FileMaker's new step has them: its attributes in FileMaker's order.
inline constexpr std::pair<std::string_view, std::string_view> kPdfSecurityDefaults[] = {
    {"allowScreenReader", "True"},
    {"enableCopying", "True"},
    {"controlEditing", "AnyExceptExtractingPages"},
    {"controlPrinting", "HighResolution"},
    {"requireControlEditPassword", "False"},
    {"requireOpenPassword", "False"},
};
inline constexpr std::pair<std::string_view, std::string_view> kPdfViewDefaults[] = {
    {"magnification", "100"},
    {"pageLayout", "SinglePage"},
    {"show", "PagesPanelAndPage"},
};

/// The region a monitor watches, keys and elements in FileMaker's order: a beacon's UUID and numbers, or a
/// place's latitude, longitude and radius.
inline constexpr std::pair<std::string_view, std::string_view> kRegionSettings[] = {
    {"uuid", "ProximityUUID"},
    {"major", "MajorID"},
    {"minor", "MinorID"},
    {"latitude", "Latitude"},
    {"longitude", "Longitude"},
    {"radius", "Radius"},
};

/// A call of a JavaScript function in a web viewer: the object's name, the function's name and its parameters,
/// written in `parametersElement` with their count.
void javaScriptCall(StepXml& xml,
                    std::optional<std::string_view> objectName,
                    std::optional<std::string_view> functionName,
                    const std::vector<std::string_view>& parameters,
                    std::string_view parametersElement);

/// The web viewer function an AI step passes its results to ("webViewer", "javaScriptFunction" and the list
/// "javaScriptParameters"), as a WebScript element when any of them is given.
void webScript(const StepContext& c);

/// FileMaker's sort type for an order as people write it ("asc", "descending", "custom", …).
std::string_view sortType(std::string_view order);

/// A name FileMaker gives an element or attribute of its own: ASCII letters and digits, at most 64 (`extra` may add a
/// character such as '_'). Only such names are taken from input, so nothing but a name can be made of them.
bool isPlainName(std::string_view name, char extra = 0);

/// Writes the attributes of a recorded element (`settings`, an object of texts by FileMaker's attribute names) and
/// returns its "platformData" list, or null.
const Json* recordedAttributes(StepXml& xml, const Json& settings, const JsonPath& path);

/// Writes the attributes of a recorded element that has no platform data (`what` names it in the error).
void attributesOnly(StepXml& xml, const Json& settings, const JsonPath& path, std::string_view what);

/// An import's ImportOptions: FileMaker's attributes from "importOptions" when given (true), else nothing written.
bool importOptions(const StepContext& c);

/// The Profile of an import as FileMaker records it: "profile" holds its attributes by FileMaker's names; inside it
/// go a folder import's folder name ("folderName"), and an XML source and its style sheet ("xmlSource",
/// "xslSource"), each in the element the profile's XMLType and XSLType name. Nothing without "profile".
void importProfile(const StepContext& c);

/// An element FileMaker records whole for a step, such as the printer's settings: its attributes by FileMaker's
/// names and its platform data, `{"NumCopies": "1", …, "platformData": [{"type": "M_PM", "data": "3C3F…"}]}`.
/// Writes `element` from the object `key` of the step, or with `defaults` (attribute, value pairs) when the step has
/// none; nothing when there are no defaults either.
void recordedSettings(StepContext& c,
                      std::string_view key,
                      std::string_view element,
                      std::initializer_list<std::pair<std::string_view, std::string_view>> defaults = {});

} // namespace sw::detail
