// ImageRenderJob: format conversion. Every representation of an opened image written in the output type:
// from the representation's own pixels where the bitmap writer suffices, as the pages of one PDF, as WebP
// through the WebP encoding front end, or through EmitImage.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <webp/encode.h>

#include "CodecsExtra.h"
#include "Failure.h"
#include "GraphicsUtilities.h"
#include "ImagePDFPage.h"
#include "ImageProperties.h"
#include "ImageRenderJob.h"
#include "ImageRenderJobRender.h"
#include "ImageSource.h"
#include "ImageTypeCodes.h"
#include "PDFDocument.h"
#include "QNWUtil.h"
#include "CheckedFile.h"
#include "ScratchFile.h"
#include "SourceImageRep.h"
#include "WebPEncoding.h"

namespace {

constexpr int kTIFFCompressionLZW = 5;

bool IsTIFFOutput(std::int32_t type) {
    return type == ImageTypeTIFF || type == ImageTypeCMYKTIFF || type == ImageTypeMultiPageTIFF;
}

QString IdentifierOfBitmapFileType(BitmapFileType type) {
    switch (type) {
    case BitmapFileType::TIFF: return QStringLiteral("public.tiff");
    case BitmapFileType::BMP: return QStringLiteral("com.microsoft.bmp");
    case BitmapFileType::GIF: return QStringLiteral("com.compuserve.gif");
    case BitmapFileType::PNG: return QStringLiteral("public.png");
    case BitmapFileType::JPEG2000: return QStringLiteral("public.jpeg-2000");
    case BitmapFileType::JPEG: break;
    }
    return QStringLiteral("public.jpeg");
}

// The upright pixels of a representation: a file's frame decoded, a bitmap's pixels, or anything else drawn
// at its pixel size. Linear-light float pixels (OpenEXR) come encoded as sRGB, as every writer takes them.
std::optional<RasterImage> PixelsOfRepresentation(const ImageRep& rep) {
    std::optional<RasterImage> pixels;
    if (const auto* frame = dynamic_cast<const SourceImageRep*>(&rep)) {
        pixels = frame->createImage();
        const bool linear =
            frame->source()->frameInfo(frame->frameIndex()).properties.value(ImageProperty::Linear).toBool();
        if (pixels && linear && pixels->sampleType == SampleType::Float32) pixels = LinearFloatToSRGB16(*pixels);
    } else if (const auto* bitmap = dynamic_cast<const BitmapImageRep*>(&rep)) {
        if (!bitmap->image().isNull()) pixels = RasterImage::fromQImage(bitmap->image());
    } else if (const std::shared_ptr<BitmapImageRep> drawn = BitmapImageRep::drawnFrom(rep)) {
        pixels = RasterImage::fromQImage(drawn->image());
    }
    if (!pixels || pixels->isNull()) return std::nullopt;
    return pixels;
}

double RepresentationDPI(int pixels, double points) { return points > 0 ? pixels / (points / 72.0) : 72.0; }

// The representation's own encoding in the bitmap writer's format, at its own resolution; empty when the
// writer cannot make it.
QByteArray BitmapRepresentation(const ImageRenderJob& job, const ImageRep& rep) {
    const std::optional<RasterImage> pixels = PixelsOfRepresentation(rep);
    if (!pixels) return {};
    QVariantMap properties = job.GetBitmapRepProperties();
    properties.insert(ImageProperty::DPIWidth, RepresentationDPI(rep.pixelsWide(), rep.size().width()));
    properties.insert(ImageProperty::DPIHeight, RepresentationDPI(rep.pixelsHigh(), rep.size().height()));
    const std::unique_ptr<ImageDestination> destination =
        ImageDestination::create(IdentifierOfBitmapFileType(job.BitmapFileTypeForOutputType()));
    QByteArray bytes;
    if (!destination || !destination->addImage(*pixels, properties) || !destination->finalize(&bytes)) return {};
    return bytes;
}

void TakeSourceResolution(ImageRenderJob* job) {
    if (!job->useSourceResolution || !job->currentImageRep) return;
    const ImageRep& rep = *job->currentImageRep;
    job->horizontalDPI = RepresentationDPI(rep.pixelsWide(), rep.size().width());
    job->verticalDPI = RepresentationDPI(rep.pixelsHigh(), rep.size().height());
}

// Encodes image with the job's settings in another output type, restoring the job's type afterwards.
bool EncodeAs(ImageRenderJob* job, std::int32_t type, const RasterImage& image, QByteArray* data) {
    const std::int32_t kept = job->outputType;
    job->outputType = type;
    const bool encoded = job->EncodeToData(image, data);
    job->outputType = kept;
    return encoded;
}

// A one-page PDF of image at the job's resolution, handed on like any encoded output.
bool EmitPDFPage(ImageRenderJob* job, const RasterImage& image) {
    const PDFPage page = PDFPageForImage(image, job->horizontalDPI, job->verticalDPI);
    PDFDocument document;
    const QByteArray data = page && document.insertPage(page, 0) ? document.dataRepresentation() : QByteArray();
    return HandOnEncodedData(job, !data.isEmpty(), data);
}

// WebP: the image goes to the encoder as a scratch TIFF; the encoder writes beside the destination and the
// finished file is put in place with the job's attributes. No scratch file survives.
bool EmitWebP(ImageRenderJob* job, const RasterImage& image) {
    QByteArray tiff;
    if (!EncodeAs(job, ImageTypeTIFF, image, &tiff)) return false;
    const QUrl input = GetTemporaryFileURL();
    if (input.isEmpty() || !job->destinationURL.isLocalFile()) return false;
    if (!WriteWholeFile(input.toLocalFile(), tiff, CheckedFile::Mode::Create)) return false;
    WebPConfig config;
    bool ok = WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 75.0f) != 0;
    if (ok) {
        if (job->compressionQuality == 1.0) {
            config.lossless = 1;
            config.alpha_compression = 1;
        } else {
            config.quality = float(job->compressionQuality * 100.0);
            config.alpha_quality = int(job->compressionQuality * 100.0);
        }
    }
    QByteArray encoded;
    if (ok) {
        ScratchFile output(job->destinationURL);
        ok = !output.isNull() &&
             EncodeImageFileAsWebP(QFile::encodeName(input.toLocalFile()).constData(),
                                   QFile::encodeName(output.url().toLocalFile()).constData(), &config,
                                   kWebPMetadataEXIF) == 0;
        if (!ok) output.blameDestination();
        if (ok) {
            QFile file(output.url().toLocalFile());
            ok = file.open(QIODevice::ReadOnly);
            if (ok) encoded = file.readAll();
        }
    }
    QFile::remove(input.toLocalFile());
    return ok && WriteEncodedData(job, encoded, job->destinationURL);
}

// Every other output through EmitImage; when that fails, once more from the image re-read through TIFF.
bool EmitThroughImageLayer(ImageRenderJob* job, const RasterImage& image) {
    if (EmitImage(job, &image)) return true;
    QByteArray tiff;
    if (!EncodeAs(job, ImageTypeTIFF, image, &tiff)) return false;
    std::optional<RasterImage> decoded;
    return DecodeImageData(tiff, &decoded) && decoded && EmitImage(job, &*decoded);
}

}  // namespace

QVariantMap ImageRenderJob::GetBitmapRepProperties() const {
    if (IsTIFFOutput(outputType))
        return {{ImageProperty::TIFFDictionary, QVariantMap{{QStringLiteral("Compression"), kTIFFCompressionLZW}}}};
    if (outputType == ImageTypeJPEG2000 || outputType == ImageTypeJPEG)
        return {{ImageProperty::LossyCompressionQuality, double(float(compressionQuality))}};
    return {};
}

BitmapFileType ImageRenderJob::BitmapFileTypeForOutputType() const {
    switch (outputType) {
    case ImageTypeGIF: return BitmapFileType::GIF;
    case ImageTypeJPEG2000: return BitmapFileType::JPEG2000;
    case ImageTypePNG: return BitmapFileType::PNG;
    case ImageTypeTIFF:
    case ImageTypeCMYKTIFF:
    case ImageTypeMultiPageTIFF: return BitmapFileType::TIFF;
    case ImageTypeBMP: return BitmapFileType::BMP;
    default: return BitmapFileType::JPEG;
    }
}

bool ImageRenderJob::ConvertRepresentations() {
    const QFileInfo destination(destinationURL.toLocalFile());
    const QString baseName = destination.completeBaseName();
    const QString extension = destination.suffix();
    const std::vector<std::shared_ptr<ImageRep>> reps =
        image ? image->representations() : std::vector<std::shared_ptr<ImageRep>>();
    if (reps.empty()) return false;

    const bool severalFiles = reps.size() >= 2 && outputType != ImageTypePDF;
    const bool pdfPages = reps.size() >= 2 && outputType == ImageTypePDF;
    QUrl folder;
    std::unique_ptr<PDFDocument> document;  // made with the first page, written after the loop

    bool undecodable = false;  // set by convertOne when the pixels could not be had
    const auto convertOne = [&](const ImageRep& rep) -> bool {
        TakeSourceResolution(this);
        const bool bitmapPath = (outputType == ImageTypeGIF || outputType == ImageTypeJPEG ||
                                 outputType == ImageTypePNG || outputType == ImageTypeTIFF ||
                                 outputType == ImageTypeCMYKTIFF) &&
                                useSourceResolution && !keepMetadata;
        if (bitmapPath) {
            const QByteArray data = BitmapRepresentation(*this, rep);
            if (!data.isEmpty()) return WriteEncodedData(this, data, destinationURL);
        }
        const std::optional<RasterImage> pixels = PixelsOfRepresentation(rep);
        if (!pixels) {
            undecodable = true;
            return Fail(QStringLiteral("the picture cannot be decoded"));
        }
        if (pdfPages) {
            // Pages that cannot be made are left out; the pages made are never lost.
            const PDFPage page = PDFPageForImage(*pixels, horizontalDPI, verticalDPI);
            if (!page) return Fail(QStringLiteral("cannot make a PDF page of the image"));
            if (!document) document = std::make_unique<PDFDocument>();
            return bool(document->insertPage(page, document->pageCount()));
        }
        if (outputType == ImageTypeWebP) return EmitWebP(this, *pixels);
        if (outputType == ImageTypePDF) return EmitPDFPage(this, *pixels);
        return EmitThroughImageLayer(this, *pixels);
    };

    // Every page answers: the outcome is true only when each was written, and the first failure's reason
    // names its page.
    bool everyPage = true;
    for (std::size_t i = 0; i < reps.size(); ++i) {
        if (severalFiles) {
            // A multi-page source in a one-image format: a folder named after the destination, numbered files.
            if (i == 0) {
                folder = QUrl::fromLocalFile(destination.dir().filePath(baseName));
                QDir().mkpath(folder.toLocalFile());
            }
            destinationURL = GetUniqueFileURLInDirectory(folder, baseName, extension, false);
        }
        QString reason;
        undecodable = false;
        {
            FailureScope pageScope;
            currentImageRep = reps[i];
            const bool converted = reps[i] && convertOne(*reps[i]);
            if (!converted) reason = pageScope.reason();
        }
        if (!reason.isNull()) {
            everyPage = false;
            Fail(PageFailureReason(int(i), int(reps.size()), undecodable, reason));
        }
    }
    if (pdfPages) {
        if (!document || document->pageCount() == 0) return false;
        const QByteArray data = document->dataRepresentation();
        return !data.isEmpty() && WriteEncodedData(this, data, destinationURL) && everyPage;
    }
    return everyPage;
}

bool ImageRenderJob::EncodeFirstRepresentation(QByteArray* data) {
    if (!data || !image) return false;
    const std::shared_ptr<BitmapImageRep> rep = BitmapRepForImage(*image);
    if (!rep) return false;
    if (!currentImageRep) currentImageRep = rep;
    TakeSourceResolution(this);
    if (OutputTypeHasBitmapFileType() && useSourceResolution) {
        const QByteArray bytes = BitmapRepresentation(*this, *rep);
        if (bytes.isEmpty()) return false;
        *data = bytes;
        return true;
    }
    const std::optional<RasterImage> pixels = PixelsOfRepresentation(*rep);
    return pixels && EncodeToData(*pixels, data);
}

bool ImageRenderJob::ConvertPDFImageRepPages() {
    const QString baseName = QFileInfo(sourceURL.toLocalFile()).completeBaseName();
    if (!pdfImageRep) return false;
    const std::shared_ptr<PDFDocument> document = PDFDocument::initWithURL(sourceURL);
    const int count = document && !document->isLocked() ? document->pageCount() : 0;
    if (count < 1) return false;
    const QString folder = destinationURL.toLocalFile();
    const QString pageExtension = ImageExtensionForType(outputType);
    bool outcome = false;
    for (int b = 0; b < count; ++b) {
        const QString path = QStringLiteral("%1/%2-%3.%4")
                                 .arg(folder, baseName)
                                 .arg(b + 1, 3, 10, QLatin1Char('0'))
                                 .arg(pageExtension);
        const PDFPage page = document->pageAtIndex(b);
        const QRectF bounds = page.boundsForBox(kPDFDisplayBoxCropBox);
        const bool turned = page.rotation() % 180 != 0;
        const QSizeF size = turned ? bounds.size().transposed() : bounds.size();
        // The page drawn at twice its size in points (144 dpi).
        const QSizeF doubled = size * 2;
        auto drawer = [page, size](QPainter& painter, const QRectF& rect) {
            const QRectF device = painter.worldTransform().mapRect(rect);
            const QImage pixels =
                page.renderToImage(72.0 * device.width() / size.width(), 72.0 * device.height() / size.height());
            // A page that cannot be drawn (or not in its time) fails the image rather than leaving it blank.
            if (pixels.isNull()) return false;
            painter.drawImage(rect, pixels);
            return true;
        };
        image = std::make_unique<Image>(doubled);
        image->addRepresentation(std::make_shared<DrawingImageRep>(doubled, drawer, false));
        destinationURL = QUrl::fromLocalFile(path);
        outcome = !size.isEmpty() && ConvertRepresentations();
        currentImageRep.reset();
        image.reset();
    }
    return outcome;
}
