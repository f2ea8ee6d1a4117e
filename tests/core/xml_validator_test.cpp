/*
 * Tests the checker for clipboard XML and the cleaner that tidies the white space in it. The
 * checker must report exact messages in a fixed order, accept what the converter writes, and agree
 * with an RE2 pattern on random markup. The cleaner must leave CDATA sections as they are and
 * change nothing when run a second time. Both have to tell markup from text inside a CDATA
 * section, and many of the inputs aim at that border.
 */
#include "converter_support.h"
#include "core/xml/ecma_space.h"
#include "core/xml/xml_validator.h"

#include <gtest/gtest.h>
#include <random>
#include <re2/re2.h>

namespace sw {
namespace {

const std::string kOpen = R"(<fmxmlsnippet type="FMObjectList">)";
const std::string kClose = "</fmxmlsnippet>";

// The errors are compared as a whole list, so both wording and order count; an empty list means
// that the XML is valid.
struct ValidatorCase
{
    const char* label;
    std::string xml;
    std::vector<std::string> errors;
};

// GoogleTest finds this through the argument's namespace and prints the label for a failing case
// instead of the bytes of the struct.
void PrintTo(const ValidatorCase& c, std::ostream* os)
{
    *os << c.label;
}

class Validate : public ::testing::TestWithParam<ValidatorCase>
{};

TEST_P(Validate, FindsTheProblems)
{
    const ValidationResult result = XmlValidator().validate(GetParam().xml);
    EXPECT_EQ(result.errors, GetParam().errors);
    // Ties the flag to the list: valid exactly when nothing was reported.
    EXPECT_EQ(result.isValid, GetParam().errors.empty());
}

// The arity is a string, not a number, so that the cases can pass "002" or a value too large for
// any integer type. The calculation is already wrapped in CDATA, so only the arity and the
// parameters can cause a problem.
std::string customFunction(const std::string& arity, const std::string& parameters)
{
    return kOpen + R"(<CustomFunction id="1" functionArity=")" + arity + R"(" visible="True" name="F" parameters=")"
           + parameters + R"("><Calculation><![CDATA[1]]></Calculation></CustomFunction>)" + kClose;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(XmlValidator, Validate, ::testing::Values(
    ValidatorCase{"empty text", "", {"XML vacío o inválido"}},
    ValidatorCase{"an empty snippet is valid", kOpen + kClose, {}},
    ValidatorCase{"no envelope at all", "<Step enable=\"True\" id=\"1\" name=\"A\"></Step>",
         {"Falta etiqueta de apertura <fmxmlsnippet>", "Falta etiqueta de cierre </fmxmlsnippet>", "Falta atributo type=\"FMObjectList\""}},
    ValidatorCase{"calculations without CDATA, one problem each", kOpen + "<Calculation>1</Calculation><Calculation><![CDATA[2]]></Calculation><Calculation>3</Calculation>" + kClose,
         {"Calculation sin CDATA wrapper", "Calculation sin CDATA wrapper"}},
    ValidatorCase{"a split CDATA section is fine", kOpen + "<Calculation><![CDATA[a]]]]><![CDATA[>b]]></Calculation>" + kClose, {}},
    ValidatorCase{"an unclosed calculation is not checked", kOpen + "<Calculation>1" + kClose, {}},
    ValidatorCase{"arity 2 with two names", customFunction("2", "a;b"), {}},
    ValidatorCase{"a trailing semicolon counts two names against arity 3", customFunction("3", "a;b;"),
         {"functionArity (3) no coincide con número de parámetros (2)"}},
    ValidatorCase{"arity 1 with no parameters", customFunction("1", ""), {"functionArity (1) no coincide con parámetros vacíos"}},
    ValidatorCase{"arity 0 with no parameters", customFunction("0", ""), {}},
    ValidatorCase{"blank pieces do not count", customFunction("2", " a ;  ; b\u3000"), {}},
    ValidatorCase{"leading zeros", customFunction("002", "a;b"), {}},
    ValidatorCase{"an arity too large for 64 bits is a mismatch, not a crash", customFunction("123456789012345678901234567890", "a"),
         {"functionArity (123456789012345678901234567890) no coincide con número de parámetros (1)"}},
    ValidatorCase{"custom function without its attributes", kOpen + "<CustomFunction id=\"1\" name=\"F\"></CustomFunction>" + kClose,
         {"CustomFunction sin functionArity", "CustomFunction sin parameters"}},
    ValidatorCase{"a DOCTYPE", "<!DOCTYPE fmxmlsnippet [<!ENTITY x \"y\">]>" + kOpen + kClose,
         {"This XML declares a DOCTYPE; FileMaker clipboard XML never does."}},
    ValidatorCase{"an entity declaration in lower case", kOpen + "<!entity x \"y\">" + kClose,
         {"This XML declares a DOCTYPE; FileMaker clipboard XML never does."}},
    ValidatorCase{"a DOCTYPE inside a comment or a calculation is text",
         kOpen + "<!-- <!DOCTYPE x> --><Calculation><![CDATA[\"<!DOCTYPE x>\"]]></Calculation>" + kClose, {}},
    ValidatorCase{"steps are numbered", kOpen + R"(<Step enable="True" id="1" name="A"></Step><Step enable="True" name="B"></Step><Step id="3"></Step>)" + kClose,
         {"Step 2 sin atributo id", "Step 3 sin atributo name", "Step 3 sin atributo enable"}}
));

// clang-format on

TEST(XmlValidator, AcceptsEverythingTheConverterWrites)
{
    FmXmlConverter converter(false);
    // The value "]]>" makes the converter split its CDATA section, so the checker has to accept a
    // calculation made of two sections. The If with a nested step adds a block.
    const std::string xml =
        converter.convert(Json{{"steps",
                                {{{"step", "If"}, {"condition", "1"}, {"steps", {{{"step", "Beep"}}}}},
                                 {{"step", "Set Variable"}, {"value", "]]>"}}}}});
    EXPECT_TRUE(XmlValidator().validate(xml).isValid);
    EXPECT_TRUE(
        XmlValidator().validate(converter.convertCustomFunction({{"name", "F"}, {"parameters", "a; b"}})).isValid);
}

TEST(XmlValidator, CalculationScanMatchesThePattern)
{
    // The delimiter scan must flag exactly the matches of <Calculation>(.*?)</Calculation> that lack CDATA, in the
    // markup: what a closed CDATA section holds is text, never structure.
    RE2::Options options;
    // Latin-1 makes the pattern work byte by byte instead of decoding UTF-8.
    options.set_encoding(RE2::Options::EncodingLatin1);
    // Lets the dot match a line break, which is one of the random pieces; otherwise a calculation
    // spread over two lines would be missed.
    options.set_dot_nl(true);
    const RE2 pattern("<Calculation>(.*?)</Calculation>", options);
    const RE2 cdata("<!\\[CDATA\\[.*?\\]\\]>", options);
    // Includes a tag cut short, and opening and closing marks that can land in any order, so
    // unclosed and misplaced sections come up often.
    const char* pieces[] = {"<Calculation>", "</Calculation>", "<![CDATA[", "]]>", "x", "<Calc", "\n"};
    std::mt19937 random(7);
    for (int round = 0; round < 5000; ++round) {
        std::string body;
        const int n = static_cast<int>(random() % 10);
        for (int i = 0; i < n; ++i) {
            body += pieces[random() % std::size(pieces)];
        }
        std::string markup = body;
        // Empties each closed section but keeps its marks. Tags inside it vanish and cannot pair
        // up with real ones, while the calculation around it still counts as wrapped. A section
        // that is never closed does not match and stays as it was.
        RE2::GlobalReplace(&markup, cdata, "<![CDATA[]]>");
        std::size_t expected = 0;
        re2::StringPiece rest(markup);
        re2::StringPiece inner;
        // Each match moves rest past its closing tag, so calculations are counted one after
        // another without overlap.
        while (RE2::FindAndConsume(&rest, pattern, &inner)) {
            const std::string_view text(inner.data(), inner.size());
            // Adds 1 if either mark is absent. "<Calculation>x</Calculation>" adds 1, while a
            // calculation holding an emptied section adds 0.
            expected += text.find("<![CDATA[") == std::string_view::npos || text.find("]]>") == std::string_view::npos;
        }
        // The envelope is complete and the pieces hold no steps or functions, so the number of
        // errors can be compared directly with the number of bad calculations.
        const ValidationResult result = XmlValidator().validate(kOpen + body + kClose);
        ASSERT_EQ(result.errors.size(), expected) << body;
    }
}

TEST(XmlValidator, GiantCalculationValidatesInOnePass)
{
    // 20 MB in one calculation: a backtracking matcher would overflow its stack; the scan is linear.
    std::string calc(20 * 1024 * 1024, 'x');
    const std::string xml = kOpen + "<Step enable=\"True\" id=\"1\" name=\"A\"><Calculation><![CDATA[" + calc
                            + "]]></Calculation></Step>" + kClose;
    EXPECT_TRUE(XmlValidator().validate(xml).isValid);
    // The same size without the wrapper, so the path that reports a problem is exercised at this
    // length too.
    const std::string broken = kOpen + "<Calculation>" + calc + "</Calculation>" + kClose;
    EXPECT_EQ(XmlValidator().validate(broken).errors, std::vector<std::string>{"Calculation sin CDATA wrapper"});
}

struct CleanCase
{
    const char* label;
    std::string input;
    std::string expected;
};

TEST(XmlValidatorClean, NormalisesWhatLiesBetweenTags)
{
    // White space goes only where it fills the whole gap between two tags; " x " inside <c> keeps
    // its blanks. In a parameters attribute, each semicolon between names is followed by exactly
    // one blank, and a trailing semicolon is dropped with the blanks after it, though not those
    // before: "a ;   b;c  ;  " becomes "a ; b; c  ". Inside CDATA even text that looks like such
    // an attribute stays.
    const CleanCase cases[] = {
        {"empty", "", ""},
        {"line breaks between elements", "  <a>\r\n\t<b/>\n  <c> x </c>\n</a>\n", "<a><b/><c> x </c></a>"},
        {"unicode spaces count as white space", "<a>\u00a0\u2003<b/></a>\u3000", "<a><b/></a>"},
        {"parameters",
         R"(<CustomFunction parameters="x;y;" name="F">)",
         R"(<CustomFunction parameters="x; y" name="F">)"},
        {"parameters with blanks", R"(<F parameters="a ;   b;c  ;  ">)", R"(<F parameters="a ; b; c  ">)"},
        {"empty parameters", R"(<F parameters="">)", R"(<F parameters="">)"},
        {"CDATA is left alone",
         "<a><![CDATA[if ( a >  < b ) parameters=\"x;y\"]]></a>",
         "<a><![CDATA[if ( a >  < b ) parameters=\"x;y\"]]></a>"},
        {"an unclosed CDATA runs to the end", "<a> <![CDATA[ > < ", "<a><![CDATA[ > < "},
    };
    for (const CleanCase& c : cases) {
        EXPECT_EQ(XmlValidator().clean(c.input), c.expected) << c.label;
    }
}

TEST(XmlValidatorClean, OnlyRemovesWhiteSpaceAndIsStable)
{
    // On any mix of markup and text the cleaner removes white space and nothing else, and a second run changes
    // nothing more.
    const char* pieces[] = {"<a>",
                            "</a>",
                            "<b x=\"1 > 2\"/>",
                            "<![CDATA[",
                            "]]>",
                            " ",
                            "\n",
                            "\t",
                            "\r",
                            "x",
                            "<",
                            ">",
                            "\xC2\xA0",
                            "<!--",
                            "-->",
                            "<?p?>"};
    // ecmaSpaceAt gives the length in bytes of the white space at a position, or 0 if there is
    // none, so a no-break space of two bytes is skipped as a whole.
    auto withoutSpace = [](std::string_view text) {
        std::string out;
        for (std::size_t i = 0; i < text.size();) {
            if (std::size_t n = ecmaSpaceAt(text, i)) {
                i += n;
            } else {
                out += text[i++];
            }
        }
        return out;
    };
    std::mt19937 random(11);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        // May be 0, so the empty text is among the inputs. None of the pieces contains a
        // parameters attribute, whose semicolons the cleaner may drop; that is why the strict
        // comparison below can hold.
        const int n = static_cast<int>(random() % 14);
        for (int i = 0; i < n; ++i) {
            text += pieces[random() % std::size(pieces)];
        }
        const std::string cleaned = XmlValidator().clean(text);
        // Equal once stripped of white space means that every other byte is still there, in the
        // same order.
        ASSERT_EQ(withoutSpace(cleaned), withoutSpace(text)) << text;
        // Cleaning must reach its final form in one run: removing a gap must not create a new one
        // that a second run would remove.
        ASSERT_EQ(XmlValidator().clean(cleaned), cleaned) << text;
    }
}

} // namespace
} // namespace sw
