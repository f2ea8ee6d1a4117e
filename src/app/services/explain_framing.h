#pragma once

#include "app/models/generation_error.h"

#include <QString>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sw {

struct ExplainTextDelta
{
    std::string text;
};

struct ExplainDone
{
    std::optional<long long> creditsRemaining;
};

struct ExplainStreamError
{
    std::string message;
    std::optional<GenerationError> error;
};

using ExplainStreamEvent = std::variant<ExplainTextDelta, ExplainDone, ExplainStreamError>;

/// Cuts a server-sent event stream into events: blocks end at two line feeds in a row (a CR LF pair is not a line
/// end here), "data: " lines hold JSON objects whose "type" is text_delta, done or error; anything else, and a line
/// whose JSON does not read, is skipped. A block that grows past `maxBlock` characters without ending is an error.
class ExplainFraming
{
public:
    static constexpr qsizetype kMaxBlock = 1024 * 1024;

    explicit ExplainFraming(qsizetype maxBlock = kMaxBlock)
        : _maxBlock(maxBlock)
    {}

    /// The events completed by `piece` (decoded text), in order. After an overflow the error is the last event and
    /// nothing more comes.
    std::vector<ExplainStreamEvent> feed(const QString& piece);

    bool failed() const { return _failed; }

private:
    QString _buffer;
    qsizetype _maxBlock;
    bool _failed = false;
};

} // namespace sw
