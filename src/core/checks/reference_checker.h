#pragma once

#include "core/checks/finding.h"

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string_view>
#include <vector>

namespace sw {

/// Checks what a script names against a project's schema (the version-2 schema JSON): tables and fields (field
/// targets, and "Table::Field" in calculations outside text literals and comments), layouts, scripts and value
/// lists. Each name the schema does not hold is one finding, with the nearest name it does hold when there is one
/// (case and blanks first). A field is checked where its table is one of the schema's tables; a table occurrence
/// the schema cannot know (it keeps base tables) is left alone when some layout or relationship names it.
class ReferenceChecker
{
public:
    explicit ReferenceChecker(const nlohmann::ordered_json& schema);
    ~ReferenceChecker();
    ReferenceChecker(const ReferenceChecker&) = delete;
    ReferenceChecker& operator=(const ReferenceChecker&) = delete;

    /// Clipboard XML; text that is not well-formed XML is one finding.
    std::vector<Finding> check(std::string_view xml) const;

    /// A generator's step list, through the script it becomes.
    std::vector<Finding> checkStepList(const nlohmann::ordered_json& stepList) const;

private:
    struct Names;
    std::unique_ptr<Names> _names;
};

} // namespace sw
