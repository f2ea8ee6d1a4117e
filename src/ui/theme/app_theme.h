#pragma once

#include "core/color/scheme.h"

#include <QObject>
#include <QPalette>
#include <QTemporaryDir>
#include <QVariantAnimation>

class QApplication;

namespace sw {

/// The product's seed colour: every colour of the interface comes from it.
inline constexpr Argb kSeedColor = 0xFF684BE5;

/// Qt's palette roles from a Material 3 scheme: surfaces for windows and fields, primary for selection and links,
/// onSurface (38% in the disabled group) for text.
QPalette paletteFor(const ColorScheme& scheme);

/// The style sheet that gives the widgets Material's shapes in a scheme's colours: outlined fields, the filled
/// primary button, text buttons for links, the error box and field problems in the error colours, titles.
/// `checkedImage` is a picture of the checked box (drawn by checkedBoxImage) that the check boxes show.
/// `arrowImage` is the drop-downs' arrow.
QString styleSheetFor(const ColorScheme& scheme, const QString& checkedImage = {}, const QString& arrowImage = {});

/// The account screens' part of it.
QString baseStyleSheet(const ColorScheme& scheme, const QString& checkedImage = {});

/// The scheme of the seed that the application's palette shows now (light or dark).
const ColorScheme& activeScheme();

/// Whether a palette is a dark one (its window colour is dark).
bool isDarkPalette(const QPalette& palette);

/// Draws Material's checked box (the primary colour with an onPrimary check) to a PNG file; false when it cannot
/// be written.
bool writeCheckedBoxImage(const ColorScheme& scheme, const QString& path);

/// Applies the light or dark scheme of the seed to the application, following the system's appearance, and
/// changes over 200 ms when the appearance changes.
class ThemeController : public QObject
{
    Q_OBJECT

public:
    explicit ThemeController(QApplication& app, Argb seed = kSeedColor);

    bool isDark() const { return _dark; }

    /// Switches to the light or dark scheme, blending the palette over 200 ms (at once when `animate` is false).
    void setDark(bool dark, bool animate = true);

    /// The scheme in force.
    const ColorScheme& scheme() const { return _dark ? _darkScheme : _lightScheme; }

    /// Whether the platform's own palette is a dark one (the system's appearance).
    static bool systemPrefersDark();

signals:
    void themeChanged(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QApplication& _app;
    ColorScheme _lightScheme;
    ColorScheme _darkScheme;
    bool _dark = false;
    QVariantAnimation _transition;
    QPalette _from;
    QPalette _to;
    QTemporaryDir _images; ///< the pictures the style sheet refers to
    QString styleSheet() const;
};

} // namespace sw
