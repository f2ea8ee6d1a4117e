/*
 * Reads and writes stored generations as JSON rows, and works out from one what can be copied,
 * shown as an explanation or listed in the history. The name tables serve both directions, so
 * fromJson and toJson share one set of words. Reading is strict about the creation time and the
 * shape of the output JSON, but lenient about the enum columns, where an odd value never rejects
 * the row. The functions after toJson leave the generation unchanged and answer with nullopt or
 * the plain prompt when nothing better can be had.
 */
#include "app/models/generation.h"

#include "core/schema/json_reading.h"
#include "core/steps/fm_xml_converter.h"
#include "core/text/fix_request.h"
#include "core/text/name_table.h"

#include <array>
#include <utility>

namespace sw {

namespace jr = json_reading;

namespace {

// These words are stored in rows, so renaming one would leave older rows with a category that is
// no longer recognised. The size in the type has to grow with the list.
constexpr NameTable<FeedbackCategory, 5> kCategories = {{
    {FeedbackCategory::emptySteps, "empty_steps"},
    {FeedbackCategory::invalidXml, "invalid_xml"},
    {FeedbackCategory::wrongLogic, "wrong_logic"},
    {FeedbackCategory::incomplete, "incomplete"},
    {FeedbackCategory::other, "other"},
}};

constexpr NameTable<Feedback, 2> kFeedback = {{{Feedback::good, "good"}, {Feedback::bad, "bad"}}};

constexpr NameTable<GenerationType, 10> kTypes = {{
    {GenerationType::script, "script"},
    {GenerationType::function, "function"},
    {GenerationType::table, "table"},
    {GenerationType::field, "field"},
    {GenerationType::autoType, "auto"},
    {GenerationType::steps, "steps"},
    {GenerationType::scripts, "scripts"},
    {GenerationType::customFunction, "customFunction"},
    {GenerationType::improve, "improve"},
    {GenerationType::explain, "explain"},
}};

/// Whether a stored JSON holds something to convert (a step list, scripts or custom functions).
bool holdsSnippet(const SchemaJson& json)
{
    // Looks just for the keys, not at what they hold; a list that is malformed inside comes to
    // light in the conversion, where storedSnippetOf catches the exception.
    return json.is_object()
           && (json.contains("steps") || json.contains("scripts") || json.contains("customFunctions")
               || json.contains("customFunction"));
}

/// A text column that may be absent or null; a value of another type is a read error.
std::optional<std::string> text(const SchemaJson& row, std::string_view key)
{
    return jr::optionalString(row, key);
}

} // namespace

std::string_view toString(Feedback feedback)
{
    return nameIn(kFeedback, feedback, "bad");
}

std::optional<Feedback> feedbackFromName(std::string_view name)
{
    return valueIn(kFeedback, name);
}

std::string_view toString(FeedbackCategory category)
{
    return nameIn(kCategories, category, "other");
}

std::optional<FeedbackCategory> feedbackCategoryFromWire(std::string_view text)
{
    return valueIn(kCategories, text);
}

std::string_view toString(GenerationType type)
{
    return nameIn(kTypes, type, "auto");
}

GenerationType generationTypeFromName(std::string_view name)
{
    // The unknown word itself is not kept: a row read with type "macro" is written back by toJson
    // as "auto".
    return valueIn(kTypes, name).value_or(GenerationType::autoType);
}

Generation Generation::fromJson(const SchemaJson& row)
{
    Generation g;
    g.id = jr::string(row, "id");
    g.userId = jr::string(row, "user_id");
    g.prompt = jr::string(row, "prompt");
    const std::optional<TimePoint> at = parseIsoDateTime(jr::string(row, "created_at"));
    if (!at) {
        // A date that does not parse ends the read here. The next line dereferences `at`, so it
        // relies on this call throwing.
        jr::fail("created_at", "ISO 8601 date-time");
    }
    g.createdAt = *at;
    if (const SchemaJson* type = jr::member(row, "type")) {
        // A type that is not a string counts as "auto" too, whereas a missing one leaves the field
        // unset.
        g.type =
            type->is_string() ? generationTypeFromName(type->get_ref<const std::string&>()) : GenerationType::autoType;
    }
    g.outputXml = text(row, "output_xml");
    if (const SchemaJson* json = jr::member(row, "output_json")) {
        if (!json->is_object()) {
            jr::fail("output_json", "object");
        }
        g.outputJson = *json;
    }
    g.tokensUsed = jr::optionalInteger(row, "tokens_used");
    g.success = jr::boolean(row, "success", false);
    // Feedback of another JSON type is passed over instead of failing the read, and an unknown
    // word also leaves the field unset. The category below is handled alike.
    if (const SchemaJson* feedback = jr::member(row, "feedback"); feedback != nullptr && feedback->is_string()) {
        g.feedback = feedbackFromName(feedback->get_ref<const std::string&>());
    }
    if (const SchemaJson* category = jr::member(row, "feedback_category");
        category != nullptr && category->is_string()) {
        g.feedbackCategory = feedbackCategoryFromWire(category->get_ref<const std::string&>());
    }
    g.correctedXml = text(row, "corrected_xml");
    g.feedbackNotes = text(row, "feedback_notes");
    return g;
}

SchemaJson Generation::toJson() const
{
    // Absent values are written as explicit nulls, so the row has the same keys whatever the
    // generation holds. The enum columns do not use this helper because they have to be turned
    // into their names first.
    const auto orNull = [](const auto& value) { return value ? SchemaJson(*value) : SchemaJson(nullptr); };
    SchemaJson row = {{"id", id}, {"user_id", userId}, {"prompt", prompt}};
    row["type"] = type ? SchemaJson(std::string(toString(*type))) : SchemaJson(nullptr);
    row["output_xml"] = orNull(outputXml);
    row["output_json"] = orNull(outputJson);
    row["tokens_used"] = orNull(tokensUsed);
    row["success"] = success;
    row["feedback"] = feedback ? SchemaJson(std::string(toString(*feedback))) : SchemaJson(nullptr);
    row["feedback_category"] =
        feedbackCategory ? SchemaJson(std::string(toString(*feedbackCategory))) : SchemaJson(nullptr);
    row["corrected_xml"] = orNull(correctedXml);
    row["feedback_notes"] = orNull(feedbackNotes);
    row["created_at"] = formatIsoDateTime(createdAt);
    return row;
}

std::optional<ConvertedSnippet> storedSnippetOf(const Generation& generation, bool commaDecimal)
{
    if (generation.outputXml) {
        // Stored XML wins over the JSON, whatever the type says, and its kind is read from the XML
        // itself, not from the type.
        return ConvertedSnippet{*generation.outputXml, snippetKindOfXml(*generation.outputXml)};
    }
    // An explanation, or a failure's message, holds no script: nothing to copy for FileMaker.
    if (!generation.outputJson || generation.type == GenerationType::explain || !holdsSnippet(*generation.outputJson)) {
        // A row without a type does not stop here on that account: an unset optional is not equal
        // to `explain`, so its JSON keys decide.
        return std::nullopt;
    }
    try {
        FmXmlConverter converter(commaDecimal);
        return convertGeneratedJson(*generation.outputJson, converter);
    } catch (const std::exception&) {
        return std::nullopt; // a stored list that does not convert: the prompt only
    }
}

std::optional<std::string> storedExplanationOf(const Generation& generation)
{
    // Here an unset type does end the search, since it differs from `explain`.
    if (generation.type != GenerationType::explain || !generation.outputJson || !generation.outputJson->is_object()) {
        return std::nullopt;
    }
    const auto text = generation.outputJson->find("text");
    if (text == generation.outputJson->end() || !text->is_string()) {
        return std::nullopt;
    }
    return text->get<std::string>();
}

std::string
historyTitleOf(const Generation& generation, std::string_view fixedProblemsTitle, std::string_view unnamedTitle)
{
    constexpr std::string_view explainPrefix = "Explain: ";
    if (generation.type == GenerationType::explain) {
        // Has to come before the prefix test, which would otherwise cut "Explain: script" down to
        // the title "script".
        if (generation.prompt == "Explain" || generation.prompt == "Explain: script") {
            return std::string(unnamedTitle);
        }
        if (generation.prompt.starts_with(explainPrefix)) {
            // The prefix is 9 characters with its space, so "Explain: Create Invoice" gives
            // "Create Invoice". An explanation with any other prompt goes on to the checks below.
            return generation.prompt.substr(explainPrefix.size());
        }
    }
    // The opening alone identifies such a request, whatever the generation's type; the rest of the
    // prompt is not looked at.
    if (generation.prompt.starts_with(kFixRequestOpening)) {
        return std::string(fixedProblemsTitle);
    }
    return generation.prompt;
}

} // namespace sw
