/*
 * Turns an update feed into a list of releases and picks the one to offer. Parsing gives either
 * the list or an error sentence. Selection then walks the list and relies on the version
 * comparison twice, to pass over releases that need a newer system and to rank those that remain.
 * The comparison splits both versions into parts and decides at the first difference.
 */
#include "core/update/appcast.h"

#include <charconv>
#include <pugixml.hpp>

namespace sw {
namespace {

enum class PartKind
{
    number,
    text,
    period,
};

// One part of a version. `text` points into the string that was split, so that string must outlive
// the part.
struct VersionPart
{
    PartKind kind;
    std::string_view text;
};

PartKind kindOf(char c)
{
    if (c >= '0' && c <= '9') {
        return PartKind::number;
    }
    return c == '.' ? PartKind::period : PartKind::text;
}

// "1.0b12" gives the five parts "1", ".", "0", "b" and "12"; an empty version gives none.
std::vector<VersionPart> splitVersion(std::string_view version)
{
    std::vector<VersionPart> parts;
    std::size_t start = 0;
    while (start < version.size()) {
        const PartKind kind = kindOf(version[start]);
        std::size_t end = start + 1;
        // Each period is a part of its own; digits and other characters run on.
        while (kind != PartKind::period && end < version.size() && kindOf(version[end]) == kind) {
            ++end;
        }
        parts.push_back({kind, version.substr(start, end - start)});
        start = end;
    }
    return parts;
}

/// Two runs of digits as numbers, however long (leading zeros ignored, then the longer is the larger).
int compareNumbers(std::string_view a, std::string_view b)
{
    // A run of nothing but zeros becomes empty, so "0" and "000" are equal and both smaller than
    // "1".
    auto trim = [](std::string_view s) {
        const std::size_t first = s.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view() : s.substr(first);
    };
    a = trim(a);
    b = trim(b);
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    // With equal lengths and no leading zeros, character order is numeric order. "9" against "12"
    // was already decided by length; "12" against "13" is decided here.
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// pugixml answers a missing node or attribute with a null handle that reads as an empty string, so
// absent and empty look the same to the caller.
std::string attributeOf(const pugi::xml_node& node, const char* name)
{
    return node.attribute(name).as_string();
}

std::string childText(const pugi::xml_node& node, const char* name)
{
    return node.child(name).text().as_string();
}

} // namespace

int compareVersions(std::string_view a, std::string_view b)
{
    const std::vector<VersionPart> left = splitVersion(a);
    const std::vector<VersionPart> right = splitVersion(b);
    const std::size_t shared = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < shared; ++i) {
        const VersionPart& l = left[i];
        const VersionPart& r = right[i];
        // Equal parts fall through to the next pair. Two periods are equal by kind alone, so their
        // order stays 0.
        if (l.kind == r.kind) {
            int order = 0;
            if (l.kind == PartKind::number) {
                order = compareNumbers(l.text, r.text);
            } else if (l.kind == PartKind::text) {
                order = l.text.compare(r.text) < 0 ? -1 : (l.text == r.text ? 0 : 1);
            }
            if (order != 0) {
                return order;
            }
            continue;
        }
        // Different kinds: letters are older than anything else, and a number is newer than a period.
        if (l.kind == PartKind::text) {
            // "1.0b1" against "1.0.1" ends here: the first three parts are equal, then "b" meets a
            // period and the left one is older.
            return -1;
        }
        if (r.kind == PartKind::text) {
            return 1;
        }
        return l.kind == PartKind::number ? 1 : -1;
    }
    if (left.size() == right.size()) {
        return 0;
    }
    // The longer one goes on: with letters it is a pre-release of the shorter, otherwise a later version.
    const bool leftLonger = left.size() > right.size();
    // The part just behind the shared ones decides. For "1.0b1" against "1.0" it is "b", so the
    // longer version is older and the result is -1; the sign is turned round when the right side
    // is the longer.
    const VersionPart& next = leftLonger ? left[shared] : right[shared];
    const int longerIsNewer = next.kind == PartKind::text ? -1 : 1;
    return leftLonger ? longerIsNewer : -longerIsNewer;
}

AppcastReading parseAppcast(std::string_view xml)
{
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size(), pugi::parse_default);
    if (!parsed) {
        return {std::nullopt, "The update feed cannot be read: " + std::string(parsed.description())};
    }
    // Looking up a child of a missing node gives another null node, so this one test covers a
    // missing rss element as well as a missing channel.
    const pugi::xml_node channel = document.child("rss").child("channel");
    if (!channel) {
        return {std::nullopt, "The update feed is not an RSS feed."};
    }
    Appcast appcast;
    for (const pugi::xml_node& item : channel.children("item")) {
        // Without an enclosure this is a null node; the address then stays empty and the item is
        // dropped at the end of the loop.
        const pugi::xml_node enclosure = item.child("enclosure");
        AppcastItem entry;
        entry.title = childText(item, "title");
        entry.url = attributeOf(enclosure, "url");
        // The framework reads versions from the item's elements or from the enclosure's attributes.
        entry.version = childText(item, "sparkle:version");
        if (entry.version.empty()) {
            entry.version = attributeOf(enclosure, "sparkle:version");
        }
        entry.displayVersion = childText(item, "sparkle:shortVersionString");
        if (entry.displayVersion.empty()) {
            entry.displayVersion = attributeOf(enclosure, "sparkle:shortVersionString");
        }
        // Has to run after the build version has been settled from either place, since it copies
        // that value.
        if (entry.displayVersion.empty()) {
            entry.displayVersion = entry.version;
        }
        entry.edSignature = attributeOf(enclosure, "sparkle:edSignature");
        entry.minimumSystemVersion = childText(item, "sparkle:minimumSystemVersion");
        entry.releaseNotes = childText(item, "description");
        entry.releaseNotesLink = childText(item, "sparkle:releaseNotesLink");
        const std::string length = attributeOf(enclosure, "length");
        std::uint64_t bytes = 0;
        // The number must fill the whole attribute: "1024" is taken, while "1024 bytes", a
        // negative number or one too large for 64 bits leaves the length unset.
        const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), bytes);
        if (!length.empty() && error == std::errc() && end == length.data() + length.size()) {
            entry.length = bytes;
        }
        if (!entry.url.empty() && !entry.version.empty()) {
            appcast.items.push_back(std::move(entry));
        }
    }
    // A feed whose items were all dropped still counts as read: the list is empty and there is no
    // error.
    return {std::move(appcast), {}};
}

// The result points into `appcast.items`, so it is valid only while that list exists unchanged.
const AppcastItem* bestUpdate(const Appcast& appcast, std::string_view currentVersion, std::string_view systemVersion)
{
    const AppcastItem* best = nullptr;
    for (const AppcastItem& item : appcast.items) {
        // An item asking for "14.0" is skipped on "13.6", but one asking for exactly the current
        // system stays. A missing requirement passes too.
        if (!systemVersion.empty() && !item.minimumSystemVersion.empty()
            && compareVersions(item.minimumSystemVersion, systemVersion) > 0) {
            continue;
        }
        if (compareVersions(item.version, currentVersion) <= 0) {
            continue;
        }
        // Strictly newer, so of two items with equal versions the one earlier in the feed is kept.
        if (best == nullptr || compareVersions(item.version, best->version) > 0) {
            best = &item;
        }
    }
    return best;
}

} // namespace sw
