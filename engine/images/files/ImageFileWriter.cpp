// ImageFileSource's writing members: the loaded (or given) image as one file of an image type code.
#include <QFile>
#include <cerrno>
#include <cmath>

#include "Failure.h"
#include "ImageFileSource.h"
#include "ImagePDFPage.h"
#include "ImageProperties.h"
#include "ImageTypeCodes.h"
#include "SGIPixelBuffer.h"
#include "ScratchFile.h"

namespace {

// Sent as the Compression entry of the TIFF dictionary for all three TIFF types, as given; the
// layer's TIFF writer decides what it uses.
constexpr int kTIFFCompressionRequested = 4;

// Orientations that turn the picture by a quarter, so that its sides are exchanged on the page.
bool TurnsQuarter(int orientation) { return orientation >= 5 && orientation <= 8; }

// For example, an entry of 300 gives 300, while an entry that is absent, 0, -5 or not a number
// gives 72.
double DPIEntry(const QVariantMap& properties, const QString& key) {
    bool ok = false;
    const double dpi = properties.value(key).toDouble(&ok);
    // A missing, zero or negative resolution would make an empty or infinite page.
    return ok && std::isfinite(dpi) && dpi > 0 ? dpi : 72.0;
}

// Empty encoder output is refused before the file system is touched. Otherwise the bytes go to a
// scratch file beside the destination, which then takes the destination's place.
bool WriteBytes(const QByteArray& bytes, const QUrl& url) {
    if (bytes.isEmpty()) return Fail(QStringLiteral("the image cannot be encoded"));
    if (!url.isLocalFile()) return Fail(QStringLiteral("the destination is not a local file"));
    const QString destination = url.toLocalFile();
    // Cleared so that a ScratchFile failure that sets no errno is reported as EACCES rather than
    // as a stale code.
    errno = 0;
    ScratchFile scratch(url);
    if (scratch.isNull()) return FailWrite(destination, errno ? errno : EACCES);
    return scratch.writeAndMoveIntoPlace(bytes);
}

}  // namespace

void ImageFileSource::Init(double quality, qint32 type, const QUrl& destination) {
    compressionQuality = quality;
    outputType = type;
    destinationURL = destination;
}

// SGI and PDF are dispatched before the image check because their writers make it themselves.
// Every other type is encoded to bytes in memory first, so a failed encode returns before any file
// is made.
bool ImageFileSource::Write() {
    if (outputType == ImageTypeSGI) return WriteSGI();
    if (outputType == ImageTypePDF) return WritePDF();
    if (!image) return false;
    const QVariantMap options = CreateDestinationProperties();
    const std::unique_ptr<ImageDestination> destination = ImageDestination::create(GetOutputTypeIdentifier());
    if (!destination || !destination->addImage(*image, options)) return false;
    QByteArray bytes;
    return destination->finalize(&bytes) && WriteBytes(bytes, destinationURL);
}

QVariantMap ImageFileSource::CreateDestinationProperties() const {
    QVariantMap destinationProperties;
    // Orientation 0 means the file stated none, so no Orientation key is written rather than a
    // made-up one.
    if (exifOrientation != 0) destinationProperties.insert(ImageProperty::Orientation, int(exifOrientation));
    if (outputType == ImageTypeGIF || outputType == ImageTypeJPEG2000 || outputType == ImageTypePNG)
        destinationProperties.insert(ImageProperty::HasAlpha, true);
    // With outputDPI at 0, both DPI keys are left out and the destination keeps its own default
    // resolution.
    if (outputDPI != 0) {
        destinationProperties.insert(ImageProperty::DPIWidth, outputDPI);
        destinationProperties.insert(ImageProperty::DPIHeight, outputDPI);
    }
    if (outputType == ImageTypeTIFF || outputType == ImageTypeCMYKTIFF || outputType == ImageTypeMultiPageTIFF)
        destinationProperties.insert(ImageProperty::TIFFDictionary,
                          QVariantMap{{QStringLiteral("Compression"), kTIFFCompressionRequested}});
    if (outputType == ImageTypeJPEG2000 || outputType == ImageTypeJPEG)
        destinationProperties.insert(ImageProperty::LossyCompressionQuality, compressionQuality);
    return destinationProperties;
}

QString ImageFileSource::GetOutputTypeIdentifier() const { return OutputTypeIdentifierForImageType(outputType); }

// For example, a 640×480 image with orientation 6 gives a page width of 480 and, below, a page
// height of 640.
double ImageFileSource::GetPageWidth() const {
    if (!image) return 0;
    return TurnsQuarter(exifOrientation) ? image->height : image->width;
}

double ImageFileSource::GetPageHeight() const {
    if (!image) return 0;
    return TurnsQuarter(exifOrientation) ? image->width : image->height;
}

double ImageFileSource::GetHorizontalDPI() const {
    if (!image) return 72.0;
    return DPIEntry(properties, ImageProperty::DPIWidth);
}

double ImageFileSource::GetVerticalDPI() const { return DPIEntry(properties, ImageProperty::DPIHeight); }

bool ImageFileSource::DrawImage(std::optional<RasterImage>* page) const {
    if (!image || !page) return false;
    *page = exifOrientation >= 2 && exifOrientation <= 8 ? ApplyOrientation(*image, exifOrientation) : *image;
    return !(*page)->isNull();
}

bool ImageFileSource::WritePDF() {
    // The page is the upright picture at the image's resolution: GetPageWidth / DPI × 72 points wide.
    std::optional<RasterImage> page;
    // Fails without an image, so a PDF write returns NO before anything is encoded.
    if (!DrawImage(&page)) return false;
    const QByteArray bytes = PDFDataForImage(*page, GetHorizontalDPI(), GetVerticalDPI(), QStringLiteral("PDF File"),
                                             QStringLiteral("Vistrel"));
    return WriteBytes(bytes, destinationURL);
}

bool ImageFileSource::WriteSGI() {
    if (!image) return false;
    // The buffer is given a pointer into image, which stays alive for the whole call.
    const SGIPixelBuffer buffer(&*image);
    return buffer.WriteFile(destinationURL);
}
