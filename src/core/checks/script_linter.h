#pragma once

#include "core/checks/finding.h"

#include <nlohmann/json_fwd.hpp>
#include <string_view>
#include <vector>

namespace sw {

/// What FileMaker accepts without a word but runs wrongly: blocks that do not close, branches in the wrong place,
/// steps without their target, calculations whose brackets or text do not close, step names nobody knows and
/// parameters a step ignores. Every rule has an id ("if-without-end-if", ...). At most kMaxFindings are reported.
class ScriptLinter
{
public:
    static constexpr std::size_t kMaxFindings = 1000;

    /// A generator's step list ({"steps": [...]} or {"scripts": [...]}): names and parameters where they stand in
    /// the list ("steps[2].steps[0]"), then the script it becomes, step by step ("step 14").
    static std::vector<Finding> lint(const nlohmann::ordered_json& stepList);

    /// Clipboard XML, step by step; text that is not well-formed XML is one finding.
    static std::vector<Finding> lintXml(std::string_view xml);
};

} // namespace sw
