/*
 * Tests how a calculation's text is changed when it is written to XML, and how a locale name
 * decides between decimal point and comma. A table fixes the known cases for both kinds of region.
 * Two further tests compare the hand-written scans with RE2 patterns that define the same rule,
 * one of them on random texts. Expected texts go through the same wrapping helper, so each
 * comparison covers the whole written element.
 */
#include "converter_support.h"
#include "core/text/locale_region.h"

#include <gtest/gtest.h>
#include <random>
#include <re2/re2.h>

namespace sw {
namespace {

/// What the converter writes for a calculation.
std::string wrapped(bool commaDecimal, std::string_view calculation)
{
    std::string out;
    StepXml(out, commaDecimal).calculation(calculation);
    return out;
}

using test::calc;

struct WrapCase
{
    const char* input;
    const char* us;     ///< written with a dot region
    const char* german; ///< written with a comma region
};

TEST(WrapCalc, RewritesQuotesCdataEndsAndBareDecimals)
{
    // The decimal point changes only if the whole text is ASCII digits, one point and digits
    // again: "3.14" becomes "3,14", but a sign, a blank or an operator leaves it alone. Doubled
    // quotes collapse only around text whose ends are not blanks or operators, so the " & $name &
    // " between two empty texts is kept. "]]>" is split over two CDATA sections, since it would
    // otherwise end the first.
    const WrapCase cases[] = {
        {"3.14", "3.14", "3,14"},
        {"10.0", "10.0", "10,0"},
        {"3.14 * 2", "3.14 * 2", "3.14 * 2"},
        {"-3.14", "-3.14", "-3.14"},
        {" 3.14", " 3.14", " 3.14"},
        {"3.", "3.", "3."},
        {".5", ".5", ".5"},
        {"1.2.3", "1.2.3", "1.2.3"},
        {"١.٢", "١.٢", "١.٢"},
        {"\"\"Hello\"\"", "\"Hello\"", "\"Hello\""},
        {"\"\"\"\"", "\"\"\"\"", "\"\"\"\""},
        {"\"\"a\"\" & \"\"b\"\"", "\"a\" & \"b\"", "\"a\" & \"b\""},
        // Empty texts beside operators and separators are FileMaker's own: never joined into one text.
        {"If ( $x = \"\" ; \"\" ; $x )", "If ( $x = \"\" ; \"\" ; $x )", "If ( $x = \"\" ; \"\" ; $x )"},
        {"\"\" & $name & \"\"", "\"\" & $name & \"\"", "\"\" & $name & \"\""},
        {"\"\"&$a&\"\"", "\"\"&$a&\"\"", "\"\"&$a&\"\""},
        {"\"\"Hello World\"\"", "\"Hello World\"", "\"Hello World\""},
        {"x ]]> y", "x ]]]]><![CDATA[> y", "x ]]]]><![CDATA[> y"},
        {"]]>]]>", "]]]]><![CDATA[>]]]]><![CDATA[>", "]]]]><![CDATA[>]]]]><![CDATA[>"},
        {"", "", ""},
    };
    const bool us = false;
    const bool german = true;
    for (const WrapCase& c : cases) {
        EXPECT_EQ(wrapped(us, c.input), calc(c.us)) << c.input;
        EXPECT_EQ(wrapped(german, c.input), calc(c.german)) << c.input;
    }
}

TEST(WrapCalc, QuoteCollapsingMatchesThePattern)
{
    // The collapsing scan must give exactly what the pattern ""([^"]+)"" replaced globally gives, for a text that
    // neither starts nor ends with a blank, an operator or a separator.
    const std::string edge = R"([^" \t\r\n;&+\-*/=<>(),\[\]^{}])";
    // A single character needs its own alternative, because the second one asks for an edge
    // character at both ends and so for at least two.
    const RE2 pattern("\"\"(" + edge + "|" + edge + "[^\"]*" + edge + ")\"\"");
    ASSERT_TRUE(pattern.ok()) << pattern.error();
    std::mt19937 random(20261215);
    // The quote is listed three times to make doubled quotes frequent. The array has no
    // terminating NUL, so sizeof gives the number of characters to choose from.
    const char alphabet[] = {'"', '"', '"', 'a', ' ', ']', '>', '.', '1', ';', '&'};
    // Passed as the comma flag: false keeps the dot, so a text like "1.1" is not changed by the
    // other rule.
    const bool converter = false;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 16);
        for (int i = 0; i < length; ++i) {
            text += alphabet[random() % sizeof alphabet];
        }
        // These texts would also be split into two CDATA sections, which the pattern knows nothing
        // about.
        if (text.find("]]>") != std::string::npos) {
            continue;
        }
        std::string expected = text;
        RE2::GlobalReplace(&expected, pattern, "\"\\1\"");
        ASSERT_EQ(wrapped(converter, text), calc(expected)) << "input: " << text;
    }
}

TEST(WrapCalc, BareDecimalCheckMatchesThePattern)
{
    // In RE2 the dollar sign matches only at the very end of the text by default, so "1.5"
    // followed by a line break is not a bare decimal.
    const RE2 pattern("^\\d+\\.\\d+$");
    const bool german = true;
    for (std::string text :
         {"1.5", "12.", "1..5", "a1.5", "1.5a", "0.0", "00.00", "1.5\n", "1.5.", "1,5", "12345.678"}) {
        std::string expected = text;
        if (RE2::FullMatch(text, pattern)) {
            // The match guarantees that there is a point to find.
            expected[expected.find('.')] = ',';
        }
        EXPECT_EQ(wrapped(german, text), calc(expected)) << text;
    }
}

TEST(DecimalCommaRegion, FollowsTheRegionNotTheLanguage)
{
    struct RegionCase
    {
        const char* locale;
        bool comma;
    };

    // The region decides: en_DE uses a comma although en_US does not, and es-AR and es_MX differ
    // within one language. A name without a region, such as "de", gives the dot. Either separator
    // works, case does not matter, a script part like Latn is passed over, and what follows a
    // point or an at sign is ignored.
    const RegionCase cases[] = {
        {"de_DE", true},
        {"es-AR", true},
        {"en_US", false},
        {"es_MX", false},
        {"en_DE", true},
        {"de", false},
        {"", false},
        {"de_de", true},
        {"de_DE.UTF-8", true},
        {"sr_RS@latin", true},
        {"C.UTF-8", false},
        {"C", false},
        {"zh-Hant-TW", false},
        {"pt-Latn-BR", true},
        {"fr_CA", false},
        {"_", false},
    };
    for (const RegionCase& c : cases) {
        EXPECT_EQ(isCommaDecimalRegion(c.locale), c.comma) << c.locale;
    }
}

} // namespace
} // namespace sw
