/*
 * Prices generator requests by script length in whole blocks, and judges whether feedback notes
 * are long enough.
 */
#include "core/text/credit_estimate.h"

#include "core/text/utf16.h"
#include "core/xml/ecma_space.h"

#include <algorithm>

namespace sw {

std::int64_t estimateCredits(std::string_view scriptXml)
{
    const auto quarter = static_cast<std::int64_t>(utf16Length(scriptXml) / 4);
    // Adding 3999 rounds up: 16,000 units give one block and 2 credits, 16,004 give two and 3.
    const std::int64_t blocks = (quarter + 3999) / 4000;
    return std::max<std::int64_t>(1, blocks + 1);
}

std::int64_t generationCost(std::string_view mode, std::string_view scriptXml)
{
    if (mode == "improve" && !scriptXml.empty()) {
        return estimateCredits(scriptXml);
    }
    return 1;
}

bool isDetailedFeedback(bool hasCategory, std::string_view notes)
{
    return hasCategory && utf16Length(trimEcmaSpace(notes)) >= kDetailedFeedbackChars;
}

} // namespace sw
