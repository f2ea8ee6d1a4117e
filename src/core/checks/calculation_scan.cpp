#include "core/checks/calculation_scan.h"

#include "core/text/ascii.h"

namespace sw {

namespace {

/// A byte that ends a name in a calculation: operators, brackets, separators, quotes and line ends.
bool endsName(char c)
{
    switch (c) {
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case ';':
    case ',':
    case '+':
    case '-':
    case '*':
    case '/':
    case '&':
    case '=':
    case '<':
    case '>':
    case '^':
    case '"':
    case ':':
    case '\n':
    case '\r':
    case '\t':
        return true;
    default:
        return false;
    }
}

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

/// The words of the logical operators, which stand between names without any other separator.
constexpr std::string_view kWords[] = {"not", "and", "or", "xor"};

/// The left name without the operator words written before it ("not Contacts" is "Contacts").
std::string_view withoutLeadingWords(std::string_view name)
{
    for (bool again = true; again;) {
        again = false;
        for (std::string_view word : kWords) {
            if (name.size() > word.size() && name[word.size()] == ' '
                && equalsAsciiLower(name.substr(0, word.size()), word)) {
                name = trimBlanks(name.substr(word.size()));
                again = true;
            }
        }
    }
    return name;
}

/// The right name up to an operator word written after it ("Name and x" is "Name").
std::string_view withoutTrailingWords(std::string_view name)
{
    for (std::size_t at = name.find(' '); at != std::string_view::npos; at = name.find(' ', at + 1)) {
        for (std::string_view word : kWords) {
            const std::string_view rest = name.substr(at + 1);
            if (rest.size() >= word.size() && equalsAsciiLower(rest.substr(0, word.size()), word)
                && (rest.size() == word.size() || rest[word.size()] == ' ')) {
                return trimBlanks(name.substr(0, at));
            }
        }
    }
    return name;
}

} // namespace

CalculationScan scanCalculation(std::string_view text)
{
    CalculationScan scan;
    int depth = 0;
    std::size_t nameStart = 0; // where the run of name bytes before the current position began
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            ++i;
            while (i < text.size() && text[i] != '"') {
                i += text[i] == '\\' ? 2 : 1;
            }
            if (i >= text.size()) {
                scan.unterminatedText = true;
                break;
            }
            ++i;
            nameStart = i;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            i = text.find('\n', i);
            if (i == std::string_view::npos) {
                break;
            }
            nameStart = i;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const std::size_t end = text.find("*/", i + 2);
            if (end == std::string_view::npos) {
                scan.unterminatedComment = true;
                break;
            }
            i = end + 2;
            nameStart = i;
            continue;
        }
        if (c == ':' && i + 1 < text.size() && text[i + 1] == ':') {
            const std::string_view left = withoutLeadingWords(trimBlanks(text.substr(nameStart, i - nameStart)));
            std::size_t end = i + 2;
            while (end < text.size() && !endsName(text[end])) {
                ++end;
            }
            const std::string_view right = withoutTrailingWords(trimBlanks(text.substr(i + 2, end - i - 2)));
            if (!left.empty() && !right.empty() && !left.starts_with('$')) {
                scan.fields.push_back({std::string(left), std::string(right)});
            }
            // What follows the name ("and T" in "A::B and T::F") may begin the next reference.
            i = right.empty() ? end : static_cast<std::size_t>(right.data() - text.data()) + right.size();
            nameStart = i;
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth == 0) {
                scan.extraClosingParenthesis = true;
            } else {
                --depth;
            }
        }
        ++i;
        if (endsName(c)) {
            nameStart = i;
        }
    }
    scan.unclosedParentheses = depth;
    return scan;
}

} // namespace sw
