/*
 * Decides whether a locale's region writes a decimal comma by looking up the last part of its name
 * in a fixed list; the language plays no role.
 */
#include "core/text/locale_region.h"

#include <array>
#include <vector>

namespace sw {

namespace {

constexpr std::array<std::string_view, 47> kCommaRegions = {
    "AL", "AD", "AT", "BE", "BA", "BG", "HR", "CZ", "DK", "EE", "FI", "FR", "DE", "GR", "HU", "IS",
    "IT", "LV", "LT", "LU", "MK", "NL", "NO", "PL", "PT", "RO", "RS", "SK", "SI", "ES", "SE", "TR",
    "UA", "AR", "BO", "BR", "CL", "CO", "EC", "PY", "PE", "UY", "VE", "RU", "ID", "VN", "ZA",
};

} // namespace

bool isCommaDecimalRegion(std::string_view localeName)
{
    // POSIX names may carry ".UTF-8" or "@euro"; they are not part of the region.
    localeName = localeName.substr(0, localeName.find_first_of(".@"));
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= localeName.size(); ++i) {
        // The extra round at the end of the name pushes the last part, which no separator follows.
        if (i == localeName.size() || localeName[i] == '-' || localeName[i] == '_') {
            parts.push_back(localeName.substr(start, i - start));
            start = i + 1;
        }
    }
    // A language alone, such as "de", names no region and gets false.
    if (parts.size() < 2) {
        return false;
    }
    // The last part is taken because a script may stand between: "sr_Latn_RS" gives "RS".
    std::string region(parts.back());
    for (char& c : region) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    for (std::string_view code : kCommaRegions) {
        if (region == code) {
            return true;
        }
    }
    return false;
}

} // namespace sw
