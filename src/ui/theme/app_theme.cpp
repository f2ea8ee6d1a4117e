/*
 * Turns a colour scheme into a palette and a style sheet, and keeps the application in the light
 * or the dark one of two schemes. The controller's constructor draws the check box and arrow
 * pictures to a temporary directory first, because the style sheet refers to them by path, and
 * then applies palette and sheet. Later changes go through setDark, which applies both at once or
 * lets an animation blend the palette and set the sheet at its end. activeScheme judges by the
 * application's current palette, not by the controller, so its answer changes partway through a
 * blend.
 */
#include "ui/theme/app_theme.h"

#include "ui/theme/assets.h"

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace sw {
namespace {

// fromRgba keeps the alpha byte; QColor's constructor from a QRgb would ignore it and make the
// colour opaque.
QColor qcolor(Argb argb)
{
    return QColor::fromRgba(argb);
}

// The colour comes in by value, so the caller's stays as it was. The given alpha replaces the old
// one; the two are not multiplied.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The roles a theme transition blends, the same twenty that paletteFor sets. Keep the two in step:
// the blended palette starts as a copy of the target, so a role missing here would jump to its
// final colour on the first step.
constexpr QPalette::ColorRole kRoles[] = {
    QPalette::Window,        QPalette::WindowText,  QPalette::Base,
    QPalette::AlternateBase, QPalette::ToolTipBase, QPalette::ToolTipText,
    QPalette::Text,          QPalette::Button,      QPalette::ButtonText,
    QPalette::BrightText,    QPalette::Highlight,   QPalette::HighlightedText,
    QPalette::Link,          QPalette::LinkVisited, QPalette::PlaceholderText,
    QPalette::Light,         QPalette::Midlight,    QPalette::Mid,
    QPalette::Dark,          QPalette::Shadow,
};

QColor blend(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t),
                            static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

// Fills the active, inactive and disabled groups alike, then overrides five roles of the disabled
// group: three for text and two for containers. The active and inactive groups stay equal, so a
// window does not change colour when it loses the focus.
QPalette paletteFor(const ColorScheme& s)
{
    using R = ColorRole;
    auto c = [&](R role) { return qcolor(s.color(role)); };
    QPalette p;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, c(R::surface));
        p.setColor(group, QPalette::WindowText, c(R::onSurface));
        p.setColor(group, QPalette::Base, c(R::surfaceContainerLowest));
        p.setColor(group, QPalette::AlternateBase, c(R::surfaceContainerLow));
        p.setColor(group, QPalette::ToolTipBase, c(R::inverseSurface));
        p.setColor(group, QPalette::ToolTipText, c(R::inverseOnSurface));
        p.setColor(group, QPalette::Text, c(R::onSurface));
        p.setColor(group, QPalette::Button, c(R::surfaceContainerHigh));
        p.setColor(group, QPalette::ButtonText, c(R::onSurface));
        p.setColor(group, QPalette::BrightText, c(R::error));
        p.setColor(group, QPalette::Highlight, c(R::primary));
        p.setColor(group, QPalette::HighlightedText, c(R::onPrimary));
        p.setColor(group, QPalette::Link, c(R::primary));
        p.setColor(group, QPalette::LinkVisited, c(R::tertiary));
        p.setColor(group, QPalette::PlaceholderText, c(R::onSurfaceVariant));
        p.setColor(group, QPalette::Light, c(R::surfaceBright));
        p.setColor(group, QPalette::Midlight, c(R::surfaceContainerHighest));
        p.setColor(group, QPalette::Mid, c(R::outlineVariant));
        p.setColor(group, QPalette::Dark, c(R::outline));
        p.setColor(group, QPalette::Shadow, c(R::shadow));
    }
    // Material's disabled content: onSurface at 38%, containers at 12%.
    const QColor disabledText = withAlpha(c(R::onSurface), 0.38);
    // These writes have to follow the loop above, which has just given the disabled group the
    // full-strength text colours and would overwrite them.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, disabledText);
    }
    // The disabled containers are opaque: a translucent button colour comes out as a black block in the buttons
    // Qt's own dialogs draw (the file dialog's Open before a file is chosen).
    const QColor disabledContainer = blend(c(R::surface), c(R::onSurface), 0.12);
    // The 12% is mixed into the surface beforehand instead of being left to alpha: a surface
    // channel of 250 and an onSurface channel of 30 give 250 - 220 * 0.12, about 224.
    p.setColor(QPalette::Disabled, QPalette::Button, disabledContainer);
    p.setColor(QPalette::Disabled, QPalette::Highlight, disabledContainer);
    return p;
}

// Paints the whole picture in memory and writes the file only at the end, so the result tells
// whether the saving worked. An existing file at the path is replaced.
bool writeCheckedBoxImage(const ColorScheme& s, const QString& path)
{
    constexpr int size = 36; // drawn at twice the box's 18 pixels, for sharp edges when scaled
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this fill the corners outside the rounded box
    // would show them.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(qcolor(s.color(ColorRole::primary)));
    // The inset of 2 leaves a box 32 pixels wide, which at the displayed half size is 16 pixels
    // with a clear margin of 1 on each side.
    painter.drawRoundedRect(QRectF(2, 2, size - 4, size - 4), 5, 5);
    QPen check(qcolor(s.color(ColorRole::onPrimary)), 4.5);
    check.setCapStyle(Qt::RoundCap);
    check.setJoinStyle(Qt::RoundJoin);
    painter.setPen(check);
    // y grows downwards: the short stroke runs down to the right as far as (15.5, 24.5), and the
    // long one rises from there.
    const QPointF points[] = {{9.5, 18.5}, {15.5, 24.5}, {27, 12}};
    painter.drawPolyline(points, 3);
    // Painting has to be finished before the image is read for saving.
    painter.end();
    return image.save(path, "PNG");
}

namespace {

/// A role's colour as a style sheet writes it: "#rrggbb", or "rgba(r, g, b, alpha)".
QString hexOf(const ColorScheme& s, ColorRole role)
{
    // HexRgb leaves the alpha out, so a colour that needs transparency has to go through rgbaOf.
    return qcolor(s.color(role)).name(QColor::HexRgb);
}

// Takes only red, green and blue from the scheme and writes the given alpha in place of the
// colour's own: channels 10, 20, 30 with 0.08 become "rgba(10, 20, 30, 0.08)".
QString rgbaOf(const ColorScheme& s, ColorRole role, double alpha)
{
    const QColor c = qcolor(s.color(role));
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

/// The workspace's shapes: tabs, banners, chips, outlined and icon buttons, multi-line fields, drop-downs.
QString workspaceStyleSheet(const ColorScheme& s, const QString& arrowImage)
{
    using R = ColorRole;
    const auto hex = [&](R role) { return hexOf(s, role); };
    const auto rgba = [&](R role, double alpha) { return rgbaOf(s, role, alpha); };
    // Each arg call fills the lowest-numbered markers still in the text: the first takes %1 to %9,
    // the second %10 to %18 and the last %19. The trailing numbers hold only while every marker
    // occurs at least once; dropping the last use of one would shift the later values. Where a
    // focused outlined button, chip, icon button or text field gets a thicker border, its padding
    // shrinks by as much so that the content stays put: 1 + 18 pixels at the side of an outlined
    // button become 2 + 17.
    return QStringLiteral(
               "QLabel[look=\"appName\"] { font-size: 22px; font-weight: 800; color: %1; }"
               "QTabBar::tab { background: transparent; color: %2; padding: 10px 24px; border: none;"
               "  border-bottom: 2px solid transparent; font-weight: 600; }"
               "QTabBar::tab:selected { color: %3; border-bottom: 3px solid %3; }"
               "QTabWidget::pane { border: none; border-top: 1px solid %4; top: -1px; }"
               "QFrame[look=\"banner\"] { background: %5; border-radius: 12px; }"
               "QFrame[look=\"banner\"] QLabel { color: %6; }"
               "QFrame[look=\"errorBanner\"] { background: %7; border-radius: 12px; }"
               "QFrame[look=\"errorBanner\"] QLabel { color: %8; }"
               "QFrame[look=\"welcomeBanner\"] { background: %9; border: 1px solid %10; border-radius: 16px; }"
               "QFrame[look=\"welcomeBanner\"] QLabel { color: %11; background: transparent; }"
               "QFrame[look=\"outlinedCard\"] { border: 1px solid %4; border-radius: 12px; }"
               "QFrame[look=\"usageBadge\"] { background: %12; border-radius: 14px; }"
               "QPushButton[look=\"outlinedButton\"] { background: transparent; color: %3; border: 1px solid %13;"
               "  border-radius: 20px; min-height: 38px; padding: 0 18px; font-weight: 600; }"
               "QPushButton[look=\"outlinedButton\"]:hover { background: %14; }"
               "QPushButton[look=\"outlinedButton\"]:focus { border: 2px solid %3; padding: 0 17px; }"
               "QPushButton[look=\"outlinedButton\"]:disabled { color: %15; border-color: %15; }"
               "QPushButton[look=\"chip\"] { background: transparent; color: %1; border: 1px solid %13; border-radius: "
               "8px;"
               "  padding: 5px 12px; }"
               "QPushButton[look=\"chip\"]:hover { background: %14; }"
               "QPushButton[look=\"chip\"]:focus { border: 2px solid %3; padding: 4px 11px; }"
               "QPushButton[look=\"chip\"]:checked { background: %7; color: %8; border-color: %7; }"
               "QPushButton[look=\"dangerButton\"] { background: %16; color: %19; border: 2px solid transparent;"
               "  border-radius: 20px;"
               "  min-height: 38px; padding: 0 20px; font-weight: 700; }"
               "QPushButton[look=\"dangerButton\"]:disabled { background: %17; color: %15; }"
               "QPushButton[look=\"dangerButton\"]:focus { border-color: %1; }"
               "QToolButton[look=\"iconButton\"] { background: transparent; border: none; border-radius: 20px; "
               "padding: 8px; }"
               "QToolButton[look=\"iconButton\"]:hover { background: %14; }"
               "QToolButton[look=\"iconButton\"]:focus { border: 2px solid %3; padding: 6px; }"
               "QPlainTextEdit[look=\"field\"], QTextEdit[look=\"field\"] { background: transparent; color: %1; "
               "border: 1px solid %13;"
               "  border-radius: 6px; padding: 6px; selection-background-color: %3; }"
               "QPlainTextEdit[look=\"field\"]:focus, QTextEdit[look=\"field\"]:focus { border: 2px solid %3; padding: "
               "5px; }"
               "QComboBox { border: 1px solid %13; border-radius: 6px; padding: 0 10px; min-height: 38px; color: %1; }"
               "QComboBox:focus { border: 2px solid %3; }"
               "QComboBox::drop-down { border: none; width: 28px; }"
               "QComboBox::down-arrow { image: url(%18); width: 18px; height: 18px; }"
               "QLabel[look=\"counter\"] { color: %2; font-size: 11px; }"
               "QLabel[look=\"hint\"] { color: %2; font-size: 11px; }")
        .arg(hex(R::onSurface),               // 1
             hex(R::onSurfaceVariant),        // 2
             hex(R::primary),                 // 3
             hex(R::outlineVariant),          // 4
             hex(R::tertiaryContainer),       // 5
             hex(R::onTertiaryContainer),     // 6
             hex(R::errorContainer),          // 7
             hex(R::onErrorContainer),        // 8
             hex(R::primaryContainer))        // 9
        .arg(rgba(R::primary, 0.3),           // 10
             hex(R::onPrimaryContainer),      // 11
             hex(R::surfaceContainerHighest), // 12
             hex(R::outline),                 // 13
             rgba(R::primary, 0.08),          // 14
             rgba(R::onSurface, 0.38),        // 15
             hex(R::error),                   // 16
             rgba(R::onSurface, 0.12),        // 17
             arrowImage)                      // 18
        .arg(hex(R::onError));                // 19
}

} // namespace

// Both schemes are built from kSeedColor on the first call and live until the program ends, so the
// returned reference may be kept. It names one fixed scheme, though: after a change of theme, call
// again.
const ColorScheme& activeScheme()
{
    static const ColorScheme light(kSeedColor, false);
    static const ColorScheme dark(kSeedColor, true);
    // While a transition runs, this palette is a blend, so the answer flips once the window colour
    // crosses the threshold in isDarkPalette, not when setDark is called.
    return isDarkPalette(QApplication::palette()) ? dark : light;
}

bool isDarkPalette(const QPalette& palette)
{
    // Lightness is the mean of the largest and the smallest channel: for a window colour of (28,
    // 27, 32) it is 29.5 / 255, about 0.12, hence dark. Exactly 0.5 counts as light.
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QString styleSheetFor(const ColorScheme& s, const QString& checkedImage, const QString& arrowImage)
{
    // The workspace rules come second, so they win over a base rule of equal specificity.
    return baseStyleSheet(s, checkedImage) + workspaceStyleSheet(s, arrowImage);
}

QString baseStyleSheet(const ColorScheme& s, const QString& checkedImage)
{
    using R = ColorRole;
    const auto hex = [&](R role) { return hexOf(s, role); };
    const auto rgba = [&](R role, double alpha) { return rgbaOf(s, role, alpha); };
    // Markers are filled as in workspaceStyleSheet, %1 to %9 and then %10 to %16. The order of the
    // rules matters: dangerRow's error colour and featuredPack's thicker border override the
    // shared rules before them only because they come later. Filled, link and row buttons carry a
    // transparent 2-pixel border so that focus merely colours it and nothing moves. The unchecked
    // box is 14 pixels plus two borders of 2, which equals the 18 of the checked picture, so
    // toggling does not resize it.
    return QStringLiteral(
               "QLabel[look=\"screenTitle\"] { font-size: 28px; font-weight: 700; color: %1; }"
               "QLabel[look=\"screenSubtitle\"] { font-size: 15px; color: %2; }"
               "QLabel[look=\"dialogTitle\"] { font-size: 20px; font-weight: 700; color: %1; }"
               "QLabel[look=\"mutedText\"] { font-size: 12px; color: %2; }"
               "QLabel[look=\"errorBox\"] { background: %3; color: %4; border-radius: 8px; padding: 10px 12px; }"
               "QLabel[look=\"fieldProblem\"] { color: %5; font-size: 12px; }"
               "QLineEdit { background: transparent; color: %1; border: 1px solid %6; border-radius: 6px;"
               "  padding: 0 10px; min-height: 38px; selection-background-color: %7; selection-color: %8; }"
               "QLineEdit:focus { border: 2px solid %7; padding: 0 9px; }"
               "QLineEdit:disabled { color: %9; border-color: %9; }"
               "QPushButton, QToolButton, QCheckBox { outline: none; }"
               "QPushButton[look=\"primaryButton\"] { background: %7; color: %8; border: 2px solid transparent;"
               "  border-radius: 20px;"
               "  min-height: 40px; padding: 0 24px; font-weight: 700; }"
               "QPushButton[look=\"primaryButton\"]:hover { background: %10; }"
               "QPushButton[look=\"primaryButton\"]:focus { border-color: %1; }"
               "QPushButton[look=\"primaryButton\"]:disabled { background: %11; color: %9; }"
               "QPushButton[look=\"linkButton\"] { background: transparent; color: %7; border: 2px solid transparent;"
               "  border-radius: 16px; padding: 4px 10px;"
               "  font-weight: 700; }"
               "QPushButton[look=\"linkButton\"]:hover { background: %12; border-radius: 16px; }"
               "QPushButton[look=\"linkButton\"]:focus { border-color: %7; }"
               "QPushButton[look=\"destructiveText\"] { background: transparent; color: %5; border: 2px solid "
               "transparent;"
               "  border-radius: 16px; padding: 4px 10px; font-weight: 800; }"
               "QPushButton[look=\"destructiveText\"]:focus { border-color: %5; }"
               "QPushButton[look=\"destructiveText\"]:hover { background: %12; border-radius: 16px; }"
               "QFrame[look=\"card\"] { background: %14; border-radius: 12px; }"
               "QLabel[look=\"cardHeading\"] { font-size: 14px; font-weight: 700; color: %7; }"
               "QPushButton[look=\"rowButton\"], QPushButton[look=\"dangerRow\"] { text-align: left; "
               "border: 2px solid transparent; border-radius: 8px; padding: 6px 2px;"
               "  color: %1; }"
               "QPushButton[look=\"rowButton\"]:hover, QPushButton[look=\"dangerRow\"]:hover { background: %12; "
               "border-radius: 8px; }"
               "QPushButton[look=\"dangerRow\"] { color: %5; }"
               "QPushButton[look=\"rowButton\"]:focus, QPushButton[look=\"dangerRow\"]:focus { border-color: %7; }"
               "QPushButton[look=\"tonalButton\"] { background: %15; color: %16; border: 2px solid transparent;"
               "  border-radius: 20px;"
               "  min-height: 40px; padding: 0 20px; font-weight: 700; }"
               "QPushButton[look=\"segmentFirst\"], QPushButton[look=\"segmentLast\"] { border: 1px solid %6; padding: "
               "8px 16px;"
               "  min-height: 24px; color: %1; background: transparent; }"
               "QPushButton[look=\"tonalButton\"]:focus { border-color: %1; }"
               "QPushButton[look=\"segmentFirst\"]:focus, QPushButton[look=\"segmentLast\"]:focus { border: 2px solid "
               "%7;"
               "  padding: 7px 15px; }"
               "QPushButton[look=\"segmentFirst\"] { border-top-left-radius: 20px; border-bottom-left-radius: 20px;"
               "  border-right: none; }"
               "QPushButton[look=\"segmentLast\"] { border-top-right-radius: 20px; border-bottom-right-radius: 20px; }"
               "QPushButton[look=\"segmentFirst\"]:checked, QPushButton[look=\"segmentLast\"]:checked { background: "
               "%15; color: %16;"
               "  font-weight: 700; }"
               "QPushButton[look=\"packButton\"], QPushButton[look=\"featuredPack\"] { border: 1px solid %6; "
               "border-radius: 12px;"
               "  background: transparent; text-align: left; }"
               "QPushButton[look=\"featuredPack\"] { border: 2px solid %7; background: %12; }"
               "QPushButton[look=\"packButton\"]:focus, QPushButton[look=\"featuredPack\"]:focus { border: 3px solid "
               "%1; }"
               "QLabel[look=\"packPrice\"] { font-size: 20px; font-weight: 700; color: %1; }"
               "QCheckBox::indicator { width: 18px; height: 18px; }"
               "QCheckBox::indicator:unchecked { border: 2px solid %2; border-radius: 3px; width: 14px; height: 14px; }"
               "QCheckBox::indicator:checked { image: url(%13); }"
               "QCheckBox::indicator:unchecked:focus { border-color: %7; }"
               "QCheckBox:focus { background: %12; border-radius: 4px; }")
        .arg(hex(R::onSurface),             // 1
             hex(R::onSurfaceVariant),      // 2
             hex(R::errorContainer),        // 3
             hex(R::onErrorContainer),      // 4
             hex(R::error),                 // 5
             hex(R::outline),               // 6
             hex(R::primary),               // 7
             hex(R::onPrimary),             // 8
             rgba(R::onSurface, 0.38))      // 9
        .arg(rgba(R::primary, 0.88),        // 10
             rgba(R::onSurface, 0.12),      // 11
             rgba(R::primary, 0.08),        // 12
             checkedImage,                  // 13
             hex(R::surfaceContainerLow),   // 14
             hex(R::secondaryContainer),    // 15
             hex(R::onSecondaryContainer)); // 16
}

// Picks the pictures by _dark and the colours through scheme(), which reads _dark too. Set _dark
// before calling this, or the sheet describes the previous theme.
QString ThemeController::styleSheet() const
{
    const QString image =
        _images.filePath(_dark ? QStringLiteral("checked_dark.png") : QStringLiteral("checked_light.png"));
    const QString arrow =
        _images.filePath(_dark ? QStringLiteral("arrow_dark.png") : QStringLiteral("arrow_light.png"));
    return styleSheetFor(scheme(), image, arrow);
}

ThemeController::ThemeController(QApplication& app, Argb seed)
    : _app(app)
    , _lightScheme(seed, false)
    , _darkScheme(seed, true)
{
    // Has to come before the first use of scheme() and styleSheet(), which both depend on it.
    _dark = systemPrefersDark();
    // The pictures for both themes are made once here, so a later switch only has to name other
    // files.
    writeCheckedBoxImage(_lightScheme, _images.filePath(QStringLiteral("checked_light.png")));
    writeCheckedBoxImage(_darkScheme, _images.filePath(QStringLiteral("checked_dark.png")));
    // The sheet shows a picture in the colours it was drawn with, so each theme needs an arrow
    // file in its own onSurfaceVariant.
    for (const bool dark : {false, true}) {
        const QColor colour = qcolor((dark ? _darkScheme : _lightScheme).color(ColorRole::onSurfaceVariant));
        symbolIcon(QStringLiteral("arrow_drop_down"), colour, 18)
            .pixmap(18, 18)
            .save(_images.filePath(dark ? QStringLiteral("arrow_dark.png") : QStringLiteral("arrow_light.png")));
    }
    // Start-up applies palette and sheet directly, with no transition and no themeChanged signal.
    QApplication::setPalette(paletteFor(scheme()));
    app.setStyleSheet(styleSheet());
    _transition.setDuration(200);
    // The animated value runs from 0 to 1 so that it can serve directly as blend's t.
    _transition.setStartValue(0.0);
    _transition.setEndValue(1.0);
    // A step moves only the palette. The sheet keeps the colours it had before the change until
    // the transition finishes, so restyling every widget is not repeated on each step.
    connect(&_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        QPalette blended = _to;
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            for (const QPalette::ColorRole role : kRoles) {
                blended.setColor(group, role, blend(_from.color(group, role), _to.color(group, role), t));
            }
        }
        QApplication::setPalette(blended);
    });
    // Qt emits finished when the animation reaches its end, not when stop() cuts it short, so a
    // transition that was replaced by another does not apply its sheet.
    connect(&_transition, &QVariantAnimation::finished, this, [this] {
        QApplication::setPalette(_to);
        _app.setStyleSheet(styleSheet());
    });
    // Installed last, so that no theme event can reach setDark before the pictures, the first
    // sheet and the transition are ready.
    app.installEventFilter(this);
}

bool ThemeController::systemPrefersDark()
{
    // Any other value, or none, falls through to the platform's palette.
    const QByteArray forced = qgetenv("STEPWRIGHT_APPEARANCE"); // "dark" or "light": screenshots and tests
    if (forced == "dark" || forced == "light") {
        return forced == "dark";
    }
    // A default palette puts the platform's back for a moment: its window colour says light or dark.
    const QPalette ours = QGuiApplication::palette();
    QGuiApplication::setPalette(QPalette());
    const bool dark = isDarkPalette(QGuiApplication::palette());
    // Puts back whatever was showing, even a half-blended palette. A return added between the swap
    // and this line would leave the application in the platform's colours.
    QGuiApplication::setPalette(ours);
    return dark;
}

void ThemeController::setDark(bool dark, bool animate)
{
    // A repeated request is dropped only when nothing is moving. During a transition to dark,
    // setDark(true, false) still gets through and completes the change at once.
    if (dark == _dark && _transition.state() != QAbstractAnimation::Running) {
        return;
    }
    // Comes first because scheme() and styleSheet() below choose by it.
    _dark = dark;
    // Starts from the colours on screen, not from the old scheme's: a change reversed 80 ms into
    // its 200 ms turns back from the halfway palette without a jump. Both ends must be set before
    // start(), as the steps read them.
    _from = QApplication::palette();
    _to = paletteFor(scheme());
    // Without this, start() would do nothing on a running animation, and after an immediate change
    // the remaining steps would paint over the new palette.
    _transition.stop();
    if (animate) {
        _transition.start();
    } else {
        QApplication::setPalette(_to);
        // No finished signal follows on this branch, so the sheet has to be set here.
        _app.setStyleSheet(styleSheet());
    }
    // With animation, this is sent as the blend begins: isDark() and scheme() already give the new
    // theme, while activeScheme() may still answer the old one.
    emit themeChanged(dark);
}

bool ThemeController::eventFilter(QObject* watched, QEvent* event)
{
    // A filter on the application object sees the events of its other objects too, so the check on
    // watched keeps one system change from being handled once per window.
    if (watched == &_app && event->type() == QEvent::ThemeChange) {
        // Ends early in setDark when the system change left light or dark as it was; otherwise the
        // change is animated.
        setDark(systemPrefersDark());
    }
    // The event is passed on, not consumed, so Qt and the widgets still handle it.
    return QObject::eventFilter(watched, event);
}

} // namespace sw
