/*
 * Works out the main window's smallest allowed size for a given screen and keeps its last size in
 * QSettings, under two keys shared by the reading and the writing side.
 */
#include "ui/screens/window_size.h"

#include <algorithm>

namespace sw {
namespace {

const QString kWidthKey = QStringLiteral("window_width");
const QString kHeightKey = QStringLiteral("window_height");

std::optional<double> number(const QSettings& settings, const QString& key)
{
    if (!settings.contains(key)) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = settings.value(key).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

QSize minimumWindowSize(const QRect& available)
{
    if (!available.isValid()) {
        return kMinimumWindowSize;
    }
    // Only the height gives way: 728 free pixels yield 800 x 728, while 1040 yield 800 x 820.
    return {kMinimumWindowSize.width(), std::min(kMinimumWindowSize.height(), available.height())};
}

std::optional<QSizeF> rememberedWindowSize(const QSettings& settings)
{
    const std::optional<double> width = number(settings, kWidthKey);
    const std::optional<double> height = number(settings, kHeightKey);
    // NaN fails both comparisons, so it is not restored either.
    if (!width || !height || !(*width >= 600.0) || !(*height >= 400.0)) {
        return std::nullopt;
    }
    return QSizeF(*width, *height);
}

void rememberWindowSize(QSettings& settings, const QSizeF& size)
{
    settings.setValue(kWidthKey, size.width());
    settings.setValue(kHeightKey, size.height());
}

} // namespace sw
