/*
 * Reads a step kept as XML text into a pugixml tree, checks it and writes it back from its nodes;
 * it also compares two such trees. Writing and comparing use the same test for which text counts,
 * so layout blanks neither reach the output nor make two elements differ. Both recurse once per
 * element level, so a tree of unknown depth has to pass nestsWithin first, as writeVerbatimStep
 * arranges.
 */
#include "core/steps/step_element.h"

#include "core/steps/step_xml.h"
#include "core/text/xml_text.h"

#include <pugixml.hpp>
#include <vector>

namespace sw::detail {

namespace {

bool isText(const pugi::xml_node& node)
{
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

bool isBlank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

/// Whether a text node counts: blank text between elements, or beside a CDATA section, is layout.
bool counts(const pugi::xml_node& text)
{
    if (text.type() == pugi::node_cdata || !isBlank(text.value())) {
        return true;
    }
    // Blank text with no element or CDATA beside it is content: the space in <Text> </Text> is
    // kept, while a line break before a child element is dropped.
    for (const pugi::xml_node& sibling : text.parent().children()) {
        if (sibling != text && (sibling.type() == pugi::node_element || sibling.type() == pugi::node_cdata)) {
            return false;
        }
    }
    return true;
}

// Joins the counting pieces in order, so "ab" as plain text equals "a" followed by a CDATA section
// holding "b".
std::string textOf(const pugi::xml_node& element)
{
    std::string text;
    for (const pugi::xml_node& child : element.children()) {
        if (isText(child) && counts(child)) {
            text.append(child.value());
        }
    }
    return text;
}

std::vector<pugi::xml_node> elementsOf(const pugi::xml_node& element)
{
    std::vector<pugi::xml_node> elements;
    for (const pugi::xml_node& child : element.children()) {
        if (child.type() == pugi::node_element) {
            elements.push_back(child);
        }
    }
    return elements;
}

} // namespace

// Keeps its own stack instead of recursing, so measuring a very deep tree cannot exhaust the call
// stack. With levels = 1, a child element is queued at depth 2, and 2 > 1 gives false.
bool nestsWithin(const pugi::xml_node& element, int levels)
{
    std::vector<std::pair<pugi::xml_node, int>> pending{{element, 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > levels) {
            return false;
        }
        for (const pugi::xml_node& child : node.children()) {
            if (child.type() == pugi::node_element) {
                pending.emplace_back(child, depth + 1);
            }
        }
    }
    return true;
}

unsigned int fileMakerParseOptions()
{
    return pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol
           | pugi::parse_ws_pcdata_single;
}

void writeElement(const pugi::xml_node& element, std::string& out)
{
    out += '<';
    out.append(element.name());
    for (const pugi::xml_attribute& a : element.attributes()) {
        out += ' ';
        out.append(a.name());
        out.append("=\"");
        appendXmlAttribute(out, a.value());
        out += '"';
    }
    // The start tag's ">" is held back until the first child that counts, so an element holding
    // nothing but layout closes as "/>".
    bool empty = true;
    for (const pugi::xml_node& child : element.children()) {
        if (child.type() == pugi::node_element) {
            out.append(empty ? ">" : "");
            empty = false;
            writeElement(child, out);
        } else if (isText(child) && counts(child)) {
            out.append(empty ? ">" : "");
            empty = false;
            if (child.type() == pugi::node_cdata) {
                out.append("<![CDATA[");
                appendCdataText(out, child.value());
                out.append("]]>");
            } else {
                appendXmlText(out, child.value());
            }
        }
    }
    if (empty) {
        out.append("/>");
        return;
    }
    out.append("</");
    out.append(element.name());
    out += '>';
}

bool sameElement(const pugi::xml_node& a, const pugi::xml_node& b)
{
    if (std::string_view(a.name()) != b.name()) {
        return false;
    }
    // The loop proves that b has each attribute of a; the count then rules out extras in b. If a
    // has one attribute and b has that one plus another, the loop passes but 1 differs from 2.
    std::size_t attributes = 0;
    for (const pugi::xml_attribute& attribute : a.attributes()) {
        const pugi::xml_attribute other = b.attribute(attribute.name());
        if (!other || std::string_view(attribute.value()) != other.value()) {
            return false;
        }
        ++attributes;
    }
    if (attributes != static_cast<std::size_t>(std::distance(b.attributes_begin(), b.attributes_end()))) {
        return false;
    }
    // Text is compared as one joined string, so its position among the child elements does not
    // matter: x<a/> equals <a/>x.
    if (textOf(a) != textOf(b)) {
        return false;
    }
    const std::vector<pugi::xml_node> left = elementsOf(a);
    const std::vector<pugi::xml_node> right = elementsOf(b);
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (!sameElement(left[i], right[i])) {
            return false;
        }
    }
    return true;
}

void writeVerbatimStep(std::string_view xml, const JsonPath& path, std::string& out)
{
    checkWritableText(xml, path);
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(xml.data(), xml.size(), fileMakerParseOptions(), pugi::encoding_utf8);
    if (!parsed) {
        throwConversionError(path, std::string("not well-formed XML: ") + parsed.description());
    }
    const pugi::xml_node step = document.first_child();
    // The parse options keep comments, declarations and document types out of the tree, so a
    // declaration ahead of the Step does not become the first child here.
    if (step.type() != pugi::node_element || std::string_view(step.name()) != "Step"
        || step.next_sibling() != pugi::xml_node()) {
        throwConversionError(path, "must be one Step element");
    }
    // Must come before writeElement, which recurses as deep as the elements nest.
    if (!nestsWithin(step, kMaxElementDepth)) {
        throwConversionError(path, "elements nested deeper than " + std::to_string(kMaxElementDepth) + " levels");
    }
    // Output starts after the last check, so a rejected step leaves out unchanged.
    writeElement(step, out);
}

} // namespace sw::detail
