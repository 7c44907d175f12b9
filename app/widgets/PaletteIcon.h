#pragma once
// Toolbar images that follow the palette: the line drawings in :/icons/ are drawn in the palette's button
// text colour (and its disabled colour for disabled controls), so they stay visible on dark themes too.
//
// Main thread (pixmaps).

#include <QIcon>
#include <QPalette>
#include <QString>

// The SVG drawing at resource with its strokes in the palette's colours; a null icon when the resource is
// missing or no SVG.
QIcon PaletteIcon(const QString& resource, const QPalette& palette);
