// Toolbar images follow the palette: drawn in the palette's button text colour, so that they stay visible
// on a dark theme, and drawn again when the palette changes.
#include "AppDelegate.h"
#include "ToolbarButton.h"
#include "ui_MainWindow.h"

#include <QImage>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

// The lightness (0..255) of the most opaque pixel of the icon's 24-pixel normal image.
int StrokeLightness(const QIcon& icon, QIcon::Mode mode = QIcon::Normal) {
    const QImage image = icon.pixmap(24, 24, mode).toImage().convertToFormat(QImage::Format_ARGB32);
    int bestAlpha = -1;
    QColor best;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > bestAlpha) {
                bestAlpha = pixel.alpha();
                best = pixel;
            }
        }
    return bestAlpha > 128 ? best.lightness() : -1;
}

QPalette PaletteWithText(const QColor& window, const QColor& text) {
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(128, 128, 128));
    return palette;
}

}  // namespace

TEST(ThemeTest, ToolbarImagesAreDrawnInThePalettesTextColour) {
    AppDelegate window;
    auto* add = window.findChild<ToolbarButton*>(QStringLiteral("addToolbarItem"));
    ASSERT_NE(add, nullptr);

    window.setPalette(PaletteWithText(QColor(30, 30, 30), QColor(240, 240, 240)));
    const int onDark = StrokeLightness(add->image());
    EXPECT_GT(onDark, 200);
    EXPECT_GT(StrokeLightness(window.ui()->exportButton->icon()), 200);

    window.setPalette(PaletteWithText(QColor(250, 250, 250), QColor(10, 10, 10)));
    const int onLight = StrokeLightness(add->image());
    EXPECT_GE(onLight, 0);
    EXPECT_LT(onLight, 60);
    // A disabled control's image is drawn in the disabled text colour.
    EXPECT_NEAR(StrokeLightness(add->image(), QIcon::Disabled), 128, 20);
}
