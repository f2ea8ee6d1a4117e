#pragma once

#include "app/models/generation_types.h"
#include "app/services/explain_framing.h"

#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sw::supabase {
class CancelToken;
class SupabaseClient;
} // namespace sw::supabase

namespace sw {

/// The client of the backend's `generate` function: one answer converted into checked clipboard XML, or an
/// explanation streamed as events. Failures are results and events, never exceptions.
class GeneratorService
{
public:
    /// `commaDecimal`: the decimal rule of the user's region for bare decimal calculations (the platform's).
    explicit GeneratorService(supabase::SupabaseClient& client, bool commaDecimal);

    /// The whole call's time limit (default 180 s); for streams, the wait for the answer's head.
    void setTimeoutMs(int ms) { _timeoutMs = ms; }

    /// `cancel` aborts the request: the result is then a failure with `cancelled` set.
    QCoro::Task<GenerationResult> generate(std::string prompt,
                                           std::optional<long long> estimatedCredits,
                                           GenerationMode mode,
                                           OutputFormat outputFormat,
                                           std::optional<std::string> projectId,
                                           std::optional<std::string> scriptXml,
                                           std::shared_ptr<supabase::CancelToken> cancel = {});

    /// Ends after the first error event; a body that ends without "done" or an error ends with an `unknown` error
    /// (kExplanationEndedUnexpectedly),
    /// so a reader is never left waiting. A reader that stops iterating cancels it: the request is aborted and its
    /// connection closed.
    /// `cancel` ends it quietly as well (its request aborted, no further event).
    QCoro::AsyncGenerator<ExplainStreamEvent> explainStream(std::optional<std::string> projectId,
                                                            std::string scriptXml,
                                                            std::shared_ptr<supabase::CancelToken> cancel = {});

private:
    supabase::SupabaseClient& _client;
    bool _commaDecimal;
    int _timeoutMs = 180000;
};

std::string_view toString(GenerationMode mode);
std::string_view toString(OutputFormat format);

} // namespace sw
