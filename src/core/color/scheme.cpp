/*
 * Turns a seed colour into a table holding one colour per ColorRole, for light or dark. The
 * ColorScheme constructor takes only the hue from the seed and builds its palettes with fixed
 * chromas; each palette searches for its key colour once, then solves tones on demand. The
 * constructor fills the table by pairing roles with a palette and a tone, and later lookups only
 * index it. The table, the name list and the accent loop all rely on the order of the enum, so
 * they have to change together.
 */
#include "core/color/scheme.h"

#include <cmath>
#include <map>

namespace sw {
namespace {

double wrapDegrees(double degrees)
{
    // fmod keeps the sign of its argument, so a negative remainder needs a full turn added: 410
    // gives 50, -30 gives 330.
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

/// The most chroma a hue reaches at a tone.
class MaxChroma
{
public:
    explicit MaxChroma(double hue)
        : _hue(hue)
    {}

    double at(int tone)
    {
        const auto it = _cache.find(tone);
        if (it != _cache.end()) {
            return it->second;
        }
        // A chroma of 200 lies beyond the sRGB gamut, so solve returns the most colourful colour
        // it can, and reading that colour back gives the limit at this tone.
        const double chroma = Hct::fromArgb(Hct::solve(_hue, 200.0, tone)).chroma;
        _cache.emplace(tone, chroma);
        return chroma;
    }

private:
    double _hue;
    std::map<int, double> _cache;
};

/// The key colour: a binary search over whole tones for the one nearest 50 whose gamut reaches the chroma.
Argb findKeyColor(double hue, double chroma)
{
    constexpr int pivotTone = 50;
    constexpr int step = 1;
    constexpr double epsilon = 0.01;
    MaxChroma maxChroma(hue);
    int lower = 0;
    int upper = 100;
    while (lower < upper) {
        const int mid = (lower + upper) / 2;
        // The search relies on the limit rising with tone to one peak and then falling. mid is at
        // most 99 here, so mid + step stays within 100.
        const bool ascending = maxChroma.at(mid) < maxChroma.at(mid + step);
        const bool sufficient = maxChroma.at(mid) >= chroma - epsilon;
        if (sufficient) {
            // This tone has enough chroma, so the half nearer 50 is kept. If every probe is
            // sufficient, the first (50) becomes lower, then upper shrinks through 75, 62, 56, 53
            // and 51 to 50, and tone 50 wins.
            if (std::abs(lower - pivotTone) < std::abs(upper - pivotTone)) {
                upper = mid;
            } else {
                // With neighbouring bounds mid equals lower, and assigning it again would loop
                // forever. For 49 and 50, both sufficient, the search ends here with 49.
                if (lower == mid) {
                    return Hct::solve(hue, chroma, lower);
                }
                lower = mid;
            }
        } else if (ascending) {
            // Too little chroma: move towards the peak. When no tone reaches the chroma asked for,
            // the bounds meet at the peak and solve gives the most available there.
            lower = mid + step;
        } else {
            upper = mid;
        }
    }
    return Hct::solve(hue, chroma, lower);
}

// Indexed by the value of ColorRole, so the order must match the enum. A swapped pair still
// compiles, and a missing entry leaves an empty name at the end.
constexpr std::string_view kRoleNames[kColorRoleCount] = {
    "primaryPaletteKeyColor",
    "secondaryPaletteKeyColor",
    "tertiaryPaletteKeyColor",
    "neutralPaletteKeyColor",
    "neutralVariantPaletteKeyColor",
    "errorPaletteKeyColor",
    "background",
    "onBackground",
    "surface",
    "surfaceDim",
    "surfaceBright",
    "surfaceContainerLowest",
    "surfaceContainerLow",
    "surfaceContainer",
    "surfaceContainerHigh",
    "surfaceContainerHighest",
    "onSurface",
    "surfaceVariant",
    "onSurfaceVariant",
    "inverseSurface",
    "inverseOnSurface",
    "outline",
    "outlineVariant",
    "shadow",
    "scrim",
    "surfaceTint",
    "primary",
    "onPrimary",
    "primaryContainer",
    "onPrimaryContainer",
    "inversePrimary",
    "primaryFixed",
    "primaryFixedDim",
    "onPrimaryFixed",
    "onPrimaryFixedVariant",
    "secondary",
    "onSecondary",
    "secondaryContainer",
    "onSecondaryContainer",
    "secondaryFixed",
    "secondaryFixedDim",
    "onSecondaryFixed",
    "onSecondaryFixedVariant",
    "tertiary",
    "onTertiary",
    "tertiaryContainer",
    "onTertiaryContainer",
    "tertiaryFixed",
    "tertiaryFixedDim",
    "onTertiaryFixed",
    "onTertiaryFixedVariant",
    "error",
    "onError",
    "errorContainer",
    "onErrorContainer",
};

} // namespace

// Members are initialised in the order the class declares them: _keyArgb has to stay after _hue
// and _chroma and before _keyColor, which is read from it.
TonalPalette::TonalPalette(double hue, double chroma)
    : _hue(hue)
    , _chroma(chroma)
    , _keyArgb(findKeyColor(hue, chroma))
    , _keyColor(Hct::fromArgb(_keyArgb))
{}

Argb TonalPalette::tone(double tone) const
{
    // Tone 99 of a yellow is the average of tones 98 and 100, channel by channel (rounded half up): solved
    // directly it falls outside the yellows.
    if (tone == 99.0 && _hue >= 105.0 && _hue < 125.0) {
        const Argb a = Hct::solve(_hue, _chroma, 98.0);
        const Argb b = Hct::solve(_hue, _chroma, 100.0);
        Argb average = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const Argb sum = ((a >> shift) & 0xFFu) + ((b >> shift) & 0xFFu);
            // The sum is at most 510, so the rounded half fits its byte: 254 and 255 give 510 / 2
            // = 255. Alpha is already set and the loop stops below it.
            average |= ((sum + 1) / 2) << shift;
        }
        return average;
    }
    return Hct::solve(_hue, _chroma, tone);
}

std::string_view colorRoleName(ColorRole role)
{
    return kRoleNames[static_cast<std::size_t>(role)];
}

ColorScheme::ColorScheme(Argb seed, bool dark)
    : _dark(dark)
{
    // Only the hue is used below, so two seeds of equal hue give the same scheme however vivid or
    // light they are.
    const Hct source = Hct::fromArgb(seed);
    const TonalPalette primaryTones(source.hue, 36.0);
    const TonalPalette secondaryTones(source.hue, 16.0);
    const TonalPalette tertiaryTones(wrapDegrees(source.hue + 60.0), 24.0);
    const TonalPalette neutralTones(source.hue, 6.0);
    const TonalPalette neutralVariantTones(source.hue, 8.0);
    // The error colours do not depend on the seed.
    const TonalPalette errorPalette(25.0, 84.0);

    // Each role is a tone of a palette, the light tone first, then the dark.
    struct Tones
    {
        const TonalPalette* palette;
        double light;
        double dark;
    };

    auto set = [&](ColorRole role, const Tones& t) {
        _colors[static_cast<std::size_t>(role)] = t.palette->tone(dark ? t.dark : t.light);
    };
    // A palette's key colour role is the palette's own hue and chroma at the key colour's tone.
    auto key = [&](ColorRole role, const TonalPalette& palette) {
        // This tone was measured from the rounded key colour, so it may be fractional. Solving
        // again with the requested hue and chroma avoids carrying over the rounding in those two.
        _colors[static_cast<std::size_t>(role)] = palette.tone(palette.keyColor().tone);
    };
    key(ColorRole::primaryPaletteKeyColor, primaryTones);
    key(ColorRole::secondaryPaletteKeyColor, secondaryTones);
    key(ColorRole::tertiaryPaletteKeyColor, tertiaryTones);
    key(ColorRole::neutralPaletteKeyColor, neutralTones);
    key(ColorRole::neutralVariantPaletteKeyColor, neutralVariantTones);
    key(ColorRole::errorPaletteKeyColor, errorPalette);

    using enum ColorRole;
    set(background, {&neutralTones, 98, 6});
    set(onBackground, {&neutralTones, 10, 90});
    set(surface, {&neutralTones, 98, 6});
    set(surfaceDim, {&neutralTones, 87, 6});
    set(surfaceBright, {&neutralTones, 98, 24});
    set(surfaceContainerLowest, {&neutralTones, 100, 4});
    set(surfaceContainerLow, {&neutralTones, 96, 10});
    set(surfaceContainer, {&neutralTones, 94, 12});
    set(surfaceContainerHigh, {&neutralTones, 92, 17});
    set(surfaceContainerHighest, {&neutralTones, 90, 22});
    set(onSurface, {&neutralTones, 10, 90});
    set(surfaceVariant, {&neutralVariantTones, 90, 30});
    set(onSurfaceVariant, {&neutralVariantTones, 30, 80});
    set(inverseSurface, {&neutralTones, 20, 90});
    set(inverseOnSurface, {&neutralTones, 95, 20});
    set(outline, {&neutralVariantTones, 50, 60});
    set(outlineVariant, {&neutralVariantTones, 80, 30});
    set(shadow, {&neutralTones, 0, 0});
    set(scrim, {&neutralTones, 0, 0});
    set(surfaceTint, {&primaryTones, 40, 80});

    struct Accent
    {
        const TonalPalette* palette;
        ColorRole base;
    };

    for (const Accent& accent : {Accent{&primaryTones, ColorRole::primary},
                                 Accent{&secondaryTones, ColorRole::secondary},
                                 Accent{&tertiaryTones, ColorRole::tertiary}}) {
        // The accent roles follow each other in the same order for primary, secondary and tertiary; primary has
        // inversePrimary among them.
        auto at = [&](int offset) { return static_cast<ColorRole>(static_cast<int>(accent.base) + offset); };
        const TonalPalette* p = accent.palette;
        // Counts the roles written so far; the calls below must follow the enum's order exactly,
        // since each one's position decides which role it sets.
        int i = 0;
        set(at(i++), {p, 40, 80});  // accent
        set(at(i++), {p, 100, 20}); // on accent
        set(at(i++), {p, 90, 30});  // container
        set(at(i++), {p, 30, 90});  // on container
        // Primary takes nine roles, the others eight. Without this test offset 4 of secondary,
        // secondaryFixed, would get the inverse tones and each later role would shift by one.
        if (accent.base == ColorRole::primary) {
            set(at(i++), {p, 80, 40}); // inverse primary
        }
        set(at(i++), {p, 90, 90}); // fixed
        set(at(i++), {p, 80, 80}); // fixed dim
        set(at(i++), {p, 10, 10}); // on fixed
        set(at(i++), {p, 30, 30}); // on fixed variant
    }
    set(error, {&errorPalette, 40, 80});
    set(onError, {&errorPalette, 100, 20});
    set(errorContainer, {&errorPalette, 90, 30});
    set(onErrorContainer, {&errorPalette, 30, 90});
}

} // namespace sw
