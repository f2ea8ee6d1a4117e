#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace sw::server {

/// What the generation pipeline asks of a model.
struct ProviderRequest
{
    std::string mode;         ///< "generate", "improve" or "explain"
    std::string prompt;       ///< the user's words (empty when explaining)
    std::string scriptXml;    ///< the pasted script, for improve and explain
    std::string outputFormat; ///< "steps", "scripts" or "customFunction"
    std::string systemPrompt; ///< instructions built from the catalogue, the format and the project's schema
    std::string locale;       ///< "en" or "es": the language of explanations and improvements
    /// A repair round: the previous answer and why the engine could not convert it.
    std::optional<std::pair<std::string, std::string>> repair;
};

struct ProviderAnswer
{
    std::optional<std::string> error; ///< a clear text when the provider failed
    nlohmann::ordered_json json;      ///< generate and improve: the step list
    std::string text;                 ///< explain: the whole explanation
    long long tokensUsed = 0;
};

/// A running request; destroying or cancelling it stops it and nothing more is delivered.
class ProviderCall
{
public:
    virtual ~ProviderCall() = default;
};

/// A model behind `generate`: answers once (a step list or an explanation) or streams an explanation.
class Provider
{
public:
    virtual ~Provider() = default;

    using Done = std::function<void(ProviderAnswer)>;
    using Delta = std::function<void(const std::string&)>;

    virtual std::unique_ptr<ProviderCall> complete(const ProviderRequest& request, Done done) = 0;
    virtual std::unique_ptr<ProviderCall> stream(const ProviderRequest& request, Delta delta, Done done) = 0;
};

/// Answers from a file of canned responses: {"responses": [{"mode", "match", "json"|"text"|"chunks"|"error",
/// "delayMs"}]}, the first entry whose mode is the request's and whose match (case-insensitive) is in the prompt (in
/// the script when explaining) wins.
class ScriptedProvider : public Provider
{
public:
    /// Throws std::runtime_error with a clear text when the file cannot be read or has the wrong shape.
    ScriptedProvider(const QString& file, std::string noMatchMessage);

    std::unique_ptr<ProviderCall> complete(const ProviderRequest& request, Done done) override;
    std::unique_ptr<ProviderCall> stream(const ProviderRequest& request, Delta delta, Done done) override;

private:
    const nlohmann::ordered_json* find(const ProviderRequest& request) const;

    nlohmann::ordered_json _responses;
    std::string _noMatch;
};

/// Any OpenAI-compatible chat-completions server: JSON output for step lists (constrained by the step list's JSON
/// Schema where the server accepts it), streamed deltas for explanations.
class OpenAiProvider : public Provider
{
public:
    OpenAiProvider(QString baseUrl, QString apiKey, QString model, int timeoutMs);
    ~OpenAiProvider() override;

    std::unique_ptr<ProviderCall> complete(const ProviderRequest& request, Done done) override;
    std::unique_ptr<ProviderCall> stream(const ProviderRequest& request, Delta delta, Done done) override;

private:
    struct Private;
    std::unique_ptr<Private> _d;
};

/// Anthropic's Messages API: instructions in "system", step lists through one forced tool whose input is the step
/// list's JSON Schema, explanations streamed; `baseUrl` without "/v1".
class AnthropicProvider : public Provider
{
public:
    AnthropicProvider(QString baseUrl, QString apiKey, QString model, long long maxTokens, int timeoutMs);
    ~AnthropicProvider() override;

    std::unique_ptr<ProviderCall> complete(const ProviderRequest& request, Done done) override;
    std::unique_ptr<ProviderCall> stream(const ProviderRequest& request, Delta delta, Done done) override;

private:
    struct Private;
    std::unique_ptr<Private> _d;
};

/// The provider the environment chooses (STEPWRIGHT_PROVIDER and its settings); the demo answers in
/// `examples/demo-responses.json` when nothing is set. Throws std::runtime_error with a clear text.
std::unique_ptr<Provider> providerFromEnvironment(const QString& demoFile);

} // namespace sw::server
