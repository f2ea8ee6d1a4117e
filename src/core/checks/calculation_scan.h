#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sw {

/// A "Table::Field" named in a calculation, outside its text literals and comments.
struct CalculationFieldRef
{
    std::string table;
    std::string field;
};

/// What a calculation's text shows without evaluating it. Linear in the text's length.
struct CalculationScan
{
    int unclosedParentheses = 0;          ///< "(" left open at the end
    bool extraClosingParenthesis = false; ///< a ")" with nothing open
    bool unterminatedText = false;        ///< a text literal that never ends
    bool unterminatedComment = false;     ///< a "/*" that never ends
    std::vector<CalculationFieldRef> fields;
};

CalculationScan scanCalculation(std::string_view text);

} // namespace sw
