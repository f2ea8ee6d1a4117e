/*
 * Checks how an update feed is read and how an update is chosen from it. parseAppcast() turns the
 * XML into items or an error text, and bestUpdate() picks from those items by the installed
 * version and the system version. compareVersions() is tested by itself, since its ordering is not
 * that of plain text.
 */
#include "core/update/appcast.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

TEST(Appcast, ComparesVersionsAsTheUpdateFrameworkDoes)
{
    struct Case
    {
        const char* a;
        const char* b;
        int order;
    };

    const Case cases[] = {
        {"1.0", "1.0", 0},
        {"1.0", "1.1", -1},
        {"1.10", "1.9", 1},   // numbers, not text
        {"1.0", "1.0.1", -1}, // going on with a number is later
        {"1.0b1", "1.0", -1}, // going on with letters is a pre-release
        {"1.0b2", "1.0b10", -1},
        {"1.0a1", "1.0b1", -1},
        {"2", "10", -1},
        {"1.0.0", "1.0", 1},
        {"007", "7", 0},                                           // leading zeros
        {"99999999999999999999999", "99999999999999999999998", 1}, // longer than any integer type
        {"", "1", -1},
        {"", "", 0},
        {"1.2.0", "1.2.0b1", 1},
    };
    for (const Case& c : cases) {
        // Each pair is compared both ways round, so an order that holds in one direction only is
        // caught. Just the sign of the result counts, and the expression below reduces it to -1, 0
        // or 1.
        const int forward = compareVersions(c.a, c.b);
        const int backward = compareVersions(c.b, c.a);
        EXPECT_EQ((forward > 0) - (forward < 0), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ((backward > 0) - (backward < 0), -c.order) << c.b << " vs " << c.a;
    }
}

TEST(Appcast, ReadsItemsFromElementsOrEnclosureAttributes)
{
    // Four items go in and two come out: the one without an enclosure and the one without a
    // version are left out without failing the feed. The first gives its version as an attribute
    // of the enclosure, the second as an element.
    const AppcastReading reading = parseAppcast(R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>
  <item><title>Old style</title>
    <enclosure url="https://x/a.deb" length="123" sparkle:version="41" sparkle:shortVersionString="1.4"
               sparkle:edSignature="c2ln"/></item>
  <item><sparkle:version>42</sparkle:version><sparkle:minimumSystemVersion>11</sparkle:minimumSystemVersion>
    <description><![CDATA[<b>New</b>]]></description><enclosure url="https://x/b.deb" length="12x"/></item>
  <item><title>No enclosure</title><sparkle:version>50</sparkle:version></item>
  <item><title>No version</title><enclosure url="https://x/c.deb"/></item>
</channel></rss>)");
    ASSERT_TRUE(reading.appcast) << reading.error;
    const std::vector<AppcastItem>& items = reading.appcast->items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].version, "41");
    EXPECT_EQ(items[0].displayVersion, "1.4");
    EXPECT_EQ(items[0].length, std::optional<std::uint64_t>(123));
    EXPECT_EQ(items[0].edSignature, "c2ln");
    EXPECT_EQ(items[1].displayVersion, "42"); // the build version when no display version is given
    EXPECT_EQ(items[1].length, std::nullopt); // not a number
    EXPECT_EQ(items[1].releaseNotes, "<b>New</b>");
    EXPECT_EQ(items[1].minimumSystemVersion, "11");

    // Version 42 asks for system 11, which 12 satisfies, so it wins over 41.
    EXPECT_EQ(bestUpdate(*reading.appcast, "40", "12")->version, "42");
    EXPECT_EQ(bestUpdate(*reading.appcast, "40", "10.15")->version, "41"); // 42 needs a newer system
    // Neither item is newer than the installed 42, and a null pointer says so.
    EXPECT_EQ(bestUpdate(*reading.appcast, "42", "12"), nullptr);
}

TEST(Appcast, ATextThatIsNotAFeedIsAnError)
{
    for (const char* text : {"", "not xml", "<html/>", "<rss><item/></rss>", "<rss><channel>"}) {
        const AppcastReading reading = parseAppcast(text);
        EXPECT_FALSE(reading.appcast) << text;
        EXPECT_FALSE(reading.error.empty()) << text;
    }
    // A channel without items is a valid feed with nothing in it, not an error.
    const AppcastReading empty = parseAppcast("<rss><channel/></rss>");
    ASSERT_TRUE(empty.appcast);
    EXPECT_TRUE(empty.appcast->items.empty());
}

} // namespace
} // namespace sw
