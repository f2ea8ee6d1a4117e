#pragma once

#include <cstdint>

namespace sw {

/// A colour as 0xAARRGGBB.
using Argb = std::uint32_t;

/// A colour in the HCT space of Material colour: hue and chroma of CAM16 (default viewing conditions) and tone,
/// the L* of CIELAB. Converting to ARGB finds the sRGB colour with that hue and tone whose chroma is the nearest
/// to the one asked for (the most the gamut allows when it allows less).
struct Hct
{
    double hue = 0;
    double chroma = 0;
    double tone = 0;

    static Hct fromArgb(Argb argb);

    /// The sRGB colour for a hue, chroma and tone (Hct::from(...).toArgb() of the colour library).
    static Argb solve(double hue, double chroma, double tone);
};

/// L* of a colour.
double lstarFromArgb(Argb argb);

} // namespace sw
