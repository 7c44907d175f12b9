// Sizing in the image render job: the DPIs and target size that a resize request gives for every unit,
// and the fit of a representation into that target for every fit mode, with the odd requests (negative,
// zero, huge, not finite) that the tools can pass straight from their records.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <limits>

#include "ImageRenderJob.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A job whose current representation is pw × ph pixels at the given DPI.
void SetRepresentation(ImageRenderJob* job, int pw, int ph, double dpiX, double dpiY) {
    QImage pixels(pw, ph, QImage::Format_RGB32);
    job->currentImageRep =
        std::make_shared<BitmapImageRep>(pixels, QSizeF(pw * 72.0 / dpiX, ph * 72.0 / dpiY));
}

ResizeSpec Spec(int unit, double width, double height, long long dpi = 0) {
    ResizeSpec spec;
    spec.unit = unit;
    spec.width = width;
    spec.height = height;
    spec.dpi = dpi;
    spec.resize = 1;
    return spec;
}

TEST(ImageRenderJobTargetSize, EveryUnitOnA400x300RepresentationAt144And96DPI) {
    const struct {
        const char* name;
        ResizeSpec spec;
        double W, H, dpiX, dpiY;
    } cases[] = {
        // Percent and pixels ignore the DPI; the DPIs still come from the representation or the resize spec.
        {"percent 50 / 0", Spec(SizeUnitPercent, 50, 0), 200, 0, 144, 96},
        {"percent 100 / 100", Spec(SizeUnitPercent, 100, 100), 400, 300, 144, 96},
        {"percent 250, dpi 300", Spec(SizeUnitPercent, 250, 10, 300), 1000, 30, 300, 300},
        {"pixels", Spec(SizeUnitPixels, 123.5, 77), 123.5, 77, 144, 96},
        {"pixels, dpi 600", Spec(SizeUnitPixels, 10, 20, 600), 10, 20, 600, 600},
        // Lengths go through the DPI of their own axis.
        {"inches", Spec(SizeUnitInches, 2, 1), 288, 96, 144, 96},
        {"inches, dpi 300", Spec(SizeUnitInches, 2, 1, 300), 600, 300, 300, 300},
        {"centimetres", Spec(SizeUnitCentimeters, 2.54, 5.08), 144, 192, 144, 96},
        {"millimetres", Spec(SizeUnitMillimeters, 25.4, 12.7), 144, 48, 144, 96},
        {"points", Spec(SizeUnitPoints, 72, 144), 144, 192, 144, 96},
        {"points, dpi 72", Spec(SizeUnitPoints, 72, 144, 72), 72, 144, 72, 72},
        // Undefined units count as inches.
        {"unit 0", Spec(0, 1, 1), 144, 96, 144, 96},
        {"unit 42", Spec(42, 1, 0), 144, 0, 144, 96},
        // A DPI of 0 or below means the native one.
        {"dpi -5", Spec(SizeUnitInches, 1, 1, -5), 144, 96, 144, 96},
        // Odd requests pass through unchanged: the fit refuses them.
        {"negative percent", Spec(SizeUnitPercent, -50, 0), -200, 0, 144, 96},
        {"negative inches", Spec(SizeUnitInches, -1, -2), -144, -192, 144, 96},
        {"huge pixels", Spec(SizeUnitPixels, 1e300, 1e300), 1e300, 1e300, 144, 96},
    };
    for (const auto& c : cases) {
        ImageRenderJob job;
        SetRepresentation(&job, 400, 300, 144, 96);
        const QSizeF target = job.ResolveTargetSize(c.spec);
        EXPECT_DOUBLE_EQ(target.width(), c.W) << c.name;
        EXPECT_DOUBLE_EQ(target.height(), c.H) << c.name;
        EXPECT_DOUBLE_EQ(job.horizontalDPI, c.dpiX) << c.name;
        EXPECT_DOUBLE_EQ(job.verticalDPI, c.dpiY) << c.name;
    }
}

TEST(ImageRenderJobTargetSize, WithoutARepresentation) {
    ImageRenderJob job;
    // Percent of nothing is nothing; lengths use 72 dpi.
    EXPECT_EQ(job.ResolveTargetSize(Spec(SizeUnitPercent, 50, 50)), QSizeF(0, 0));
    EXPECT_EQ(job.ResolveTargetSize(Spec(SizeUnitInches, 2, 3)), QSizeF(144, 216));
    EXPECT_EQ(job.horizontalDPI, 72);
    EXPECT_EQ(job.verticalDPI, 72);
    EXPECT_EQ(job.ResolveTargetSize(Spec(SizeUnitPixels, 5, 6, 200)), QSizeF(5, 6));
    EXPECT_EQ(job.horizontalDPI, 200);
}

TEST(ImageRenderJobTargetSize, NativeDPIOf600PixelsOver144Points) {
    ImageRenderJob job;
    SetRepresentation(&job, 600, 600, 300, 300);
    EXPECT_DOUBLE_EQ(job.GetNativeHorizontalDPI(), 300);
    EXPECT_DOUBLE_EQ(job.GetNativeVerticalDPI(), 300);
    // Huge DPIs give huge targets; nothing overflows here.
    const QSizeF target = job.ResolveTargetSize(Spec(SizeUnitInches, 1e6, 1, std::numeric_limits<long long>::max()));
    EXPECT_TRUE(std::isfinite(target.width()));
    EXPECT_GT(target.width(), 1e20);
}

struct FitCase {
    const char* name;
    bool keepAspect;
    int fitMode;
    bool allowEnlarge;
    double pw, ph, W, H;
    bool fits;
    unsigned cw = 0, ch = 0;
    double x = 0, y = 0, w = 0, h = 0;
};

void CheckFits(const FitCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const FitCase& c = cases[i];
        ResizeSpec spec;
        spec.resize = 1;
        spec.keepAspectRatio = c.keepAspect;
        spec.fitMode = c.fitMode;
        spec.allowEnlarge = c.allowEnlarge;
        const std::optional<FitResult> fit = FitRepresentation(spec, c.pw, c.ph, c.W, c.H);
        ASSERT_EQ(fit.has_value(), c.fits) << c.name;
        if (!fit) continue;
        EXPECT_EQ(fit->canvasWidth, c.cw) << c.name;
        EXPECT_EQ(fit->canvasHeight, c.ch) << c.name;
        EXPECT_DOUBLE_EQ(fit->x, c.x) << c.name;
        EXPECT_DOUBLE_EQ(fit->y, c.y) << c.name;
        EXPECT_DOUBLE_EQ(fit->width, c.w) << c.name;
        EXPECT_DOUBLE_EQ(fit->height, c.h) << c.name;
    }
}

TEST(ImageRenderJobFit, KeepingTheAspectRatio) {
    const FitCase cases[] = {
        // The composer: percent of the width, height 0, no enlarging.
        {"composer 100 %", true, 0, false, 1200, 800, 1200, 0, true, 1200, 800, 0, 0, 1200, 800},
        {"composer 50 %", true, 0, false, 1200, 800, 600, 0, true, 600, 400, 0, 0, 600, 400},
        {"200 % without enlarging", true, 0, false, 100, 50, 200, 0, true, 100, 50, 0, 0, 100, 50},
        {"200 % enlarging", true, 0, true, 100, 50, 200, 0, true, 200, 100, 0, 0, 200, 100},
        {"height only", true, 0, false, 400, 300, 0, 150, true, 200, 150, 0, 0, 200, 150},
        // Halves round to even: 3 × 0.5 = 1.5 → 2, 5 × 0.5 = 2.5 → 2.
        {"halves to even", true, 0, false, 3, 5, 1.5, 0, true, 2, 2, 0, 0, 2, 2},
        {"plain fit with both sides", true, 0, true, 400, 300, 200, 200, false},
        {"plain fit with neither side", true, 0, true, 400, 300, 0, 0, false},
        {"inside", true, FitModeInside, false, 400, 300, 200, 200, true, 200, 150, 0, 0, 200, 150},
        {"inside, tall box", true, FitModeInside, false, 400, 300, 400, 100, true, 133, 100, 0, 0, 133, 100},
        {"inside, larger box, no enlarging", true, FitModeInside, false, 400, 300, 800, 800, true, 400, 300, 0, 0,
         400, 300},
        {"fill", true, FitModeFill, false, 400, 300, 200, 200, true, 267, 200, 0, 0, 267, 200},
        {"fill crop", true, FitModeFillCrop, false, 400, 300, 200, 200, true, 200, 200, -34, 0, 267, 200},
        {"fill crop, wide box", true, FitModeFillCrop, false, 400, 300, 400, 100, true, 400, 100, 0, -100, 400, 300},
        // Crop mode acts only without the aspect ratio: here it is the plain fit.
        {"crop mode with aspect", true, FitModeCrop, true, 400, 300, 200, 0, true, 200, 150, 0, 0, 200, 150},
    };
    CheckFits(cases, std::size(cases));
}

TEST(ImageRenderJobFit, WithoutTheAspectRatio) {
    const FitCase cases[] = {
        {"stretch", false, 0, false, 400, 300, 200.9, 100.2, true, 200, 100, 0, 0, 200, 100},
        {"larger without enlarging", false, 0, false, 400, 300, 500, 100, true, 400, 300, 0, 0, 400, 300},
        {"larger enlarging", false, 0, true, 400, 300, 500, 100, true, 500, 100, 0, 0, 500, 100},
        {"crop", false, FitModeCrop, false, 400, 300, 100, 100, true, 100, 100, -150, -100, 400, 300},
        {"crop larger than the source", false, FitModeCrop, false, 400, 300, 1000, 1000, true, 400, 300, 0, 0, 400,
         300},
        {"crop of an odd margin", false, FitModeCrop, false, 101, 300, 100, 300, true, 100, 300, 0, 0, 101, 300},
        // Inside and fill act only with the aspect ratio.
        {"inside without aspect", false, FitModeInside, true, 400, 300, 200, 200, true, 200, 200, 0, 0, 200, 200},
        {"zero width", false, 0, true, 400, 300, 0, 100, false},
        {"below one pixel", false, 0, true, 400, 300, 0.9, 100, false},
    };
    CheckFits(cases, std::size(cases));
}

TEST(ImageRenderJobFit, RefusesNegativeNonFiniteAndHugeRequests) {
    const FitCase cases[] = {
        {"negative width", true, 0, true, 400, 300, -200, 0, false},
        {"negative height, free", false, 0, true, 400, 300, 200, -1, false},
        {"negative crop box", false, FitModeCrop, false, 400, 300, -10, 100, false},
        {"NaN width", true, FitModeInside, true, 400, 300, kNaN, 100, false},
        {"infinite height", false, 0, true, 400, 300, 100, kInf, false},
        {"infinite crop box", false, FitModeCrop, false, 400, 300, kInf, kInf, false},
        {"no source pixels", true, 0, true, 0, 0, 100, 0, false},
        {"huge percent enlarging", true, 0, true, 400, 300, 400e6, 0, false},
        {"huge stretch", false, 0, true, 400, 300, 1e300, 1e300, false},
        {"just over 2^28 pixels", false, 0, true, 400, 300, 16385, 16384, false},
        {"2^28 pixels exactly", false, 0, true, 400, 300, 16384, 16384, true, 16384, 16384, 0, 0, 16384, 16384},
        // Huge requests without enlarging fall back to the source's own size.
        {"huge without enlarging", true, 0, false, 400, 300, 1e300, 0, true, 400, 300, 0, 0, 400, 300},
        {"fill crop with a sliver source", true, FitModeFillCrop, true, 1, 1e6, 1e6, 10, false},
    };
    CheckFits(cases, std::size(cases));
}

}  // namespace
