/*
 * Turns decoded stream text, arriving in arbitrary pieces, into typed events. feed() collects text
 * in a buffer, cuts off each block that has ended and lets readBlock() append its events, keeping
 * the unfinished rest for the next call. Once that rest outgrows the limit the object stays
 * failed.
 */
#include "app/services/explain_framing.h"

#include "core/text/json_text.h"

#include <QStringList>

#include <nlohmann/json.hpp>

namespace sw {

namespace {

void readBlock(const QString& block, std::vector<ExplainStreamEvent>& events)
{
    using Json = nlohmann::ordered_json;
    for (const QString& line : block.split(QLatin1Char('\n'))) {
        // The space belongs to the prefix, and mid(6) below skips exactly these six characters.
        // Each such line is read as a JSON object of its own, so lines of one block are not
        // joined.
        if (!line.startsWith(QLatin1String("data: "))) {
            continue;
        }
        const Json json = parseOutsideJson(line.mid(6).toStdString());
        if (!json.is_object()) {
            continue;
        }
        const std::string type =
            json.contains("type") && json["type"].is_string() ? json["type"].get<std::string>() : "";
        if (type == "text_delta") {
            if (json.contains("text") && json["text"].is_string()) {
                events.emplace_back(ExplainTextDelta{json["text"].get<std::string>()});
            }
        } else if (type == "done") {
            std::optional<long long> credits;
            // A missing or non-integer count still ends the explanation; it just leaves the
            // credits unknown.
            if (json.contains("creditsRemaining") && json["creditsRemaining"].is_number_integer()) {
                credits = json["creditsRemaining"].get<long long>();
            }
            events.emplace_back(ExplainDone{credits});
        } else if (type == "error") {
            events.emplace_back(ExplainStreamError{
                json.contains("error") && json["error"].is_string() ? json["error"].get<std::string>() : "Stream error",
                std::nullopt});
        }
    }
}

} // namespace

std::vector<ExplainStreamEvent> ExplainFraming::feed(const QString& piece)
{
    std::vector<ExplainStreamEvent> events;
    if (_failed) {
        return events;
    }
    _buffer += piece;
    qsizetype end;
    // The separator may be split between pieces, which is why the whole buffer is searched. With
    // "ab\n\ncd" the end is 2, "ab" is read, four characters are removed and "cd" stays.
    while ((end = _buffer.indexOf(QLatin1String("\n\n"))) >= 0) {
        readBlock(_buffer.left(end), events);
        _buffer.remove(0, end + 2);
    }
    // Only the unfinished rest is measured, after the complete blocks are cut out, so their events
    // still come before the error. A rest of exactly _maxBlock characters is allowed.
    if (_buffer.size() > _maxBlock) {
        _failed = true;
        _buffer.clear();
        events.emplace_back(ExplainStreamError{
            GenerationError::messageOf(GenerationErrorType::unknown),
            GenerationError::fromException(GenerationError::Failure::other, "an event block longer than 1 MB")});
    }
    return events;
}

} // namespace sw
