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

/// The message a failed validation is reported with: "L3 XML validation: " and the problems joined by "; ".
std::string validationMessage(const ValidationResult& result);

/// A light, text-based check of clipboard XML for the points FileMaker needs on paste, and a cleaner.
/// Stateless; linear in the length of the text whatever it holds.
class XmlValidator
{
public:
    /// The rules judge the markup: what CDATA sections hold is the user's text and can never trip a rule, and
    /// parameter names are counted as a reader gets them (references resolved).
    ValidationResult validate(std::string_view xml) const;

    /// Removes white space between tags (">  <" becomes "><") and around the document, and writes every
    /// `parameters` attribute as "a; b" without a trailing ";". Nothing else changes: other attribute values,
    /// element text (white space that is all an element holds included), CDATA sections, comments, and the ";"
    /// that ends a reference such as "&amp;".
    std::string clean(std::string_view xml) const;
};

} // namespace sw
