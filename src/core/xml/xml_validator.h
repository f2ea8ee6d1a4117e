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

/// What a document with a DOCTYPE (or entity declarations) is refused with, by the validator and the copy.
inline constexpr std::string_view kDoctypeRefusal = "This XML declares a DOCTYPE; FileMaker clipboard XML never does.";

/// Whether the markup of `xml` (outside CDATA sections and comments) declares a DOCTYPE or an entity, which
/// FileMaker's clipboard XML never holds and which a reader may expand.
bool declaresDoctype(std::string_view xml);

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
