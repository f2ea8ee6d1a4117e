/*
 * Tests the text helpers that stand between outside input and the rest of the program: counting
 * UTF-16 units, pricing a script by its length, limiting the depth and size of JSON, making
 * terminal control characters visible, and decoding exported bytes. Most tests are tables of input
 * and expected result. The decoder is also run on input cut into pieces, where the result must
 * equal decoding everything at once.
 */
#include "core/text/credit_estimate.h"
#include "core/text/export_decoding.h"
#include "core/text/json_text.h"
#include "core/text/terminal_text.h"
#include "core/text/utf16.h"

#include <gtest/gtest.h>
#include <random>

namespace sw {
namespace {

using namespace std::string_literals;

// Writes the low byte of each unit first, after the mark FF FE when asked for. For example, é
// (U+00E9) becomes E9 00, and 😀 becomes its two surrogates, four bytes in all.
std::string utf16le(std::u16string_view text, bool bom = true)
{
    std::string bytes = bom ? std::string("\xFF\xFE") : std::string();
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

TEST(Utf16, CountsCodeUnits)
{
    EXPECT_EQ(utf16Length(""), 0u);
    EXPECT_EQ(utf16Length("abc"), 3u);
    EXPECT_EQ(utf16Length("é€"), 2u);
    // One character of four UTF-8 bytes, but a surrogate pair in UTF-16, hence 2.
    EXPECT_EQ(utf16Length("😀"), 2u);
    // An invalid byte counts as one unit. The literal is split because "\xFFb" would be read as a
    // single, longer hex escape.
    EXPECT_EQ(utf16Length("a\xFF"
                          "b"),
              3u);
    // The limit is in UTF-16 units and the result in bytes. A limit of 3 has room for only half of
    // the emoji, so the prefix stays at 2 bytes; with 4 the whole emoji fits, giving 2 + 4 = 6.
    EXPECT_EQ(utf8PrefixBytes("ab😀c", 2), 2u);
    EXPECT_EQ(utf8PrefixBytes("ab😀c", 3), 2u) << "a character is never split";
    EXPECT_EQ(utf8PrefixBytes("ab😀c", 4), 6u);
    EXPECT_EQ(utf8PrefixBytes("ab", 1000), 2u);
}

TEST(CreditEstimate, GrowsWithTheLengthOfThePastedScript)
{
    struct Case
    {
        std::size_t units;
        std::int64_t credits;
    };

    // The values fit one credit plus one for each started block of 4000 whole groups of four
    // units. 16003 units hold 4000 groups and cost 2; 16004 hold 4001 and cost 3. Below four units
    // there is no whole group, so the price is 1.
    const Case cases[] = {{0, 1}, {3, 1}, {4, 2}, {16000, 2}, {16003, 2}, {16004, 3}, {32000, 3}, {32004, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(estimateCredits(std::string(c.units, 'x')), c.credits) << c.units;
    }
    // Characters count as UTF-16 code units, not bytes: 4 euro signs are 12 bytes but 4 units.
    EXPECT_EQ(estimateCredits("€€€€"), 2);
}

TEST(CreditEstimate, OnePriceForEveryMode)
{
    const std::string big(34000, 'x'); // a large pasted script: 4 credits to improve

    struct Case
    {
        const char* mode;
        std::string_view script;
        std::int64_t credits;
    };

    // Only "improve" depends on the script. An unknown mode costs 1 instead of failing.
    const Case cases[] = {
        {"generate", "", 1},
        {"generate", big, 1}, // a stray script does not make a generation dearer
        {"explain", big, 1},  // as the Explain button says
        {"improve", big, 4},
        {"improve", "", 1},
        {"other", big, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(generationCost(c.mode, c.script), c.credits) << c.mode;
    }
}

TEST(CreditEstimate, DetailedFeedbackHasACategoryAndTwentyCharactersOfNotes)
{
    const std::string nbsp = "\u00A0";
    // Exactly 20 characters, the shortest text that passes.
    EXPECT_TRUE(isDetailedFeedback(true, "It loops forever, 20"));
    EXPECT_FALSE(isDetailedFeedback(false, "It loops forever and never ends"));
    EXPECT_FALSE(isDetailedFeedback(true, "   It loops forever    ")) << "16 characters once trimmed";
    // Untrimmed this would be 38 characters. No-break spaces and plain blanks must both go, even
    // when mixed, which leaves the 5 of "short".
    EXPECT_FALSE(isDetailedFeedback(true, nbsp + nbsp + "short" + std::string(30, ' ') + nbsp));
    EXPECT_TRUE(isDetailedFeedback(true, "áéíóúáéíóúáéíóúáéíóú")) << "characters, not bytes";
    // 19 characters in 38 bytes, so a count of bytes would wrongly let it pass.
    EXPECT_FALSE(isDetailedFeedback(true, "áéíóúáéíóúáéíóúáéíó"));
}

TEST(JsonDepth, RefusesDeepNestingBeforeATreeIsBuilt)
{
    auto nested = [](int levels, char open, char close) {
        return std::string(static_cast<std::size_t>(levels), open)
               + std::string(static_cast<std::size_t>(levels), close);
    };

    struct Case
    {
        const char* label;
        std::string text;
        bool within;
    };

    // 256 levels are the deepest allowed. The 300 braces are never closed, which shows that the
    // depth is judged from the opening brackets alone.
    const Case cases[] = {
        {"256 arrays", nested(256, '[', ']'), true},
        {"257 arrays", nested(257, '[', ']'), false},
        {"100,000 arrays", nested(100000, '[', ']'), false},
        {"brackets inside a string do not count", "[\"" + std::string(1000, '[') + "\"]", true},
        {"an escaped quote does not end the string", "[\"\\\"" + std::string(1000, '{') + "\"]", true},
        {"objects count as arrays do", std::string(300, '{'), false},
        {"siblings do not add up", "[[1],[2],{\"a\":[3]}]", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jsonDepthWithin(c.text), c.within) << c.label;
        if (!c.within) {
            // The two parsers refuse in different ways: one returns a discarded value, the other
            // throws.
            EXPECT_TRUE(parseOutsideJson(c.text).is_discarded()) << c.label;
            EXPECT_THROW(parseJsonText(c.text), JsonTextError) << c.label;
        }
    }
    // A complete and well-formed document of 100,000 objects, so only its depth can be the reason
    // for refusing it.
    std::string deepObject;
    for (int i = 0; i < 100000; ++i) {
        deepObject += "{\"a\":";
    }
    EXPECT_TRUE(parseOutsideJson(deepObject + "1" + std::string(100000, '}')).is_discarded());
    EXPECT_EQ(parseOutsideJson(R"({"a":[1,{"b":2}]})")["a"][1]["b"], 2);

    // Many values in a flat list are counted before anything is built; commas in strings are text.
    EXPECT_TRUE(jsonItemsWithin(R"([{},{},{}])", 6)); // four brackets and two commas
    // The same text needs 6, so a limit of 5 is one too few.
    EXPECT_FALSE(jsonItemsWithin(R"([{},{},{}])", 5));
    EXPECT_TRUE(jsonItemsWithin(R"(["a,b,c,d,e"])", 1));
}

TEST(TerminalText, ControlSequencesAreShownNotObeyed)
{
    struct Case
    {
        const char* label;
        std::string text;
        std::string shown;
    };

    // Line feeds and tabs pass, while other control characters become visible text such as \x1B.
    // C2 9B is a control character in two bytes and is shown by its code point; C2 A0 starts with
    // the same byte but is left as it is. Some literals are split so that the next character does
    // not join the hex escape.
    const Case cases[] = {
        {"plain text with lines and tabs", "Año\n\tSet Field", "Año\n\tSet Field"},
        {"a colour escape", "\x1B[31mred", "\\x1B[31mred"},
        {"a title change ended by BEL", "\x1B]0;owned\x07", "\\x1B]0;owned\\x07"},
        {"a carriage return that hides a line", "safe\rrm -rf", "safe\\x0Drm -rf"},
        {"DEL", "a\x7F", "a\\x7F"},
        {"the 8-bit CSI",
         "\xC2\x9B"
         "2J",
         "\\u009B2J"},
        {"a no-break space is text",
         "a\xC2\xA0"
         "b",
         "a\xC2\xA0"
         "b"},
        {"a lone byte stays", "a\xC2", "a\xC2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapeTerminalControls(c.text), c.shown) << c.label;
    }
}

TEST(ExportDecoding, DecodesUtf16AndRepairsUtf8)
{
    struct Case
    {
        const char* label;
        std::string bytes;
        std::string text;
    };

    // Literals containing a NUL need the s suffix, or the string would end there. The number of
    // replacements matters: the cut sequence E2 82 gives one, but the overlong C0 AF gives two and
    // the encoded surrogate ED A0 80 gives three, one for each byte.
    const Case cases[] = {
        {"UTF-16 little-endian with its mark", utf16le(u"<FMSaveAsXML>é€😀"), "<FMSaveAsXML>é€😀"},
        {"a trailing odd byte is ignored", utf16le(u"ab") + "c", "ab"},
        {"an unpaired surrogate becomes U+FFFD",
         utf16le(u"a")
             + "\x00\xD8"
               "b\x00"s,
         "a\xEF\xBF\xBD"
         "b"},
        {"the mark alone", "\xFF\xFE", ""},
        {"UTF-8 as it is", "<a>é</a>", "<a>é</a>"},
        {"a UTF-8 mark stays", "\xEF\xBB\xBF<a/>", "\xEF\xBB\xBF<a/>"},
        {"a lone continuation byte", "a\x80z", "a\xEF\xBF\xBDz"},
        {"a cut sequence is one replacement", "a\xE2\x82z", "a\xEF\xBF\xBDz"},
        {"an overlong form", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a surrogate in UTF-8", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"UTF-16 big-endian is read as UTF-8", "\xFE\xFF\x00<"s, "\xEF\xBF\xBD\xEF\xBF\xBD\x00<"s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeExportBytes(c.bytes), c.text) << c.label;
        // Fed a piece at a time, cut anywhere (through a mark, a surrogate pair, a sequence): the same text.
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            ExportDecoder decoder;
            decoder.add(std::string_view(c.bytes).substr(0, cut));
            decoder.add(std::string_view(c.bytes).substr(cut));
            EXPECT_EQ(decoder.finish(), c.text) << c.label << ", cut at " << cut;
        }
    }
    EXPECT_EQ(decodeExportBytes(utf16le(u"<a>x</a>")), decodeExportBytes("<a>x</a>"));

    // Random bytes, with and without the UTF-16 mark, in random pieces: the pieces decode as the whole does.
    std::mt19937 random(20261216);
    // Even rounds start with the UTF-16 mark. The size may be 0, so an odd round can finish a
    // decoder that was never given anything.
    for (int round = 0; round < 400; ++round) {
        std::string bytes = round % 2 == 0 ? std::string("\xFF\xFE") : std::string();
        const std::size_t size = random() % 64;
        for (std::size_t i = 0; i < size; ++i) {
            // Mostly bytes that start, continue or break sequences and surrogates.
            static constexpr unsigned char kBytes[] = {'a',  0x00, 0x80, 0xBF, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xED,
                                                       0xA0, 0xF0, 0x9F, 0x98, 0xD8, 0xDC, 0xDF, 0xFF, 0xFE, 0xF4};
            bytes += static_cast<char>(kBytes[random() % sizeof kBytes]);
        }
        ExportDecoder decoder;
        // The last piece may ask for more than is left: substr shortens it, and the position may
        // then pass the end, which the loop condition allows.
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t piece = 1 + random() % 5;
            decoder.add(std::string_view(bytes).substr(at, piece));
            at += piece;
        }
        EXPECT_EQ(decoder.finish(), decodeExportBytes(bytes)) << "round " << round;
    }
}

} // namespace
} // namespace sw
