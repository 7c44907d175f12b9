/*
 * Builds an icon from an SVG resource by replacing the drawing colour with the palette's
 * button-text colours and rasterizing it at 16, 24, 32, 48 and 64 pixels, in a normal and a
 * disabled variant.
 */
#include "PaletteIcon.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

// The colour the drawings are made in.
constexpr char kDrawnColor[] = "#404040";

QPixmap Render(const QByteArray& svg, const QColor& color, int size) {
    QByteArray recoloured = svg;
    // Only that exact byte sequence is replaced, so a stroke written in any other form keeps its
    // own colour.
    recoloured.replace(kDrawnColor, color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(recoloured);
    if (!renderer.isValid()) return {};
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // The drawing is scaled onto the whole square pixmap.
    renderer.render(&painter);
    return pixmap;
}

}  // namespace

QIcon PaletteIcon(const QString& resource, const QPalette& palette) {
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray svg = file.readAll();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        const QPixmap normal = Render(svg, palette.color(QPalette::Active, QPalette::ButtonText), size);
        // A failed render at any size discards the sizes already added and gives a null icon.
        if (normal.isNull()) return {};
        icon.addPixmap(normal, QIcon::Normal);
        icon.addPixmap(Render(svg, palette.color(QPalette::Disabled, QPalette::ButtonText), size), QIcon::Disabled);
    }
    return icon;
}
