#include "text/credit_estimate.h"
#include "text/export_decoding.h"
#include "text/utf16.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

using namespace std::string_literals;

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
    EXPECT_EQ(utf16Length("😀"), 2u);
    EXPECT_EQ(utf16Length("a\xFF"
                          "b"),
              3u);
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

    const Case cases[] = {{0, 1}, {3, 1}, {4, 2}, {16000, 2}, {16003, 2}, {16004, 3}, {32000, 3}, {32004, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(estimateCredits(std::string(c.units, 'x')), c.credits) << c.units;
    }
    // Characters count as UTF-16 code units, not bytes: 4 euro signs are 12 bytes but 4 units.
    EXPECT_EQ(estimateCredits("€€€€"), 2);
}

TEST(ExportDecoding, DecodesUtf16AndRepairsUtf8)
{
    struct Case
    {
        const char* label;
        std::string bytes;
        std::string text;
    };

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
    }
    EXPECT_EQ(decodeExportBytes(utf16le(u"<a>x</a>")), decodeExportBytes("<a>x</a>"));
}

} // namespace
} // namespace sw
