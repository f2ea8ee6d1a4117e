#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sw {

/// The outcome of validating clipboard XML: valid exactly when there are no problems.
struct ValidationResult
{
    bool isValid = true;
    std::vector<std::string> errors; ///< fixed Spanish sentences, in the order the rules find them
};

/// A light, text-based check of clipboard XML for the points FileMaker needs on paste, and a cleaner.
/// Stateless; linear in the length of the text whatever it holds.
class XmlValidator
{
public:
    ValidationResult validate(std::string_view xml) const;

    /// Removes white space between tags (">  <" becomes "><"), trims the ends, and writes every `parameters`
    /// attribute as "a; b" without a trailing ";". Text inside CDATA sections is left exactly as it is.
    std::string clean(std::string_view xml) const;
};

} // namespace sw
