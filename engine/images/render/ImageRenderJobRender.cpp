// ImageRenderJob: walking the representations of the opened image, fitting each into the target, and handing
// finished images on (encoded, written, kept or given to the page callback).
#include "ImageRenderJobRender.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>

#include "CodecsExtra.h"
#include "Failure.h"
#include "ImageProperties.h"
#include "ImageRenderJobBudget.h"
#include "ImageTypeCodes.h"
#include "ScratchFile.h"
#include "SourceImageRep.h"

namespace {

std::atomic<bool> g_fastRoads{true};

// The upright pixels of a representation, decoded now: a file's frame from its source, a bitmap's pixels,
// or any other representation drawn at its pixel size. A frame that will be drawn at no more than
// drawnWidth × drawnHeight pixels may come smaller when its format decodes reduced sizes cheaply (never
// smaller than that). Linear-light float pixels (OpenEXR) are encoded as sRGB, since every later step and
// every writer takes encoded values.
std::optional<RasterImage> PixelsOf(const ImageRep& rep, double drawnWidth = 0, double drawnHeight = 0) {
    std::optional<RasterImage> pixels;
    bool linear = false;
    if (const auto* frame = dynamic_cast<const SourceImageRep*>(&rep)) {
        const bool reduced = drawnWidth > 0 && drawnHeight > 0 && FastRoadsEnabled();
        pixels = reduced ? frame->createImage(drawnWidth, drawnHeight) : frame->createImage();
        linear = frame->source()->frameInfo(frame->frameIndex()).properties.value(ImageProperty::Linear).toBool();
    } else if (const auto* bitmap = dynamic_cast<const BitmapImageRep*>(&rep)) {
        if (!bitmap->image().isNull()) pixels = RasterImage::fromQImage(bitmap->image());
    } else if (const std::shared_ptr<BitmapImageRep> drawn = BitmapImageRep::drawnFrom(rep)) {
        pixels = RasterImage::fromQImage(drawn->image());
    }
    if (!pixels || pixels->isNull()) return std::nullopt;
    if (linear && pixels->sampleType == SampleType::Float32) return LinearFloatToSRGB16(*pixels);
    return pixels;
}

bool IsIndexed(const ImageRep& rep) {
    const auto* frame = dynamic_cast<const SourceImageRep*>(&rep);
    return frame && frame->source()->frameInfo(frame->frameIndex()).properties.value(ImageProperty::IsIndexed).toBool();
}

// A palette has no room for what drawing makes (smooth edges, stamps): a palette source kept in its own
// colour model is drawn in RGB, for this and every later representation of the job.
void AvoidIndexedOutput(ImageRenderJob* job, const ImageRep& rep) {
    if (job->colorModel == ColorModelKeep && job->outputType != ImageTypeCMYKTIFF && IsIndexed(rep))
        job->colorModel = ColorModelRGB;
}

void RefreshDPIs(ImageRenderJob* job, const ResizeSpec* spec) {
    if (spec->dpi > 0) {
        job->horizontalDPI = job->verticalDPI = double(spec->dpi);
    } else {
        job->horizontalDPI = job->GetNativeHorizontalDPI();
        job->verticalDPI = job->GetNativeVerticalDPI();
    }
}

// Keeping the pixels: the target is expressed as DPI. A target without a usable side keeps the DPIs as
// they are rather than write an infinite one.
void ExpressTargetAsDPI(ImageRenderJob* job, double pw, double ph, double W, double H) {
    if (W == 0 && H > 0 && std::isfinite(H)) {
        const double dpi = ph * 72.0 / H;
        if (job->verticalDPI != 0) job->horizontalDPI *= dpi / job->verticalDPI;
        job->verticalDPI = dpi;
    } else if (W > 0 && std::isfinite(W)) {
        const double dpi = pw * 72.0 / W;
        if (job->horizontalDPI != 0) job->verticalDPI *= dpi / job->horizontalDPI;
        job->horizontalDPI = dpi;
    }
}

// The pixel memory the decoding roads hold at most for a representation decoded at about drawnWidth ×
// drawnHeight (0: whole) and drawn on a canvasWidth × canvasHeight canvas: the decoded source, the canvas
// and the converted copy, at the source's sample depth.
std::int64_t DrawingBytes(const ImageRep& rep, double drawnWidth, double drawnHeight, double canvasWidth,
                          double canvasHeight) {
    double width = rep.pixelsWide(), height = rep.pixelsHigh();
    int sampleBytes = 1;
    if (const auto* frame = dynamic_cast<const SourceImageRep*>(&rep)) {
        const int denominator = frame->reductionFor(drawnWidth, drawnHeight);
        width = std::ceil(width / denominator);
        height = std::ceil(height / denominator);
        const QVariantMap properties = frame->source()->frameInfo(frame->frameIndex()).properties;
        if (properties.value(ImageProperty::IsFloat).toBool()) sampleBytes = 4;
        else if (properties.value(ImageProperty::Depth).toInt() > 8) sampleBytes = 2;
    }
    const double pixel = 4.0 * sampleBytes;
    return std::int64_t(width * height * pixel + 2.0 * canvasWidth * canvasHeight * pixel);
}

// One representation: true/false for its outcome, nullopt when it was skipped.
std::optional<bool> RenderRepresentation(ImageRenderJob* job, const ImageRep& rep, ResizeSpec* spec, double W,
                                         double H) {
    const double pw = job->GetPixelsWide();
    const double ph = job->GetPixelsHigh();
    // A representation without pixels (a list shorter than the image's) has nothing to fit.
    if (pw <= 0 || ph <= 0) return std::nullopt;

    if (spec->resize != 1) {
        ExpressTargetAsDPI(job, pw, ph, W, H);
        const PixelMemoryGrant grant(job->pixelBudget, DrawingBytes(rep, 0, 0, pw, ph), job->pixelBudgetOrder);
        std::optional<RasterImage> pixels = PixelsOf(rep);
        if (!pixels) return std::nullopt;
        if (!job->hasTextStamp && !job->hasImageStamp && job->outputType != ImageTypeCMYKTIFF &&
            job->colorModel == ColorModelKeep) {
            if (job->outputType == ImageTypeNone) job->outputType = ImageTypeCodeForURL(job->sourceURL);
            return EmitImage(job, &*pixels);
        }
        AvoidIndexedOutput(job, rep);
        return RenderImage(job, std::move(*pixels), std::uint32_t(pw), std::uint32_t(ph), false,
                           QRectF(0, 0, pw, ph));
    }

    const std::optional<FitResult> fit = FitRepresentation(*spec, pw, ph, W, H);
    if (!fit) return false;
    const QRectF rect(fit->x, fit->y, fit->width, fit->height);
    AvoidIndexedOutput(job, rep);
    if (const std::optional<bool> transcoded =
            TranscodeRepresentation(job, rep, fit->canvasWidth, fit->canvasHeight, spec->sharpen, rect))
        return *transcoded;
    const PixelMemoryGrant grant(job->pixelBudget,
                                 DrawingBytes(rep, fit->width, fit->height, fit->canvasWidth, fit->canvasHeight),
                                 job->pixelBudgetOrder);
    std::optional<RasterImage> pixels = PixelsOf(rep, fit->width, fit->height);
    if (!pixels) return std::nullopt;
    return RenderImage(job, std::move(*pixels), fit->canvasWidth, fit->canvasHeight, spec->sharpen, rect);
}

}  // namespace

void SetFastRoadsEnabledForTesting(bool enabled) { g_fastRoads = enabled; }
bool FastRoadsEnabled() { return g_fastRoads; }

bool RenderRepresentations(ImageRenderJob* job, ResizeSpec* spec, double W, double H) {
    if (!job || !spec) return false;
    const std::vector<std::shared_ptr<ImageRep>> empty;
    const std::vector<std::shared_ptr<ImageRep>>& reps = job->image ? job->image->representations() : empty;
    std::size_t count = 1;
    if (job->pageDataCallback) {
        count = reps.size();
        if (count == 0) return false;
    }
    bool outcome = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            job->currentImageRep = i < job->imageReps.size() ? job->imageReps[i] : nullptr;
            ReconfigureRepresentation(job, &W, &H, spec);
        }
        if (i >= reps.size() || !reps[i]) continue;
        // Pixels are decoded inside and released before the next representation. Why one of several
        // representations failed is told with its place among them.
        QString reason;
        std::optional<bool> result;
        {
            FailureScope scope;
            result = RenderRepresentation(job, *reps[i], spec, W, H);
            if (result != std::optional<bool>(true) && scope.hasReason()) reason = scope.reason();
        }
        if (!reason.isEmpty()) {
            // No result: its pixels could not be had. A false result failed later (encoding, writing).
            if (!result && reps.size() > 1) {
                const QString lost =
                    QStringLiteral("page %1 of %2 cannot be decoded: %3").arg(i + 1).arg(reps.size()).arg(reason);
                if (job->lostPageReason.isEmpty()) job->lostPageReason = lost;
                Fail(lost);
            } else
                Fail(reason);
        }
        if (result) outcome = *result;
    }
    return outcome;
}

QString PageFailureReason(int index, int count, bool undecodable, const QString& reason) {
    if (count <= 1) return reason;
    const QString page = QStringLiteral("page %1 of %2").arg(index + 1).arg(count);
    // "page 2 of 3 cannot be decoded: ...", "page 2 of 3: disk full while writing ..."
    return undecodable ? page + QStringLiteral(" cannot be decoded: ") + reason : page + QStringLiteral(": ") + reason;
}

void ReconfigureRepresentation(ImageRenderJob* job, double* W, double* H, ResizeSpec* spec) {
    if (job->pageConfigCallback) job->pageConfigCallback(job, spec, job->pageConfigUserData);
    switch (spec->unit) {
    case SizeUnitPercent:
        *W = spec->width / 100.0 * job->GetPixelsWide();
        *H = spec->height / 100.0 * job->GetPixelsHigh();
        break;
    case SizeUnitPixels:
    case SizeUnitPoints: RefreshDPIs(job, spec); break;
    default:
        // The earlier target stays; the lengths become points for whoever reads the resize spec next.
        spec->width = UnitToPoints(spec->unit, spec->width);
        spec->height = UnitToPoints(spec->unit, spec->height);
        RefreshDPIs(job, spec);
        break;
    }
}

// ---- Handing images on ----------------------------------------------------------------------------------

bool WriteEncodedData(const ImageRenderJob* job, const QByteArray& data, const QUrl& url) {
    if (!url.isLocalFile()) return Fail(QStringLiteral("the destination is not a local file"));
    const QString destination = url.toLocalFile();
    errno = 0;
    ScratchFile scratch(url);
    if (scratch.isNull()) return FailWrite(destination, errno ? errno : EACCES);
    if (!scratch.write(data)) return false;
    if (job->fileAttributes) {
        bool ok = false;
        const int mode = job->fileAttributes->value(kFilePosixPermissionsAttribute).toInt(&ok);
        if (ok && mode >= 0 && mode <= 07777 &&
            chmod(QFile::encodeName(scratch.url().toLocalFile()).constData(), mode_t(mode)) != 0)
            return FailWrite(destination, errno);
    }
    errno = 0;
    if (!scratch.moveOnto(url)) return FailWrite(destination, errno ? errno : EIO);
    return true;
}

bool EmitImage(ImageRenderJob* job, const RasterImage* image, const QUrl& url) {
    if (!job) return false;
    if (job->keepCGImageOnly) {
        if (!image || image->isNull()) return false;
        job->keptImage = std::make_shared<RasterImage>(*image);
        return true;
    }
    QByteArray data;
    const bool encoded = image && !image->isNull() && job->EncodeToData(*image, &data);
    return HandOnEncodedData(job, encoded, data, url);
}

bool HandOnEncodedData(ImageRenderJob* job, bool encoded, const QByteArray& data, const QUrl& url) {
    bool outcome = encoded;
    if (outcome && !job->keepEncodedData && !job->pageDataCallback)
        outcome = WriteEncodedData(job, data, url.isEmpty() ? job->destinationURL : url);
    if (job->pageDataCallback) job->pageDataCallback(encoded ? data : QByteArray(), job->pageDataUserData);
    if (job->keepEncodedData) job->encodedData = encoded ? data : QByteArray();
    return outcome;
}
