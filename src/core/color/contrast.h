#pragma once

#include "core/color/hct.h"

namespace sw {

/// The relative luminance of an sRGB colour (WCAG 2), from 0 (black) to 1 (white); alpha is ignored.
double relativeLuminance(Argb colour);

/// WCAG 2's contrast ratio of two opaque colours, from 1 to 21.
double contrastRatio(Argb foreground, Argb background);

/// `over` painted on the opaque `under` with its alpha: the opaque colour seen.
Argb composite(Argb over, Argb under);

/// The least ratios WCAG 2 AA asks for: body text, and large text, icons and the edges of controls.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kLargeContrast = 3.0;

} // namespace sw
