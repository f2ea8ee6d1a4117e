/*
 * Measures luminance contrast and flattens a translucent colour onto an opaque one; contrastRatio
 * ignores alpha, so a translucent foreground has to go through composite first.
 */
#include "core/color/contrast.h"

#include <algorithm>
#include <cmath>

namespace sw {
namespace {

double channel(Argb colour, int shift)
{
    const double c = static_cast<double>((colour >> shift) & 0xFF) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

double relativeLuminance(Argb colour)
{
    return 0.2126 * channel(colour, 16) + 0.7152 * channel(colour, 8) + 0.0722 * channel(colour, 0);
}

double contrastRatio(Argb foreground, Argb background)
{
    const double a = relativeLuminance(foreground);
    const double b = relativeLuminance(background);
    // The lighter colour goes on top whichever argument it is: white and black give 1.05 / 0.05 =
    // 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

Argb composite(Argb over, Argb under)
{
    const double alpha = static_cast<double>(over >> 24) / 255.0;
    Argb seen = 0xFF000000;
    for (const int shift : {16, 8, 0}) {
        const double top = static_cast<double>((over >> shift) & 0xFF);
        const double bottom = static_cast<double>((under >> shift) & 0xFF);
        // Black at alpha 0x80 on white gives 255 * 127 / 255 = 127 per channel.
        seen |= static_cast<Argb>(std::lround(top * alpha + bottom * (1 - alpha))) << shift;
    }
    return seen;
}

} // namespace sw
