#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace sw {

/// One thing a check found in a script: which rule, what it means, where it stands ("steps[2].steps[0]" in a step
/// list, "step 14" in clipboard XML) and, where there is one, the name that was probably meant.
struct Finding
{
    std::string rule;
    std::string message;
    std::string where;
    std::optional<std::string> suggestion;

    nlohmann::ordered_json toJson() const;
    bool operator==(const Finding&) const = default;
};

/// The findings as a JSON list.
nlohmann::ordered_json findingsJson(const std::vector<Finding>& findings);

/// The name of `candidates` closest to `name`: one that differs only in case and blanks first, else the one with
/// the fewest edits when that is at most a third of the name's length (and at least 2). Long names are not compared.
std::optional<std::string> nearestName(std::string_view name, const std::vector<std::string>& candidates);

} // namespace sw
