#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sw {

/// One thing a check found in a script: which rule, what it means in English, where it stands ("steps[2].steps[0]"
/// in a step list, "step 14" in clipboard XML), where there is one the name that was probably meant, and the names
/// the message is made of, so that an interface can word the finding in its own language from `rule` and `args`.
struct Finding
{
    using Args = std::vector<std::pair<std::string, std::string>>;

    std::string rule;
    std::string message;
    std::string where;
    std::optional<std::string> suggestion;
    Args args;

    /// The value of the argument `name`, or "" when the finding has none.
    std::string arg(std::string_view name) const;

    nlohmann::ordered_json toJson() const;
    bool operator==(const Finding&) const = default;
};

/// The findings as a JSON list.
nlohmann::ordered_json findingsJson(const std::vector<Finding>& findings);

/// A finding read from JSON that came from elsewhere: strings only, `args` an object of strings; nullopt for
/// anything else. Texts longer than a few kilobytes are refused, so that no answer grows what is shown.
std::optional<Finding> findingFromJson(const nlohmann::ordered_json& json);

/// The name of `candidates` closest to `name`: one that differs only in case and blanks first, else the one with
/// the fewest edits when that is at most a third of the name's length (and at least 2). Long names are not compared.
std::optional<std::string> nearestName(std::string_view name, const std::vector<std::string>& candidates);

} // namespace sw
