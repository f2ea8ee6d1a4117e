#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

namespace sw {

/// Loads the bundled typefaces (Plus Jakarta Sans in four weights, JetBrains Mono for code) and makes the first the
/// application's font; false when a file could not be loaded.
bool useBundledTypeface();

/// A bundled Material Symbols icon ("mail", "bolt", ...) painted in `color`, at `size` pixels.
QIcon symbolIcon(const QString& name, const QColor& color, int size = 20);

/// The bundled monospace face (JetBrains Mono) at a size in pixels.
QFont monospaceFont(int pixelSize);

/// The application's own icon in every rendered size (window, task bar, title bar).
QIcon applicationIcon();

} // namespace sw
