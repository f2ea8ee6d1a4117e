/*
 * Carries check results to and from JSON and finds the closest known name for one that may be
 * misspelled. Reading is stricter than writing: a finding is accepted whole or refused whole, with
 * limits on text length and argument count that the writer does not apply. Name matching first
 * compares folded spellings and falls back to edit distance only when none agree.
 */
#include "core/checks/finding.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace sw {

namespace {

/// Names longer than this are not compared letter by letter, so that no text makes a comparison expensive.
constexpr std::size_t kMaxComparedLength = 80;

// Drops blanks, tabs and underscores and lowers ASCII letters, so "First_Name" and "first name"
// both become "firstname". Other bytes pass unchanged.
std::string folded(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '_' || c == '\t') {
            continue;
        }
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

// Counts single-byte insertions, deletions and substitutions, case included, keeping one table row
// instead of the whole table. "Nmae" to "Name" is 2, since a swap costs two substitutions.
std::size_t editDistance(std::string_view a, std::string_view b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // Before this assignment row[j] still belongs to the previous row, while row[j - 1] is
            // already the current one; `diagonal` saves the previous row's value that was
            // overwritten.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

// The first match wins, and an absent name gives the same empty string as an empty value.
std::string Finding::arg(std::string_view name) const
{
    for (const auto& [key, value] : args) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

nlohmann::ordered_json Finding::toJson() const
{
    nlohmann::ordered_json json = {{"rule", rule}, {"message", message}, {"where", where}};
    if (suggestion) {
        json["suggestion"] = *suggestion;
    }
    // Starts as an explicit object so that no arguments gives {} and not null, which
    // findingFromJson would refuse.
    nlohmann::ordered_json named = nlohmann::ordered_json::object();
    for (const auto& [key, value] : args) {
        named[key] = value;
    }
    json["args"] = std::move(named);
    return json;
}

std::optional<Finding> findingFromJson(const nlohmann::ordered_json& json)
{
    constexpr std::size_t kMaxText = 4096;
    constexpr std::size_t kMaxArgs = 8;
    auto text = [&](const nlohmann::ordered_json& value) -> std::optional<std::string> {
        // The type test must come first, because get_ref throws on a value that is not a string.
        if (!value.is_string() || value.get_ref<const std::string&>().size() > kMaxText) {
            return std::nullopt;
        }
        return value.get<std::string>();
    };
    if (!json.is_object()) {
        return std::nullopt;
    }
    Finding f;
    const auto rule = json.find("rule");
    const auto message = json.find("message");
    if (rule == json.end() || message == json.end()) {
        return std::nullopt;
    }
    std::optional<std::string> ruleText = text(*rule);
    std::optional<std::string> messageText = text(*message);
    if (!ruleText || !messageText) {
        return std::nullopt;
    }
    f.rule = std::move(*ruleText);
    f.message = std::move(*messageText);
    if (const auto where = json.find("where"); where != json.end()) {
        std::optional<std::string> whereText = text(*where);
        if (!whereText) {
            return std::nullopt;
        }
        f.where = std::move(*whereText);
    }
    // A null suggestion counts as absent, whereas a null "where" refuses the finding.
    if (const auto suggestion = json.find("suggestion"); suggestion != json.end() && !suggestion->is_null()) {
        f.suggestion = text(*suggestion);
        if (!f.suggestion) {
            return std::nullopt;
        }
    }
    if (const auto args = json.find("args"); args != json.end()) {
        if (!args->is_object() || args->size() > kMaxArgs) {
            return std::nullopt;
        }
        for (const auto& [key, value] : args->items()) {
            std::optional<std::string> valueText = text(value);
            if (!valueText || key.size() > kMaxText) {
                return std::nullopt;
            }
            f.args.emplace_back(key, std::move(*valueText));
        }
    }
    return f;
}

nlohmann::ordered_json findingsJson(const std::vector<Finding>& findings)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Finding& f : findings) {
        list.push_back(f.toJson());
    }
    return list;
}

std::optional<std::string> nearestName(std::string_view name, const std::vector<std::string>& candidates)
{
    if (name.size() > kMaxComparedLength) {
        return std::nullopt;
    }
    const std::string key = folded(name);
    for (const std::string& c : candidates) {
        if (c.size() <= kMaxComparedLength && folded(c) == key) {
            return c;
        }
    }
    // A third of the length, but at least 2: 4 bytes allow 2 edits, 12 allow 4.
    const std::size_t limit = std::max<std::size_t>(2, name.size() / 3);
    std::optional<std::string> best;
    std::size_t bestDistance = limit + 1;
    for (const std::string& c : candidates) {
        // The length difference is a lower bound on the distance, so these candidates could not
        // qualify. Adding instead of subtracting avoids unsigned wraparound.
        if (c.size() > kMaxComparedLength || c.size() > name.size() + limit || name.size() > c.size() + limit) {
            continue;
        }
        const std::size_t d = editDistance(name, c);
        // Strictly less, so the earliest candidate wins a tie.
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    return best;
}

} // namespace sw
