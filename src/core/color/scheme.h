#pragma once

#include "core/color/hct.h"

#include <array>
#include <map>
#include <string_view>

namespace sw {

/// The tones of one hue and chroma.
class TonalPalette
{
public:
    /// A palette whose key colour is found as the colour library finds it: the tone nearest 50 that still reaches
    /// the chroma asked for.
    TonalPalette(double hue, double chroma);

    double hue() const { return _hue; }

    double chroma() const { return _chroma; }

    /// The key colour, and the sRGB colour it was found as.
    Hct keyColor() const { return _keyColor; }

    Argb keyArgb() const { return _keyArgb; }

    /// The colour of a tone (0-100).
    Argb tone(double tone) const;

private:
    double _hue;
    double _chroma;
    Argb _keyArgb;
    Hct _keyColor;
};

/// The roles of a Material 3 colour scheme, in the order the colour library lists them.
enum class ColorRole
{
    primaryPaletteKeyColor,
    secondaryPaletteKeyColor,
    tertiaryPaletteKeyColor,
    neutralPaletteKeyColor,
    neutralVariantPaletteKeyColor,
    errorPaletteKeyColor,
    background,
    onBackground,
    surface,
    surfaceDim,
    surfaceBright,
    surfaceContainerLowest,
    surfaceContainerLow,
    surfaceContainer,
    surfaceContainerHigh,
    surfaceContainerHighest,
    onSurface,
    surfaceVariant,
    onSurfaceVariant,
    inverseSurface,
    inverseOnSurface,
    outline,
    outlineVariant,
    shadow,
    scrim,
    surfaceTint,
    primary,
    onPrimary,
    primaryContainer,
    onPrimaryContainer,
    inversePrimary,
    primaryFixed,
    primaryFixedDim,
    onPrimaryFixed,
    onPrimaryFixedVariant,
    secondary,
    onSecondary,
    secondaryContainer,
    onSecondaryContainer,
    secondaryFixed,
    secondaryFixedDim,
    onSecondaryFixed,
    onSecondaryFixedVariant,
    tertiary,
    onTertiary,
    tertiaryContainer,
    onTertiaryContainer,
    tertiaryFixed,
    tertiaryFixedDim,
    onTertiaryFixed,
    onTertiaryFixedVariant,
    error,
    onError,
    errorContainer,
    onErrorContainer,
};

inline constexpr std::size_t kColorRoleCount = static_cast<std::size_t>(ColorRole::onErrorContainer) + 1;

/// The role's name as the colour library spells it ("onPrimaryContainer").
std::string_view colorRoleName(ColorRole role);

/// The tonal-spot scheme of a seed colour (contrast level 0, the 2021 tones): the variant Material 3's
/// from-seed colour schemes use by default.
class ColorScheme
{
public:
    ColorScheme(Argb seed, bool dark);

    Argb color(ColorRole role) const { return _colors[static_cast<std::size_t>(role)]; }

    bool isDark() const { return _dark; }

private:
    bool _dark;
    std::array<Argb, kColorRoleCount> _colors{};
};

} // namespace sw
