// Writers of the script steps with options of their own.

#include "core/steps/step_context.h"
#include "core/steps/writers/writer_parts.h"
#include "core/text/ascii.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace sw {

using namespace detail;

// A missing text and an empty one are treated alike: the step is opened and closed with nothing
// inside.
void writers::comment(StepContext& c)
{
    const std::string_view comment = c.step.textOr("text", "");
    c.xml.open(c.def);
    if (!comment.empty()) {
        c.xml.textElement("Text", comment); // FileMaker writes an empty comment (a blank line) without a text
    }
    c.xml.close();
}

// The result is read before the step is opened, an order most writers here follow so that a
// parameter that fails its check does so before any output.
void writers::exitScript(StepContext& c)
{
    const auto result = c.step.text("result");
    c.xml.open(c.def);
    if (result) {
        c.xml.calculation(*result);
    }
    c.xml.close();
}

// A calculation takes precedence over a name. With script "Main" and scriptCalc "$next" the
// Calculated element is written and "Main" is dropped, because the Script reference further down
// is skipped whenever a calculation is present.
void writers::performScript(StepContext& c)
{
    // The script by its name, or by a calculation giving its name ("scriptCalc"); FileMaker's new step has neither.
    const auto name = c.step.textEvenEmpty("script");
    const auto byCalculation = c.step.text("scriptCalc");
    const auto parameter = c.step.text("parameter");
    const auto file = c.step.text("file");
    c.xml.open(c.def);
    if (byCalculation) {
        c.xml.calculationIn("Calculated", *byCalculation);
    }
    // The fileLocation is looked at only together with a file; without a file it is ignored and
    // the reference is reported as missing instead.
    if (file) {
        fileReference(c.xml, file, c.step.text("fileLocation"));
    } else {
        c.xml.missingReference("FileReference");
    }
    if (parameter) {
        c.xml.calculation(*parameter);
    }
    if (name && !byCalculation) {
        c.xml.reference("Script", *name);
    } else if (const std::string_view id = c.xml.markedId("Script"); !byCalculation && !id.empty()) {
        // A script FileMaker names by its id alone.
        c.xml.start("Script");
        // Reached only when the step gives neither name nor calculation and markedId returned
        // something. The element then carries an id and no name.
        c.xml.attribute("id", id);
        c.xml.endEmpty();
    }
    c.xml.close();
}

// Differs from performScript in three ways: it has no script by calculation, it calls
// fileReference even when there is no file, and it writes no Script element at all when the name
// is absent.
void writers::performScriptOnServer(StepContext& c)
{
    // FileMaker's new step names no script yet; it is written without one.
    const auto name = c.step.text("script");
    const auto parameter = c.step.text("parameter");
    // Leaving the key out means waiting; only an explicit false writes the flag as off.
    const bool wait = c.step.booleanOr("waitForCompletion", true);
    const auto file = c.step.text("file");
    c.xml.open(c.def);
    c.xml.flag("WaitForCompletion", wait);
    fileReference(c.xml, file, c.step.text("fileLocation"));
    if (parameter) {
        c.xml.calculation(*parameter);
    }
    if (name) {
        c.xml.reference("Script", *name);
    }
    c.xml.close();
}

// Builds two script calls in one step: the main one directly in the step, and the callback with
// its own file and parameter nested in CallbackScript.
void writers::performScriptOnServerWithCallback(StepContext& c)
{
    // A missing script becomes an empty name, and the Script reference is written regardless,
    // unlike in performScriptOnServer.
    const std::string_view name = c.step.textOr("script", "");
    const auto parameter = c.step.text("parameter");
    const auto file = c.step.text("file");
    const auto callback = c.step.text("callbackScript");
    const auto callbackParameter = c.step.text("callbackParameter");
    const auto callbackFile = c.step.text("callbackFile");
    const std::string_view state = c.textOr("callbackState");
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.choice("CallbackScriptState", state);
    fileReference(xml, file, c.step.text("fileLocation"));
    if (parameter) {
        xml.calculation(*parameter);
    }
    xml.reference("Script", name);
    // The callback's file and parameter count only if callbackScript is given; without it they are
    // read and then left out, and an empty element takes the place of the nested one.
    if (callback) {
        // Tags written raw come in pairs kept by hand, so each early exit or new branch added in
        // between must still reach the closing one.
        xml.raw("<CallbackScript>");
        fileReference(xml, callbackFile, c.step.text("callbackFileLocation"));
        xml.reference("ScriptName", *callback);
        if (callbackParameter) {
            xml.calculationIn("ScriptParameter", *callbackParameter);
        }
        xml.raw("</CallbackScript>");
    } else {
        xml.raw("<CallbackScript/>");
    }
    xml.close();
}

// Region settings are handled from the kRegionSettings table, which pairs each step key with its
// element; its order is the order of the elements inside MonitorType.
void writers::configureRegionMonitorScript(StepContext& c)
{
    const auto name = c.step.text("name");
    const auto script = c.step.text("script");
    const auto parameter = c.step.text("parameter");
    // "iBeacon" or "GeoLocation"; the short names people write are FileMaker's own too.
    const auto monitor = c.step.text("monitor");
    for (const auto& [key, element] : kRegionSettings) {
        // The result is discarded on purpose: this pass is for the check alone, and the same keys
        // are read again when they are written.
        c.step.text(key); // checked before anything is written
    }
    StepXml& xml = c.xml;
    xml.open(c.def);
    fileReference(xml, c.step.text("file"), c.step.text("fileLocation"));
    if (parameter) {
        xml.calculation(*parameter);
    }
    if (name) {
        xml.raw("<Text/>"); // FileMaker marks a region that has a name
    }
    if (script) {
        xml.reference("Script", *script);
    }
    const bool anySetting = std::any_of(
        std::begin(kRegionSettings), std::end(kRegionSettings), [&](const auto& s) { return c.step.has(s.first); });
    // The name counts here because RangeName lives inside MonitorType. A step with nothing but the
    // name "Lobby" gets the empty Text mark and a MonitorType without a value attribute, holding
    // only RangeName.
    if (monitor || name || anySetting) {
        xml.start("MonitorType");
        // The attribute has to be added between start and endStart, while the tag is still open.
        if (monitor) {
            xml.attribute("value", *monitor);
        }
        xml.endStart();
        calculationIf(xml, "RangeName", name);
        for (const auto& [key, element] : kRegionSettings) {
            calculationIf(xml, element, c.step.text(key));
        }
        xml.end("MonitorType");
    }
    xml.close();
}

// The presence of duration alone selects the mode: a duration of "5" gives ForDuration followed by
// the calculation 5, and no duration gives Indefinitely with no calculation.
void writers::pauseResumeScript(StepContext& c)
{
    const auto duration = c.step.text("duration");
    c.xml.open(c.def);
    if (duration) {
        c.xml.choice("PauseTime", "ForDuration");
        c.xml.calculation(*duration);
    } else {
        c.xml.choice("PauseTime", "Indefinitely");
    }
    c.xml.close();
}

void writers::installOnTimerScript(StepContext& c)
{
    const auto name = c.step.textEvenEmpty("script");
    const auto interval = c.step.text("interval");
    const auto parameter = c.step.text("parameter");
    c.xml.open(c.def);
    if (interval) {
        c.xml.calculationIn("Interval", *interval);
    }
    if (parameter) {
        c.xml.calculation(*parameter);
    }
    // Once anything is set the Script reference is written, if need be with an empty name: an
    // interval of "0" without a script still yields one. With all three absent the step stays
    // empty.
    if (name || interval || parameter) { // FileMaker's new step names no script
        c.xml.reference("Script", name.value_or(""));
    }
    c.xml.close();
}

// Writes a fixed layout: three button slots always, and three input field slots as soon as there
// is at least one field. Slots the step does not fill get placeholders.
void writers::showCustomDialog(StepContext& c)
{
    const auto title = c.step.text("title"); // FileMaker's new step has none
    const auto message = c.step.text("message");
    const std::string_view button1 = c.textOr("button1");
    const auto button2 = c.step.text("button2");
    const auto button3 = c.step.text("button3");
    const Json* fields = c.step.list("fields");

    // Read and check the input fields before anything is written.
    struct InputField
    {
        // The views in this struct outlive the JsonObjectView they are read through, so they rely
        // on the step's JSON holding the text unchanged until the step is written.
        std::string_view field;
        std::optional<std::string_view> label;
        bool password = false;
    };

    std::vector<InputField> inputs;
    if (fields != nullptr) {
        const JsonPath fieldsPath = c.step.memberPath("fields");
        // At most three entries are taken; a fourth is neither checked nor written.
        for (std::size_t i = 0; i < fields->size() && i < 3; ++i) {
            const JsonObjectView input((*fields)[i], fieldsPath.element(i), false);
            inputs.push_back({input.requiredText("field"), input.text("label"), input.isTrue("password")});
        }
    }

    StepXml& xml = c.xml;
    xml.open(c.def);
    calculationIf(xml, "Title", title);
    if (message) {
        xml.calculationIn("Message", *message);
    }
    // The first button commits and the other two do not; no parameter changes this.
    xml.raw("<Buttons><Button CommitState=\"True\">");
    xml.calculation(button1);
    xml.raw("</Button>");
    // An absent button still gets its element, so giving only button3 leaves an empty second slot
    // and keeps the third in its place.
    for (const auto& button : {button2, button3}) {
        if (button) {
            xml.raw("<Button CommitState=\"False\">");
            xml.calculation(*button);
            xml.raw("</Button>");
        } else {
            xml.raw("<Button CommitState=\"False\"/>");
        }
    }
    xml.raw("</Buttons>");
    // An empty list counts as no list, and InputFields is then left out entirely.
    if (fields != nullptr && !fields->empty()) {
        xml.raw("<InputFields>");
        for (std::size_t i = 0; i < 3; ++i) {
            // With one field given, turns 1 and 2 land here and write placeholders that name no
            // field.
            if (i >= inputs.size()) {
                xml.raw(
                    "<InputField UsePasswordCharacter=\"False\"><Field table=\"\" id=\"0\" name=\"\"/></InputField>");
                continue;
            }
            const InputField& input = inputs[i];
            xml.start("InputField");
            xml.attribute("UsePasswordCharacter", input.password ? "True" : "False");
            xml.endStart();
            // A variable or a field qualified by its table can be written as a target. A bare name
            // has no table to go with it here, so the slot gets an empty field while its label and
            // password flag are kept.
            if (input.field.starts_with('$') || splitFieldRef(input.field).qualified) {
                xml.fieldTarget(input.field);
            } else {
                xml.field("", "");
            }
            if (input.label) {
                xml.calculationIn("Label", *input.label);
            }
            xml.end("InputField");
        }
        xml.raw("</InputFields>");
    }
    xml.close();
}

void writers::openUrl(StepContext& c)
{
    const auto url = c.step.text("url"); // FileMaker's new step has none
    const bool withDialog = c.step.booleanOr("withDialog", false);
    c.xml.open(c.def);
    // The element states the opposite of the parameter: with withDialog absent it defaults to
    // false, and NoInteract is written as True.
    c.xml.flag("NoInteract", !withDialog);
    c.xml.flag("Option", true);
    if (url) {
        c.xml.calculation(*url);
    }
    c.xml.close();
}

// Most options are constants; the step decides on the certificate check, the cURL options, the
// text mark and the target.
void writers::insertFromUrl(StepContext& c)
{
    const auto url = c.step.text("url");
    const auto target = targetOrField(c);
    const std::string_view table = c.step.textOr("table", "");
    const auto curlOptions = c.step.text("curlOptions");
    const bool verify = c.step.booleanOr("verifySSL", true);
    // The answer is inserted as text (FileMaker's option for a field; a variable always takes text).
    const bool asText = c.step.booleanOr("asText", target && target->starts_with('$'));
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.raw("<NoInteract state=\"True\"/><DontEncodeURL state=\"False\"/><SelectAll state=\"True\"/>");
    xml.flag("VerifySSLCertificates", verify);
    if (curlOptions) {
        xml.calculationIn("CURLOptions", *curlOptions);
    }
    if (url) {
        xml.calculation(*url); // FileMaker's new step has none
    }
    // The default depends on the target: "$json" gives true, while "Contacts::Notes" or no target
    // gives false unless the step sets asText itself.
    if (asText) {
        xml.raw("<Text/>");
    }
    if (target) {
        // The step's table goes along with the target, as an empty string if the step has none.
        xml.fieldTarget(*target, table);
    }
    xml.close();
}

void writers::sendMail(StepContext& c)
{
    // A first pass over the account settings purely for the check; the second pass further down
    // writes them.
    for (const auto& [key, element] : kMailAccountSettings) {
        c.step.text(key); // checked before anything is written
    }
    // Pairs each step key with its element, and its order is the order of output. The addresses
    // array is matched to it by index, so a recipient added here needs the array's size and both
    // loop limits raised too.
    static constexpr std::pair<std::string_view, std::string_view> recipients[] = {
        {"to", "To"}, {"cc", "Cc"}, {"bcc", "Bcc"}};
    std::optional<std::string_view> addresses[3];
    for (int i = 0; i < 3; ++i) {
        addresses[i] = c.step.text(recipients[i].first);
    }
    const auto subject = c.step.text("subject");
    const auto body = c.step.text("body");
    const auto attachments = c.step.text("attachments");
    // A dialog is the default here, so a step without the key writes NoInteract as False, the
    // reverse of openUrl.
    const bool withDialog = c.step.booleanOr("withDialog", true);
    const bool viaSmtp = c.step.booleanOr("viaSmtp", false);
    const bool oneEmailPerRecord = c.step.booleanOr("oneEmailPerRecord", false);
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("NoInteract", !withDialog);
    if (attachments) {
        xml.raw("<Attachment>");
        xml.textElement("UniversalPathList", *attachments);
        xml.raw("</Attachment>");
    }
    for (int i = 0; i < 3; ++i) {
        if (addresses[i]) {
            xml.start(recipients[i].second);
            xml.attribute("UseFoundSet", "False");
            xml.endStart();
            xml.calculation(*addresses[i]);
            xml.end(recipients[i].second);
        }
    }
    if (subject) {
        xml.calculationIn("Subject", *subject);
    }
    if (body) {
        xml.calculationIn("Message", *body);
    }
    // The account mail goes out through: an SMTP server's settings, or an OAuth service's.
    for (const auto& [key, element] : kMailAccountSettings) {
        calculationIf(xml, element, c.step.text(key));
    }
    xml.flag("MultipleEmails", oneEmailPerRecord);
    xml.flag("SendViaSMTP", viaSmtp);
    // These four elements are constants that no parameter reaches, not even viaSmtp.
    xml.raw("<SendViaOAuthAuthentication state=\"False\"/><SMTPEncryptionType type=\"SMTPEncryptionNone\"/>"
            "<SMTPAuthenticationType type=\"SMTPAuthenticationNone\"/><OAuthProvider type=\"OAuthProviderGoogle\"/>");
    xml.close();
}

void writers::triggerClarisConnectFlow(StepContext& c)
{
    const std::string_view flow = c.step.textOr("flow", "");
    const auto json = c.step.text("jsonData");
    const auto url = c.step.text("url");
    const auto apiKey = c.step.text("apiKey");
    const auto target = c.step.text("target");
    const bool withDialog = c.step.booleanOr("withDialog", false);
    const bool verify = c.step.booleanOr("verifySSL", false);
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("NoInteract", !withDialog);
    xml.flag("DontEncodeURL", false);
    xml.flag("SelectAll", false);
    xml.flag("VerifySSLCertificates", verify);
    // The flow's name is written twice, here and again as Text after the calculations; both come
    // from the same value and must stay equal.
    xml.textElement("Flow", flow);
    if (apiKey) {
        xml.calculationIn("Auth", *apiKey);
    }
    // JSONData is written even without data, as an empty calculation, while Auth and the URL are
    // left out when absent.
    xml.calculationIn("JSONData", json.value_or(""));
    if (url) {
        xml.calculation(*url);
    }
    xml.textElement("Text", flow);
    if (target) {
        xml.fieldTarget(*target);
    }
    xml.close();
}

void writers::saveRecordsAsJsonl(StepContext& c)
{
    const auto filePath = c.step.text("filePath");
    const auto table = c.step.text("table");
    const bool fineTune = c.step.booleanOr("fineTuneFormat", false);
    const auto system = c.step.text("systemPrompt");
    const auto user = c.step.text("userPrompt");
    const auto assistant = c.step.text("assistantPrompt");
    // The options shared with other saving steps are read ahead of open, along with the rest of
    // the parameters.
    const SaveOptions options = readSaveOptions(c, false);
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("Option", false);
    xml.flag("CreateDirectories", options.createFolders);
    xml.flag("FineTuneFormat", fineTune);
    xml.flag("AutoOpen", options.autoOpen);
    xml.flag("CreateEmail", options.createEmail);
    pathList(xml, filePath);
    if (table) {
        xml.reference("Table", *table);
    }
    // A single prompt is enough for the long form: with only userPrompt set, SaveAsJSONL holds
    // just UserPrompt. The choice does not depend on fineTuneFormat, so prompts are written even
    // when that is off.
    if (!system && !user && !assistant) {
        xml.raw("<SaveAsJSONL/>");
    } else {
        xml.raw("<SaveAsJSONL>");
        calculationIf(xml, "SystemPrompt", system);
        calculationIf(xml, "UserPrompt", user);
        calculationIf(xml, "AssistantPrompt", assistant);
        xml.raw("</SaveAsJSONL>");
    }
    xml.close();
}

// The value comes before the target in the output. A missing fieldNameCalc still yields a
// TargetName with an empty calculation, whereas a missing value goes through calculationIf as an
// empty optional.
void writers::setFieldByName(StepContext& c)
{
    const std::string_view target = c.step.textOr("fieldNameCalc", "");
    const auto value = c.step.text("value"); // FileMaker's new step has none
    c.xml.open(c.def);
    calculationIf(c.xml, "Result", value);
    c.xml.calculationIn("TargetName", target);
    c.xml.close();
}

void writers::performJavaScriptInWebViewer(StepContext& c)
{
    const auto objectName = c.step.text("objectName");
    const auto functionName = c.step.text("functionName");
    // Storage for texts that the views in parameters may point to, so it has to be declared before
    // them and stay untouched until javaScriptCall has written them.
    std::vector<std::string> owned;
    const std::vector<std::string_view> parameters = textList(c, "parameters", owned);
    c.xml.open(c.def);
    javaScriptCall(c.xml, objectName, functionName, parameters, "Parameters");
    c.xml.close();
}

} // namespace sw
