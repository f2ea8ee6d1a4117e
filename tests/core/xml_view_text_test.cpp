// What the XML view and the explain tab compute from text: highlight runs against highlight.js's own output
// (read from ../shared/fixtures at test time), the pretty printer, and the improvement request built from an
// explanation.
#include "core/text/fix_request.h"
#include "core/xml/xml_highlight.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sw {
namespace {

/// The class path ("", "tag", "tag/name", ...) of every byte, from highlight.js's tree.
void classesOfTree(const nlohmann::json& nodes, const std::string& path, std::vector<std::string>& out)
{
    // A node is either a text leaf or a classed element with children. The recursion extends the
    // path on the way down, so for a "tag" node holding the text "<" and a "name" child holding
    // "a", the result is "tag", "tag/name".
    for (const nlohmann::json& node : nodes) {
        if (node.contains("text")) {
            // size() counts UTF-8 bytes, not characters, so a two-byte letter adds two entries and
            // the vector stays in step with the byte offsets of our runs.
            out.insert(out.end(), node["text"].get<std::string>().size(), path);
        } else {
            const std::string cls = node["class"].get<std::string>();
            classesOfTree(node["children"], path.empty() ? cls : path + "/" + cls, out);
        }
    }
}

/// The same from our runs.
std::vector<std::string> classesOfRuns(std::string_view text)
{
    // Bytes that no run covers keep the empty string, which is also the path of text outside every
    // class in the tree.
    std::vector<std::string> out(text.size());
    for (const XmlRun& run : highlightXml(text)) {
        // A run is half-open: the byte at end belongs to whatever follows.
        for (std::size_t i = run.begin; i < run.end; ++i) {
            out[i] = run.outer == XmlClass::none
                         ? std::string(xmlClassName(run.cls))
                         : std::string(xmlClassName(run.outer)) + "/" + std::string(xmlClassName(run.cls));
        }
    }
    return out;
}

// Both sides are spread out to one class per byte, so it doesn't matter how either one cuts the
// text into pieces.
TEST(XmlHighlight, ClassesEveryCharacterAsHighlightJsDoes)
{
    std::ifstream in(STEPWRIGHT_HLJS_TOKENS_FILE);
    // Without the fixture there is nothing to compare against, so the test is skipped instead of
    // failed.
    if (!in) {
        GTEST_SKIP() << "no fixture at " << STEPWRIGHT_HLJS_TOKENS_FILE;
    }
    const nlohmann::json data = nlohmann::json::parse(in);
    for (const char* sample : {"sample", "extraSample"}) {
        const std::string input = data[sample]["input"].get<std::string>();
        std::vector<std::string> expected;
        classesOfTree(data[sample]["tree"], "", expected);
        // This must hold before the loop below, which uses one byte index for both vectors. It
        // also shows that the tree accounts for the whole input.
        ASSERT_EQ(expected.size(), input.size()) << sample;
        const std::vector<std::string> actual = classesOfRuns(input);
        for (std::size_t i = 0; i < input.size(); ++i) {
            // Stops at the first difference, because one misplaced run would otherwise report
            // every byte after it. The message shows the next 20 bytes of input to locate the
            // spot.
            ASSERT_EQ(actual[i], expected[i]) << sample << " at byte " << i << ": ..." << input.substr(i, 20);
        }
    }
}

// Unfinished markup still gets classes for the part that can be recognised, and the rest stays
// plain.
TEST(XmlHighlight, HostileTextIsClassedAsFarAsItGoes)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> classes; ///< per byte, "" for plain
    };

    const auto repeat = [](std::size_t n, const char* cls) { return std::vector<std::string>(n, cls); };
    // Concatenates the pieces in order, so an expected value reads from left to right like its
    // text.
    const auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    // In the fourth case the seven bytes are <, a, a space, x and =, then the quote and the 1,
    // which form an unclosed string of two. An open comment is classed to its end, but an open
    // CDATA section stays plain for all 17 bytes, including the tag and entity inside it. &#x; has
    // no digits and is plain, while &#12; is a symbol.
    const Case cases[] = {
        {"", {}},
        {"<", repeat(1, "")},
        {"<a", join({repeat(1, "tag"), repeat(1, "tag/name")})},
        {"<a x=\"1",
         join({repeat(1, "tag"),
               repeat(1, "tag/name"),
               repeat(1, "tag"),
               repeat(1, "tag/attr"),
               repeat(1, "tag"),
               repeat(2, "tag/string")})},
        {"<!-- open", repeat(9, "comment")},
        {"<![CDATA[<a>&amp;", repeat(17, "")},
        {"a & b", repeat(5, "")},
        {"&#x;&#12;", join({repeat(4, ""), repeat(5, "symbol")})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classesOfRuns(c.text), c.classes) << c.text;
    }
}

// Only text with a single well-formed root is laid out anew; anything else comes back byte for
// byte. CDATA and text content stay on the line of their element, since added blanks would change
// the data.
TEST(XmlFormat, IndentsByTwoSpacesOrLeavesTheTextAlone)
{
    struct Case
    {
        const char* input;
        const char* output;
    };

    const Case cases[] = {
        {"<a><b x=\"1\"/><c><![CDATA[x < y]]></c></a>", "<a>\n  <b x=\"1\" />\n  <c><![CDATA[x < y]]></c>\n</a>"},
        {"<a><b/></a><c/>", "<a><b/></a><c/>"}, // two roots
        {"<a><b></a>", "<a><b></a>"},           // not well-formed
        {"", ""},
        {"plain prose", "plain prose"},
        {"<a>caf\xC3\xA9 &amp; t\xC3\xA9</a>", "<a>caf\xC3\xA9 &amp; t\xC3\xA9</a>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatXml(c.input), c.output) << c.input;
    }
}

// The heading counts in English and Spanish and in any case, but a statement that nothing was
// detected outweighs it, as the third and fourth cases show.
TEST(FixRequest, ProblemsAreDetectedByTheirWords)
{
    const std::pair<const char*, bool> cases[] = {
        {"### Problems detected\n- x", true},
        {"PROBLEMAS DETECTADOS: uno", true},
        {"Problems detected: none. No issues detected.", false},
        {"problemas detectados; no se detectaron otros", false},
        {"All good.", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(explanationHasProblems(text), expected) << text;
    }
}

TEST(FixRequest, ExplanationBecomesTheImprovementRequest)
{
    const std::string head = "Fix the issues listed below. Prioritize correctness \xE2\x80\x94 if a fix risks "
                             "introducing a bug, skip it. Only modify what is directly needed to resolve each "
                             "issue; do not rewrite or restructure beyond what each fix requires.\n\n"
                             "PROBLEMS (must fix):\n";

    struct Case
    {
        const char* name;
        const char* explanation;
        std::string request;
    };

    // In the first case the text before the rule is dropped, the Markdown signs are stripped, and
    // the part from Suggestions on moves under its own heading. That heading is left out when
    // there are no suggestions. The literals are split after \xBF because the F, e and c of Fecha
    // are hex digits and would be read as part of the escape.
    const Case cases[] = {
        {"introduction dropped, both parts",
         "This script loops.\n\n---\n### Problems detected\n- **No** error `capture`\n\n## Suggestions\n- Use *Exit "
         "Loop If*\n",
         head
             + "Problems detected\n- No error capture\n\nSUGGESTIONS (apply only if safe):\nSuggestions\n- Use "
               "Exit Loop If"},
        {"no suggestions, code block removed",
         "Problems:\n```\nSet Field [ x ]\n```\n- missing commit",
         head + "Problems:\n\n- missing commit"},
        {"Spanish letters kept, control characters removed",
         "Problemas detectados\n- El campo A\xC3\xB1o no existe\x07\r\n- \xC2\xBF"
         "Fecha?",
         head
             + "Problemas detectados\n- El campo A\xC3\xB1o no existe\n- \xC2\xBF"
               "Fecha?"},
        {"runs of empty lines shortened, trailing blanks dropped",
         "Problems   \n\n\n\n- one  \n",
         head + "Problems\n\n- one"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fixIssuesRequest(c.explanation), c.request) << c.name;
    }
}

} // namespace
} // namespace sw
