// ImageRenderJob: drawing one representation into an output image of the job's colour model, turned,
// mirrored and stamped, at the output DPI, optionally sharpened, then emitted.
#include <QImage>
#include <cmath>
#include <cstring>

#include "Canvas.h"
#include "ColorConversion.h"
#include "Downscale.h"
#include "GraphicsUtilities.h"
#include "ImageRenderJobRender.h"
#include "ImageTypeCodes.h"
#include "LuminanceSharpen.h"

namespace {

bool OutputHoldsCMYKAlpha(std::int32_t type) { return type == ImageTypeTIFF || type == ImageTypeCMYKTIFF; }

}  // namespace

OutputPlan PlanOutput(ImageRenderJob* job, PixelModel model, SampleType depth, bool hasAlpha) {
    OutputPlan plan;
    if (job->outputType == ImageTypeCMYKTIFF) {
        plan.model = PixelModel::CMYK;
    } else if (job->colorModel == ColorModelRGB) {
        plan.model = PixelModel::RGB;
    } else if (job->colorModel == ColorModelGray) {
        plan.model = PixelModel::Gray;
    } else if (job->colorModel == ColorModelCMYK) {
        plan.model = PixelModel::CMYK;
    } else {
        plan.keep = true;
        plan.model = model;
        plan.depth = depth;
    }
    if (job->outputType == ImageTypeNone) job->outputType = ImageTypeCodeForURL(job->sourceURL);
    // CMYK holds transparency only in a TIFF; elsewhere a transparent picture is flattened onto white and
    // written in CMYK like any other, since whoever asked for CMYK must not get RGB.
    plan.mask = hasAlpha && plan.model == PixelModel::CMYK && OutputHoldsCMYKAlpha(job->outputType);
    return plan;
}

bool PlanKeepsPixels(const OutputPlan& plan, PixelModel model, SampleType depth, bool hasAlpha, bool tagged) {
    if (hasAlpha || model == PixelModel::CMYK || depth == SampleType::Float32) return false;
    // Kept pixels keep their profile; in a device model a profile would mean a conversion.
    if (plan.keep) return true;
    return plan.model == model && depth == SampleType::UInt8 && !tagged;
}

void SettleOutputDPI(ImageRenderJob* job, std::uint32_t width, std::uint32_t height) {
    if (job->targetDPI > 0) {
        job->horizontalDPI = job->verticalDPI = job->targetDPI;
        return;
    }
    if (job->maxWidth > 0 && job->maxHeight > 0) {
        const double I = job->exifOrientation < 5 ? width : height;
        const double J = job->exifOrientation < 5 ? height : width;
        if (I > job->maxWidth || J > job->maxHeight)
            job->horizontalDPI = job->verticalDPI = 72.0 * std::max(I / job->maxWidth, J / job->maxHeight);
    }
}

namespace {

// The window of a scaled image that a canvas of width × height shows when the scaled image lands at (x, y)
// in y-up canvas pixels (x, y ≤ 0 for the crop fits).
std::optional<RasterImage> CanvasWindow(const RasterImage& scaled, int width, int height, double x, double y) {
    const int left = int(-x);
    const int top = int(double(scaled.height) - double(height) + y);  // rows above the window, top first
    if (left == 0 && top == 0 && width == scaled.width && height == scaled.height) return scaled;
    if (left < 0 || top < 0 || left + width > scaled.width || top + height > scaled.height) return std::nullopt;
    std::optional<RasterImage> window =
        RasterImage::Allocate(width, height, scaled.model, scaled.sampleType, scaled.alpha);
    if (!window) return std::nullopt;
    window->iccProfile = scaled.iccProfile;
    const int pixel = scaled.bytesPerPixel();
    for (int row = 0; row < height; ++row)
        std::memcpy(window->row(row), scaled.row(top + row) + qsizetype(left) * pixel, size_t(width) * size_t(pixel));
    return window;
}

// A CMYK source kept in CMYK, neither turned, mirrored nor stamped: resampled in its four inks, since a
// detour through RGB would spread the black plate into all four.
std::optional<RasterImage> ResampleInks(RasterImage image, const OutputPlan& plan, std::uint32_t cw,
                                        std::uint32_t ch, const QRectF& rect) {
    const int width = int(std::lround(rect.width()));
    const int height = int(std::lround(rect.height()));
    std::optional<RasterImage> scaled = width == image.width && height == image.height
                                            ? std::optional<RasterImage>(std::move(image))
                                            : ScaleRasterImage(image, width, height);
    image = RasterImage();
    if (!scaled) return std::nullopt;
    std::optional<RasterImage> window = CanvasWindow(*scaled, int(cw), int(ch), rect.x(), rect.y());
    scaled.reset();
    if (!window || plan.keep) return window;
    return ConvertToDeviceCMYK(*window, plan.mask, SampleType::UInt8);
}

// Replaces the alpha sample of a straight CMYK + alpha image with the coverage (an Alpha8 image of the same
// size).
void ApplyCoverage(RasterImage& image, const QImage& coverage) {
    if (image.alpha == AlphaMode::None || coverage.size() != QSize(image.width, image.height)) return;
    const int channels = image.channels();
    for (int y = 0; y < image.height; ++y) {
        const uchar* mask = coverage.constScanLine(y);
        uchar* row = image.row(y);
        for (int x = 0; x < image.width; ++x) {
            const int index = x * channels + channels - 1;
            switch (image.sampleType) {
            case SampleType::UInt8: row[index] = mask[x]; break;
            case SampleType::UInt16: reinterpret_cast<quint16*>(row)[index] = quint16(mask[x] * 257); break;
            case SampleType::Float32: reinterpret_cast<float*>(row)[index] = float(mask[x]) / 255.0f; break;
            }
        }
    }
}

void DrawStamps(ImageRenderJob* job, Canvas& canvas, std::uint32_t width, std::uint32_t height) {
    const double rw = job->textStamp.referenceWidth;
    const double rh = job->textStamp.referenceHeight;
    // The overlay first, the text above it.
    if (job->hasImageStamp) DrawImageStamp(canvas, job->imageStamp, rw, rh, width, height);
    if (job->hasTextStamp) DrawTextStamp(canvas, job->textStamp, rw, rh, width, height);
}

// The source as a QImage to draw: untagged 8-bit RGB or grey without alpha is read where it is (the image
// must outlive the QImage); anything else is converted.
QImage DrawableImage(const RasterImage& image) {
    const bool plain = image.sampleType == SampleType::UInt8 && image.alpha == AlphaMode::None &&
                       image.iccProfile.isEmpty() && image.model != PixelModel::CMYK;
    if (!plain) return image.toQImage();
    return QImage(image.row(0), image.width, image.height, image.bytesPerRow,
                  image.model == PixelModel::RGB ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
}

// The premultiplied RGBA pixels of a finished canvas as a RasterImage that reads them where they are (valid
// while the QImage lives and is not changed). Null for another format.
RasterImage ViewOfDrawnPixels(const QImage& drawn) {
    RasterImage view;
    switch (drawn.format()) {
    case QImage::Format_RGBA8888_Premultiplied: view.sampleType = SampleType::UInt8; break;
    case QImage::Format_RGBA64_Premultiplied: view.sampleType = SampleType::UInt16; break;
    case QImage::Format_RGBA32FPx4_Premultiplied: view.sampleType = SampleType::Float32; break;
    default: return {};
    }
    view.width = drawn.width();
    view.height = drawn.height();
    view.model = PixelModel::RGB;
    view.alpha = AlphaMode::Premultiplied;
    view.bytesPerRow = drawn.bytesPerLine();
    view.pixels = QByteArray::fromRawData(reinterpret_cast<const char*>(drawn.constBits()),
                                          drawn.bytesPerLine() * drawn.height());
    return view;
}

// An image with pixels of its own.
std::optional<RasterImage> OwnCopy(const RasterImage& image) {
    RasterImage copy = image;
    copy.pixels = QByteArray(image.pixels.constData(), image.pixels.size());
    return copy;
}

// Draws through an RGBA canvas and turns the result into the planned model.
std::optional<RasterImage> DrawThroughCanvas(ImageRenderJob* job, RasterImage image, const OutputPlan& plan,
                                             const AffineTransform& turn,
                                             std::uint32_t canvasWidth, std::uint32_t canvasHeight, bool sharpen,
                                             const QRectF& rect) {
    const bool sourceAlpha = image.alpha != AlphaMode::None;
    QByteArray profile;
    if (plan.keep && image.model != PixelModel::CMYK) {
        profile = image.iccProfile;  // travels into the output untouched
    } else if (!image.iccProfile.isEmpty() || image.model == PixelModel::CMYK) {
        std::optional<RasterImage> srgb = ConvertToSRGB(image);
        if (!srgb) return std::nullopt;
        image = std::move(*srgb);
    }
    std::unique_ptr<Canvas> canvas = Canvas::create(int(canvasWidth), int(canvasHeight), plan.depth);
    if (!canvas) return std::nullopt;
    {
        QImage source = DrawableImage(image);
        if (source.constBits() != image.row(0)) image = RasterImage();  // one copy of the source at a time
        if (source.isNull()) return std::nullopt;
        canvas->setAntialiasing(true);
        canvas->setInterpolationQuality(InterpolationQuality::High);
        canvas->saveState();
        canvas->concat(turn);
        canvas->drawImage(source, rect);
        canvas->restoreState();
    }
    image = RasterImage();
    // The source's own transparency, before any stamp covers it.
    const QImage coverage = plan.mask ? canvas->image().convertToFormat(QImage::Format_Alpha8) : QImage();
    DrawStamps(job, *canvas, canvasWidth, canvasHeight);

    QImage drawn = Canvas::finish(std::move(canvas));  // the canvas's own pixels, not a copy
    if (sharpen) SharpenLuminance(drawn);
    // The colour conversions below read the drawn pixels in place and write the result anew.
    const RasterImage view = ViewOfDrawnPixels(drawn);
    if (view.isNull()) return std::nullopt;

    std::optional<RasterImage> out;
    switch (plan.model) {
    case PixelModel::RGB: {
        const bool jpeg = job->GetOutputTypeIdentifier() == QLatin1String("public.jpeg");
        out = !sourceAlpha || jpeg ? FlattenOntoWhite(view) : OwnCopy(view);
        break;
    }
    case PixelModel::Gray: out = ConvertToDeviceGray(view, plan.depth); break;
    case PixelModel::CMYK:
        out = ConvertToDeviceCMYK(view, plan.mask, plan.depth);
        if (out && plan.mask) ApplyCoverage(*out, coverage);
        break;
    }
    // Nothing handed back may share the drawn pixels, which go with this scope.
    if (out && out->pixels.constData() == view.pixels.constData()) out = OwnCopy(*out);
    if (out && plan.keep) out->iccProfile = profile;
    return out;
}

}  // namespace

bool RenderImage(ImageRenderJob* job, RasterImage image, std::uint32_t cw, std::uint32_t ch, bool sharpen,
                 const QRectF& rect) {
    if (!job || image.isNull() || cw == 0 || ch == 0) return false;
    // The turn is built on the unturned canvas; a quarter turn swaps the canvas's sides and the DPIs.
    const AffineTransform turn = OrientationTransform(cw, ch, job->flipFlags, job->rotation);
    std::uint32_t canvasWidth = cw, canvasHeight = ch;
    if (turn.a == 0 && turn.d == 0) {
        std::swap(job->horizontalDPI, job->verticalDPI);
        std::swap(canvasWidth, canvasHeight);
    }
    const bool hasAlpha = image.alpha != AlphaMode::None;
    const OutputPlan plan = PlanOutput(job, image.model, image.sampleType, hasAlpha);
    const bool plain = turn.isIdentity() && !job->hasTextStamp && !job->hasImageStamp;

    // Placed 1:1 and left as they are by the plan: the pixels are the output, with nothing to draw.
    if (plain && !sharpen && FastRoadsEnabled() && rect == QRectF(0, 0, cw, ch) && image.width == int(cw) &&
        image.height == int(ch) &&
        PlanKeepsPixels(plan, image.model, image.sampleType, hasAlpha, !image.iccProfile.isEmpty())) {
        SettleOutputDPI(job, canvasWidth, canvasHeight);
        return EmitImage(job, &image);
    }

    std::optional<RasterImage> out;
    if (plain && image.model == PixelModel::CMYK && plan.model == PixelModel::CMYK) {
        out = ResampleInks(std::move(image), plan, canvasWidth, canvasHeight, rect);
        if (out && sharpen) SharpenCMYKLuminance(*out);
    } else {
        out = DrawThroughCanvas(job, std::move(image), plan, turn, canvasWidth, canvasHeight, sharpen, rect);
    }
    if (!out) return false;
    SettleOutputDPI(job, canvasWidth, canvasHeight);
    return EmitImage(job, &*out);
}
