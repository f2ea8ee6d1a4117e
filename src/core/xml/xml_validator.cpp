#include "core/xml/xml_validator.h"

#include "core/text/xml_text.h"
#include "core/xml/ecma_space.h"

#include <algorithm>
#include <cstdint>
#include <optional>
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

constexpr std::string_view kCdataOpen = "<![CDATA[";
constexpr std::string_view kCdataClose = "]]>";

/// The markup of `xml`: the text with what CDATA sections hold left out (their markers stay). A calculation that
/// holds "<Step " or "</Calculation>" as text is the user's text, not structure for the rules to judge.
std::string_view markupOf(std::string_view xml, std::string& storage)
{
    std::size_t at = xml.find(kCdataOpen);
    if (at == std::string_view::npos) {
        return xml;
    }
    storage.reserve(xml.size());
    std::size_t from = 0;
    for (; at != std::string_view::npos; at = xml.find(kCdataOpen, from)) {
        const std::size_t inner = at + kCdataOpen.size();
        const std::size_t end = xml.find(kCdataClose, inner);
        if (end == std::string_view::npos) {
            break; // an unterminated section is left as it stands
        }
        storage.append(xml.substr(from, inner - from));
        from = end;
    }
    storage.append(xml.substr(from));
    return storage;
}

/// Each character that XML 1.0 cannot carry, once, in order of first appearance: written out anywhere, or as a
/// character reference in the markup.
std::vector<char32_t> forbiddenCharacters(std::string_view xml, std::string_view markup)
{
    std::vector<char32_t> found;
    auto note = [&](char32_t c) {
        if (std::find(found.begin(), found.end(), c) == found.end()) {
            found.push_back(c);
        }
    };
    for (std::string_view rest = xml; !rest.empty();) {
        const std::optional<ForbiddenXmlChar> bad = findForbiddenXmlChar(rest);
        if (!bad) {
            break;
        }
        note(bad->codePoint);
        rest.remove_prefix(bad->offset + 1);
    }
    for (std::size_t at = markup.find("&#"); at != std::string_view::npos; at = markup.find("&#", at + 2)) {
        if (const std::optional<XmlReference> ref = xmlReferenceAt(markup, at); ref && !isXmlChar(ref->codePoint)) {
            note(ref->codePoint);
        }
    }
    return found;
}

/// A parameter list as the cleaner writes it: each ";" and the white space after it becomes "; ", and a final
/// ";" with the white space after it goes. The ";" that ends a reference such as "&amp;" belongs to the name.
void appendCleanParameters(std::string& out, std::string_view value)
{
    std::string cleaned;
    std::size_t lastSeparator = std::string::npos;
    for (std::size_t i = 0; i < value.size();) {
        if (value[i] == '&') {
            if (const std::optional<XmlReference> ref = xmlReferenceAt(value, i)) {
                cleaned.append(value.substr(i, ref->length));
                i += ref->length;
                continue;
            }
        }
        if (value[i] == ';') {
            lastSeparator = cleaned.size();
            cleaned += "; ";
            ++i;
            while (std::size_t n = ecmaSpaceAt(value, i)) {
                i += n;
            }
        } else {
            cleaned += value[i++];
        }
    }
    if (lastSeparator != std::string::npos && lastSeparator + 2 == cleaned.size()) {
        cleaned.resize(lastSeparator);
    }
    out += cleaned;
}

/// One piece of markup found in the text: where it ends, and for tags the element's name.
struct Markup
{
    enum Kind
    {
        startTag,
        endTag,
        other, ///< CDATA section, comment, processing instruction, declaration
    };

    Kind kind;
    std::size_t end;
    std::string_view name;
    bool selfClosing = false;
};

std::size_t nameEnd(std::string_view text, std::size_t i)
{
    while (i < text.size() && isXmlNameChar(text[i])) {
        ++i;
    }
    return i;
}

/// Where the start tag whose name ends at `i` ends: after the first ">" outside quoted attribute values, or at the
/// end of the text.
std::size_t startTagEnd(std::string_view text, std::size_t i)
{
    char quote = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return text.size();
}

std::size_t endAfter(std::string_view text, std::size_t from, std::string_view marker)
{
    const std::size_t at = text.find(marker, from);
    return at == std::string_view::npos ? text.size() : at + marker.size();
}

/// The markup that starts at `text[i]` ('<'), or nullopt where the "<" starts none (it is then text).
std::optional<Markup> markupAt(std::string_view text, std::size_t i)
{
    const std::string_view rest = text.substr(i);
    if (rest.starts_with(kCdataOpen)) {
        return Markup{Markup::other, endAfter(text, i + kCdataOpen.size(), kCdataClose), {}};
    }
    if (rest.starts_with("<!--")) {
        return Markup{Markup::other, endAfter(text, i + 4, "-->"), {}};
    }
    if (rest.starts_with("<?")) {
        return Markup{Markup::other, endAfter(text, i + 2, "?>"), {}};
    }
    if (rest.starts_with("<!")) {
        return Markup{Markup::other, endAfter(text, i + 2, ">"), {}};
    }
    if (rest.starts_with("</") && rest.size() > 2 && isXmlNameStart(rest[2])) {
        const std::size_t end = nameEnd(text, i + 2);
        return Markup{Markup::endTag, endAfter(text, end, ">"), text.substr(i + 2, end - i - 2)};
    }
    if (rest.size() > 1 && isXmlNameStart(rest[1])) {
        const std::size_t end = nameEnd(text, i + 1);
        Markup tag{Markup::startTag, startTagEnd(text, end), text.substr(i + 1, end - i - 1)};
        tag.selfClosing = tag.end >= 2 && text[tag.end - 1] == '>' && text[tag.end - 2] == '/';
        return tag;
    }
    return std::nullopt;
}

/// Appends a start tag as it stands, but for the value of its `parameters` attribute, which is tidied.
void appendCleanStartTag(std::string& out, std::string_view tag)
{
    std::size_t i = nameEnd(tag, 1);
    while (i < tag.size()) {
        if (!isXmlNameStart(tag[i])) {
            ++i;
            continue;
        }
        const std::size_t nameStart = i;
        i = nameEnd(tag, i);
        const bool parameters = tag.substr(nameStart, i - nameStart) == "parameters";
        std::size_t j = i;
        while (j < tag.size() && isXmlSpace(tag[j])) {
            ++j;
        }
        if (j >= tag.size() || tag[j] != '=') {
            continue;
        }
        ++j;
        while (j < tag.size() && isXmlSpace(tag[j])) {
            ++j;
        }
        if (j >= tag.size() || (tag[j] != '"' && tag[j] != '\'')) {
            i = j;
            continue;
        }
        const std::size_t close = tag.find(tag[j], j + 1);
        if (close == std::string_view::npos) {
            break;
        }
        if (parameters) {
            out.append(tag.substr(0, j + 1));
            appendCleanParameters(out, tag.substr(j + 1, close - j - 1));
            tag.remove_prefix(close);
            i = 1;
        } else {
            i = close + 1;
        }
    }
    out.append(tag);
}

} // namespace

std::string validationMessage(const ValidationResult& result)
{
    std::string joined;
    for (const std::string& e : result.errors) {
        joined += (joined.empty() ? "" : "; ") + e;
    }
    return "L3 XML validation: " + joined;
}

bool declaresDoctype(std::string_view xml)
{
    std::string storage;
    const std::string_view markup = markupOf(xml, storage);
    for (std::size_t at = markup.find("<!"); at != std::string_view::npos; at = markup.find("<!", at + 2)) {
        if (markup.substr(at, 4) == "<!--") {
            const std::size_t end = markup.find("-->", at + 4);
            if (end == std::string_view::npos) {
                return false;
            }
            at = end;
            continue;
        }
        std::string word(markup.substr(at + 2, 7));
        for (char& c : word) {
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
        if (word.starts_with("DOCTYPE") || word.starts_with("ENTITY")) {
            return true;
        }
    }
    return false;
}

ValidationResult XmlValidator::validate(std::string_view xml) const
{
    ValidationResult result;
    auto problem = [&](std::string text) { result.errors.push_back(std::move(text)); };

    if (xml.empty()) {
        problem("XML vacío o inválido");
        result.isValid = false;
        return result;
    }
    const std::string_view whole = xml;
    std::string storage;
    xml = markupOf(whole, storage);
    if (!contains(xml, "<fmxmlsnippet")) {
        problem("Falta etiqueta de apertura <fmxmlsnippet>");
    }
    if (!contains(xml, "</fmxmlsnippet>")) {
        problem("Falta etiqueta de cierre </fmxmlsnippet>");
    }
    if (!contains(xml, "type=\"FMObjectList\"")) {
        problem("Falta atributo type=\"FMObjectList\"");
    }
    if (declaresDoctype(whole)) {
        problem(std::string(kDoctypeRefusal));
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
            // The names as a reader gets them: "x&amp;y" is one name, not two.
            const std::string decoded = decodeXmlReferences(std::string_view(params.data(), params.size()));
            const std::string_view list = decoded;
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

    for (const char32_t c : forbiddenCharacters(whole, xml)) {
        problem("Carácter " + codePointName(c) + " no permitido en XML");
    }

    result.isValid = result.errors.empty();
    return result;
}

std::string XmlValidator::clean(std::string_view xml) const
{
    std::string out;
    out.reserve(xml.size());
    std::string_view openElement; // the name of the start tag just written, when the last markup was one
    bool markupSeen = false;
    std::size_t i = 0;
    while (i < xml.size()) {
        std::optional<Markup> markup;
        std::size_t textEnd = i;
        for (; textEnd < xml.size(); ++textEnd) {
            if (xml[textEnd] == '<' && (markup = markupAt(xml, textEnd))) {
                break;
            }
        }
        std::string_view text = xml.substr(i, textEnd - i);
        if (trimEcmaSpace(text).empty()) {
            // White space between tags goes, but not where it is all an element holds: a <Text> of line ends is
            // the user's text.
            const bool elementText =
                !openElement.empty() && markup && markup->kind == Markup::endTag && markup->name == openElement;
            if (!elementText) {
                text = {};
            }
        } else {
            if (!markupSeen) {
                text = trimEcmaSpaceFront(text);
            }
            if (!markup) {
                text = trimEcmaSpaceBack(text);
            }
        }
        out.append(text);
        if (!markup) {
            break;
        }
        markupSeen = true;
        const std::string_view piece = xml.substr(textEnd, markup->end - textEnd);
        if (markup->kind == Markup::startTag) {
            appendCleanStartTag(out, piece);
            openElement = markup->selfClosing ? std::string_view{} : markup->name;
        } else {
            out.append(piece);
            openElement = {};
        }
        i = markup->end;
    }
    return out;
}

} // namespace sw
