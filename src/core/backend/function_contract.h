#pragma once

// What both backends decide about a call of `generate` or `submit-feedback`: which requests are taken, what they
// cost, what the model is told, whether its answer can be used, and the texts of every refusal. The local server
// calls these functions natively; the hosted functions call the same code compiled to WebAssembly.

#include "core/checks/finding.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sw::backend {

using Json = nlohmann::ordered_json;

/// The longest prompt (and feedback notes), in UTF-16 code units.
inline constexpr std::size_t kMaxPromptChars = 20000;
/// The largest pasted script (and corrected XML), in bytes.
inline constexpr std::size_t kMaxScriptBytes = 5 * 1024 * 1024;
/// The largest project schema a project may hold, in bytes of its JSON text.
inline constexpr std::size_t kMaxSchemaBytes = 20 * 1024 * 1024;
/// The longest explanation a model may write, in bytes; a longer one is cut and not charged.
inline constexpr std::size_t kMaxExplanationBytes = 5 * 1024 * 1024;
/// How much of a project's schema the model is shown by default, in UTF-16 code units.
inline constexpr long long kSchemaPromptChars = 60000;
/// How long a generation (the model and its repair round) or an explanation stream may take by default.
inline constexpr long long kBudgetMs = 120000;

/// The texts of the answers both backends give.
namespace message {
inline constexpr std::string_view notAuthenticated = "Not authenticated";
inline constexpr std::string_view notAnObject = "The request body must be a JSON object.";
inline constexpr std::string_view promptRequired = "A prompt is required.";
inline constexpr std::string_view scriptRequired = "An explanation needs the script (scriptXml).";
inline constexpr std::string_view promptTooLong = "The prompt is longer than 20,000 characters.";
inline constexpr std::string_view scriptTooLarge = "The script is larger than 5 MB.";
inline constexpr std::string_view unknownProject = "Unknown project.";
inline constexpr std::string_view noCredits = "No credits remaining. Purchase more to continue.";
inline constexpr std::string_view running = "A generation is already running.";
inline constexpr std::string_view wait = "Please wait a few seconds before generating again.";
inline constexpr std::string_view tooLong = "The generation took too long. Please try again.";
inline constexpr std::string_view explanationTooLong = "The explanation is too long.";
inline constexpr std::string_view emptyExplanation = "The model answered with an empty explanation.";
inline constexpr std::string_view failed = "Generation failed";
inline constexpr std::string_view demoMode =
    "Demo mode: only the example prompts are answered. Connect a model in Settings to write any script.";
inline constexpr std::string_view streamBroken = "The model server's stream broke off.";
inline constexpr std::string_view unusable = "The generated script could not be used: ";
inline constexpr std::string_view feedbackRequired = "generationId and feedback (good or bad) are required.";
inline constexpr std::string_view feedbackTooLong = "The feedback is too long.";
inline constexpr std::string_view generationNotFound = "Generation not found.";
} // namespace message

/// A request refused before anything is spent: its status and text.
struct Refusal
{
    int status = 422;
    std::string error;
};

/// A `generate` request that may go ahead.
struct GenerateRequest
{
    std::string mode;         ///< "generate", "improve" or "explain"
    std::string outputFormat; ///< "steps", "scripts" or "customFunction"
    std::string prompt;
    std::string scriptXml;
    std::optional<std::string> projectId;
    bool stream = false;    ///< an explanation answered as an event stream
    std::int64_t cost = 1;  ///< the one price, whatever the client estimated
    std::string record;     ///< what the stored row calls it: the prompt, or "Explain: " and the script's name
                            ///< ("Explain" alone for steps copied without their script)
    std::string recordType; ///< the stored row's type: the output format, "improve" or "explain"
};

/// Checks a `generate` body (any JSON value): the request, or why it is refused.
std::variant<GenerateRequest, Refusal> checkGenerateRequest(const Json& body);

/// A `submit-feedback` request that may be stored.
struct FeedbackRequest
{
    std::string generationId;
    std::string feedback; ///< "good" or "bad"
    std::optional<std::string> category;
    std::optional<std::string> correctedXml;
    std::optional<std::string> notes;
    bool detailed = false; ///< says enough to earn a credit, if the generation may earn one
};

std::variant<FeedbackRequest, Refusal> checkFeedbackRequest(const Json& body);

/// The categories feedback may name.
bool isFeedbackCategory(std::string_view category);

/// Whether feedback earns a credit: detailed, on a generation that was delivered and charged and has not earned
/// one yet (the monthly limit is the backend's to count).
bool feedbackEarnsCredit(const FeedbackRequest& request, bool alreadyRewarded, bool success, long long charged);

/// The engine's verdict on a model's step list (a JSON value, or the raw text when it was not JSON).
struct AnswerVerdict
{
    std::optional<std::string> xml;        ///< the clipboard XML, when it converts and validates
    std::string error;                     ///< otherwise the exact reason, with its path
    std::vector<std::string> lintWarnings; ///< what the checks find, one English line each (with the project's schema)
    std::vector<Finding> findings;         ///< the same, as rules and names an interface words in its own language
};

/// Converts, validates and (when usable) lints an answer. `schema` is the selected project's, or null.
AnswerVerdict checkAnswer(const Json& answer, const Json& schema);

/// A model's answer as the checks take it: the JSON value its text holds, or the text itself when it is not JSON
/// (or nests too deeply to be read).
Json parseAnswer(std::string_view content);

/// The repair round's question: the previous answer as the model wrote it, and the reason it cannot be used.
std::pair<std::string, std::string> repairOf(const Json& answer, const std::string& error);

/// The instructions for a model: the step catalogue, the requested format, the project's schema (names only,
/// trimmed to `schemaChars`), the language, and the step-list format with an example.
std::string systemPrompt(std::string_view mode,
                         std::string_view outputFormat,
                         const Json* schema,
                         std::string_view locale,
                         long long schemaChars);

/// A script copied out of FileMaker as the step list the model answers in (JSON text, without FileMaker's ids), or
/// nothing when the text is not clipboard XML the reader takes.
std::optional<std::string> scriptAsStepList(std::string_view scriptXml);

/// The messages of a chat request: the system prompt, the user's words, and a repair round when asked.
Json chatMessages(std::string_view mode,
                  std::string_view prompt,
                  std::string_view scriptXml,
                  std::string_view system,
                  const std::optional<std::pair<std::string, std::string>>& repair);

/// What an OpenAI-compatible chat-completions server answered to a request that was not streamed: the message's
/// text and the tokens its usage reports, or the error to show.
struct ModelReply
{
    std::optional<std::string> content;
    std::optional<long long> tokens; ///< the reported usage, when there is one
    std::string error;
};

ModelReply readModelReply(int status, std::string_view body);

/// The text for a refused model request: what its status means (a refused key, a model the service does not know,
/// a rate limit with the seconds of "retry-after", an overloaded service, a refused request), the status and the
/// service's own message (cut to 500 characters). Other statuses: "The model server answered HTTP N: ...".
std::string modelRefusal(int status, std::string_view body, std::string_view retryAfter = {});

/// The models a service lists (GET {base}/models of an OpenAI-compatible service, GET {base}/v1/models of
/// Anthropic's; both answer {"data": [{"id": ...}]}), sorted; or the reason it did not.
std::variant<std::vector<std::string>, std::string>
readModelList(int status, std::string_view body, std::string_view retryAfter = {});

/// One "data:" line of a streamed answer (the text after "data:"): the next piece of text, the usage when the line
/// reports it, and whether it is the end ("[DONE]"). Lines that are not JSON carry nothing.
struct StreamData
{
    std::string piece;
    std::optional<long long> tokens;
    bool done = false;
};

StreamData readStreamData(std::string_view data);

/// The tokens to record when a model does not report its usage: a quarter of the text's UTF-16 length, rounded up.
long long estimatedTokens(std::string_view text);

/// The language a profile's locale selects: "es" or "en".
std::string_view promptLocale(std::string_view profileLocale);

} // namespace sw::backend
