/*
 * Turns a Markdown explanation into a plain-text request to fix its problems, and tells whether an
 * explanation reports any. The request is built in stages: the marks are stripped first, since the
 * line searches look only at the very start of a line, and then the text is cut at its problems
 * line and again at its suggestions line. Section words are matched in English and Spanish.
 */
#include "core/text/fix_request.h"

#include "core/text/ascii.h"

#include <re2/re2.h>

namespace sw {

namespace {

std::string_view trimmed(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

/// The explanation without its Markdown: rules, fenced code, heading marks, bold, emphasis and code marks, control
/// characters, trailing blanks of lines and runs of empty lines.
std::string plainText(std::string_view explanation)
{
    static const RE2 rule(R"((?m)^-{3,}$)");
    static const RE2 fence(R"(```[\s\S]*?```)");
    static const RE2 heading(R"(#{1,4}\s*)");
    static const RE2 bold(R"(\*\*([^*]+)\*\*)");
    static const RE2 emphasis(R"(\*([^*]+)\*)");
    static const RE2 code(R"(`([^`]+)`)");
    static const RE2 control(R"([\x00-\x08\x0B-\x1F\x7F])");
    static const RE2 trailing(R"([ \t]+\n)");
    static const RE2 emptyLines(R"(\n{3,})");
    std::string text(explanation);
    RE2::GlobalReplace(&text, rule, "");
    // Fenced blocks go before inline code, whose pattern would otherwise match inside the fences
    // and leave their content behind.
    RE2::GlobalReplace(&text, fence, "");
    RE2::GlobalReplace(&text, heading, "");
    // Bold goes before emphasis: the other way round, "**a**" would end as "*a*".
    RE2::GlobalReplace(&text, bold, "\\1");
    RE2::GlobalReplace(&text, emphasis, "\\1");
    RE2::GlobalReplace(&text, code, "\\1");
    // Carriage returns go here, so that blanks before a CRLF break stand next to the newline for
    // the following step. That step empties blank-only lines, which the last one can then
    // collapse.
    RE2::GlobalReplace(&text, control, "");
    RE2::GlobalReplace(&text, trailing, "\n");
    RE2::GlobalReplace(&text, emptyLines, "\n\n");
    return std::string(trimmed(text));
}

/// Where the first line starting with one of the words (any letter case) begins, or npos.
std::size_t lineStartingWith(std::string_view text, std::initializer_list<std::string_view> words)
{
    std::size_t line = 0;
    while (line <= text.size()) {
        const std::string_view rest = text.substr(line);
        for (const std::string_view word : words) {
            // Only the start of the line is compared, so "Problems detected:" matches "problems";
            // the words must be given in lower case.
            if (rest.size() >= word.size() && equalsAsciiLower(rest.substr(0, word.size()), word)) {
                return line;
            }
        }
        const std::size_t next = text.find('\n', line);
        if (next == std::string_view::npos) {
            break;
        }
        line = next + 1;
    }
    return std::string_view::npos;
}

} // namespace

bool explanationHasProblems(std::string_view explanation)
{
    const std::string lower = asciiLower(explanation);
    const bool reported =
        lower.find("problems detected") != std::string::npos || lower.find("problemas detectados") != std::string::npos;
    const bool cleared =
        lower.find("no issues detected") != std::string::npos || lower.find("no se detectaron") != std::string::npos;
    return reported && !cleared;
}

std::string fixIssuesRequest(std::string_view explanation)
{
    const std::string plain = plainText(explanation);
    // The views below point into `plain`, which must outlive them.
    std::string_view text = plain;
    if (const std::size_t problems = lineStartingWith(text, {"problems", "problemas"});
        problems != std::string_view::npos) {
        text.remove_prefix(problems);
    }
    std::string_view problems = text;
    std::string_view suggestions;
    // Searched after the cut, so a suggestions line standing before the problems is dropped with
    // the preface. Without a suggestions line, the whole remaining text counts as problems.
    if (const std::size_t at = lineStartingWith(text, {"suggestions", "sugerencias"}); at != std::string_view::npos) {
        problems = trimmed(text.substr(0, at));
        suggestions = trimmed(text.substr(at));
    }
    std::string request(kFixRequestOpening);
    request += " Prioritize correctness \xE2\x80\x94 if a fix risks introducing a "
               "bug, skip it. Only modify what is directly needed to resolve each issue; do not rewrite or "
               "restructure beyond what each fix requires.\n\nPROBLEMS (must fix):\n";
    request.append(problems);
    request += '\n';
    if (!suggestions.empty()) {
        request += "\nSUGGESTIONS (apply only if safe):\n";
        request.append(suggestions);
        request += '\n';
    }
    return std::string(trimmed(request));
}

} // namespace sw
