#include "xml/xml_validator.h"

#include "xml/ecma_space.h"

#include <cstdint>
#include <re2/re2.h>

namespace sw {

namespace {

const RE2& arityPattern()
{
    static const RE2 pattern("functionArity=\"(\\d+)\"", bytewiseRegexOptions());
    return pattern;
}

const RE2& parametersPattern()
{
    static const RE2 pattern("parameters=\"([^\"]*)\"", bytewiseRegexOptions());
    return pattern;
}

const RE2& stepPattern()
{
    static const RE2 pattern("(<Step [^>]*>)", bytewiseRegexOptions());
    return pattern;
}

bool contains(std::string_view text, std::string_view piece)
{
    return text.find(piece) != std::string_view::npos;
}

/// A parameter list as the cleaner writes it: each ";" and the white space after it becomes "; ", and a final
/// ";" with the white space after it goes.
void appendCleanParameters(std::string& out, std::string_view value)
{
    std::string cleaned;
    for (std::size_t i = 0; i < value.size();) {
        if (value[i] == ';') {
            cleaned += "; ";
            ++i;
            while (std::size_t n = ecmaSpaceAt(value, i)) {
                i += n;
            }
        } else {
            cleaned += value[i++];
        }
    }
    if (cleaned.ends_with("; ")) {
        cleaned.resize(cleaned.size() - 2);
    }
    out += cleaned;
}

} // namespace

ValidationResult XmlValidator::validate(std::string_view xml) const
{
    ValidationResult result;
    auto problem = [&](std::string text) { result.errors.push_back(std::move(text)); };

    if (xml.empty()) {
        problem("XML vacío o inválido");
        result.isValid = false;
        return result;
    }
    if (!contains(xml, "<fmxmlsnippet")) {
        problem("Falta etiqueta de apertura <fmxmlsnippet>");
    }
    if (!contains(xml, "</fmxmlsnippet>")) {
        problem("Falta etiqueta de cierre </fmxmlsnippet>");
    }
    if (!contains(xml, "type=\"FMObjectList\"")) {
        problem("Falta atributo type=\"FMObjectList\"");
    }

    // Every <Calculation>...</Calculation> (shortest match) must hold a CDATA section. A delimiter scan gives the
    // matches of the pattern <Calculation>(.*?)</Calculation> in linear time.
    constexpr std::string_view open = "<Calculation>";
    constexpr std::string_view close = "</Calculation>";
    for (std::size_t at = xml.find(open); at != std::string_view::npos;) {
        const std::size_t inner = at + open.size();
        const std::size_t end = xml.find(close, inner);
        if (end == std::string_view::npos) {
            break;
        }
        const std::string_view text = xml.substr(inner, end - inner);
        if (!contains(text, "<![CDATA[") || !contains(text, "]]>")) {
            problem("Calculation sin CDATA wrapper");
        }
        at = xml.find(open, end + close.size());
    }

    if (contains(xml, "<CustomFunction")) {
        if (!contains(xml, "functionArity=")) {
            problem("CustomFunction sin functionArity");
        }
        if (!contains(xml, "parameters=")) {
            problem("CustomFunction sin parameters");
        }
        const re2::StringPiece text(xml.data(), xml.size());
        re2::StringPiece digits;
        re2::StringPiece params;
        if (RE2::PartialMatch(text, arityPattern(), &digits) && RE2::PartialMatch(text, parametersPattern(), &params)) {
            // The arity as written, without leading zeros; one too large for 64 bits never matches a count.
            std::string_view arityText(digits.data(), digits.size());
            while (arityText.size() > 1 && arityText.front() == '0') {
                arityText.remove_prefix(1);
            }
            std::uint64_t arity = 0;
            bool fits = arityText.size() <= 19;
            for (char c : arityText) {
                arity = arity * 10 + static_cast<std::uint64_t>(c - '0');
            }
            const std::string_view list(params.data(), params.size());
            if (list.empty()) {
                if (arityText != "0") {
                    problem("functionArity (" + std::string(arityText) + ") no coincide con parámetros vacíos");
                }
            } else {
                std::uint64_t count = 0;
                std::size_t from = 0;
                while (true) {
                    const std::size_t semicolon = list.find(';', from);
                    const std::string_view piece = list.substr(from, semicolon - from);
                    count += trimEcmaSpace(piece).empty() ? 0 : 1;
                    if (semicolon == std::string_view::npos) {
                        break;
                    }
                    from = semicolon + 1;
                }
                if (!fits || count != arity) {
                    problem("functionArity (" + std::string(arityText) + ") no coincide con número de parámetros ("
                            + std::to_string(count) + ")");
                }
            }
        }
    }

    if (contains(xml, "<Step ")) {
        re2::StringPiece rest(xml.data(), xml.size());
        re2::StringPiece match;
        std::size_t n = 0;
        while (RE2::FindAndConsume(&rest, stepPattern(), &match)) {
            ++n;
            const std::string_view t(match.data(), match.size());
            const std::string number = std::to_string(n);
            if (!contains(t, "id=")) {
                problem("Step " + number + " sin atributo id");
            }
            if (!contains(t, "name=")) {
                problem("Step " + number + " sin atributo name");
            }
            if (!contains(t, "enable=")) {
                problem("Step " + number + " sin atributo enable");
            }
        }
    }

    result.isValid = result.errors.empty();
    return result;
}

std::string XmlValidator::clean(std::string_view xml) const
{
    if (xml.empty()) {
        return {};
    }
    std::string out;
    out.reserve(xml.size());
    constexpr std::string_view cdataOpen = "<![CDATA[";
    constexpr std::string_view parametersOpen = "parameters=\"";
    std::size_t i = 0;
    while (i < xml.size()) {
        const char c = xml[i];
        if (c == '<' && xml.compare(i, cdataOpen.size(), cdataOpen) == 0) {
            // A CDATA section is copied as it stands, up to and including its end marker.
            const std::size_t end = xml.find("]]>", i + cdataOpen.size());
            const std::size_t stop = end == std::string_view::npos ? xml.size() : end + 3;
            out.append(xml.substr(i, stop - i));
            i = stop;
            continue;
        }
        if (c == '>') {
            out += c;
            ++i;
            // White space between this ">" and a following "<" goes.
            std::size_t j = i;
            while (std::size_t n = ecmaSpaceAt(xml, j)) {
                j += n;
            }
            if (j > i && j < xml.size() && xml[j] == '<') {
                i = j;
            }
            continue;
        }
        if (c == 'p' && xml.compare(i, parametersOpen.size(), parametersOpen) == 0) {
            const std::size_t valueStart = i + parametersOpen.size();
            const std::size_t quote = xml.find('"', valueStart);
            if (quote != std::string_view::npos) {
                out.append(parametersOpen);
                appendCleanParameters(out, xml.substr(valueStart, quote - valueStart));
                out += '"';
                i = quote + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return std::string(trimEcmaSpace(out));
}

} // namespace sw
