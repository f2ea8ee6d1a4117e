#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sw {

/// One release of an update feed in the appcast (RSS) format.
struct AppcastItem
{
    std::string title;
    std::string version;                 ///< the build version (`sparkle:version`), what versions are compared by
    std::string displayVersion;          ///< `sparkle:shortVersionString`, or the build version when absent
    std::string url;                     ///< the enclosure's address
    std::optional<std::uint64_t> length; ///< the enclosure's byte count, when the feed gives one
    std::string edSignature;             ///< base64 Ed25519 signature of the enclosure's bytes
    std::string minimumSystemVersion;
    std::string releaseNotes;     ///< the item's description (HTML or text)
    std::string releaseNotesLink; ///< `sparkle:releaseNotesLink`
};

struct Appcast
{
    std::vector<AppcastItem> items; ///< the items that carry an enclosure and a version, in feed order
};

/// Reads a feed. Fails (with a sentence for the user) when the text is not RSS; items without an enclosure address
/// or a version are left out.
struct AppcastReading
{
    std::optional<Appcast> appcast;
    std::string error;
};

AppcastReading parseAppcast(std::string_view xml);

/// Compares two versions the way the macOS update framework does: split into runs of digits, of other characters
/// and of periods, compared run by run (digits as numbers); a version that goes on with letters after the other
/// ends is the older ("1.0b1" < "1.0"), one that goes on with anything else the newer ("1.0" < "1.0.1").
/// Negative, zero or positive as `a` is older than, equal to or newer than `b`.
int compareVersions(std::string_view a, std::string_view b);

/// The newest item newer than `currentVersion` that runs on `systemVersion` (items asking for a newer system are
/// passed over; an empty system version passes every item); null when there is none.
const AppcastItem* bestUpdate(const Appcast& appcast, std::string_view currentVersion, std::string_view systemVersion);

} // namespace sw
