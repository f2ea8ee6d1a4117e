#pragma once

#include <QRect>
#include <QSettings>
#include <QSizeF>

#include <optional>

namespace sw {

/// The main window's minimum size.
inline constexpr QSize kMinimumWindowSize{800, 820};

/// The minimum size on a screen: the height is clamped to what the screen has free, so that the window fits a
/// 1366 x 768 laptop.
QSize minimumWindowSize(const QRect& available);

/// The size remembered from the last run ("window_width" and "window_height"), when both are numbers and the
/// width is at least 600 and the height at least 400 (a smaller size, or one key alone, is not restored).
std::optional<QSizeF> rememberedWindowSize(const QSettings& settings);

/// Remembers a size for the next run.
void rememberWindowSize(QSettings& settings, const QSizeF& size);

} // namespace sw
