// ImageRenderJob: construction, destruction, setters, accessors, output-type predicates and the unit
// conversions.
#include "ImageRenderJob.h"

#include <QFile>

#include "GraphicsUtilities.h"
#include "ImageSource.h"
#include "ImageTypeCodes.h"
#include "PDFDocument.h"

// Millimetres and centimetres go through inches: 210 mm is 210 / 25.4 × 72 ≈ 595.28 pt. Any other
// unit code is taken as inches, so 2 gives 144 pt.
double UnitToPoints(std::int32_t unit, double length) {
    switch (unit) {
    case SizeUnitMillimeters: return length / 25.4 * 72.0;
    case SizeUnitCentimeters: return length / 2.54 * 72.0;
    default: return length * 72.0;
    }
}

double PointsToUnit(std::int32_t unit, double length) {
    switch (unit) {
    case SizeUnitMillimeters: return length / 25.4;
    case SizeUnitCentimeters: return length / 2.54;
    default: return length / 72.0;
    }
}

ImageRenderJob::ImageRenderJob() = default;

// The representations are let go before the image and the document they came from. The temporary
// TIFF is removed only when the job was told to delete its source and a temporary path was
// recorded.
ImageRenderJob::~ImageRenderJob() {
    currentImageRep.reset();
    imageReps.clear();
    pdfImageRep.reset();
    image.reset();
    pdfDocument.reset();
    encodedData.clear();
    // Only the job's own temporary file: sourceURL may name the user's file by now.
    if (deleteSourceWhenDone && !m_temporaryTIFFPath.isEmpty()) QFile::remove(m_temporaryTIFFPath);
    keptImage.reset();
}

// ---- Setters --------------------------------------------------------------------------------------------

void ImageRenderJob::SetOutputSettings(std::int32_t type, const QUrl& destination, double quality) {
    outputType = type;
    destinationURL = destination;
    compressionQuality = quality;
}

// The vertical value comes first in the parameter list. Both are stored as doubles.
void ImageRenderJob::SetResolution(std::int64_t vertical, std::int64_t horizontal) {
    verticalDPI = double(vertical);
    horizontalDPI = double(horizontal);
}

void ImageRenderJob::SetColorModel(std::int32_t model) { colorModel = model; }

// Whole degrees map to the standard EXIF orientation values: 1 upright, 3 half turn, and 6 and 8
// the two quarter turns. Equivalent angles share a value (90 and -270 both give 6). Any other
// angle, such as 45 or 450, leaves `exifOrientation` as it was.
void ImageRenderJob::SetOrientationForAngle(std::int64_t degrees) {
    switch (degrees) {
    case 0:
    case 360: exifOrientation = 1; break;
    case 90:
    case -270: exifOrientation = 6; break;
    case 180:
    case -180: exifOrientation = 3; break;
    case 270:
    case -90: exifOrientation = 8; break;
    default: break;
    }
}

void ImageRenderJob::SetPassword(const QString& text) { password = text; }

void ImageRenderJob::SetPageRange(std::int64_t first, std::int64_t last, std::int32_t mode) {
    firstPage = first;
    lastPage = last;
    pageRangeMode = mode;
}

void ImageRenderJob::SetOutputNaming(const QString& baseName, bool offsetNumbers, bool replace) {
    outputBaseName = baseName;
    offsetPageNumbers = offsetNumbers;
    replaceExisting = replace;
}

void ImageRenderJob::SetProgressCallback(ProgressReceiver* object, ProgressSelector selector) {
    progressObject = object;
    progressSelector = selector;
}

void ImageRenderJob::SetConcurrentPages(bool concurrent) { concurrentPages = concurrent; }
void ImageRenderJob::SetUseSourceResolution(bool use) { useSourceResolution = use; }
void ImageRenderJob::SetCompressionQuality(double quality) { compressionQuality = quality; }
void ImageRenderJob::SetReservedSetting(std::int32_t value) { reservedSetting = value; }
void ImageRenderJob::SetOutputType(std::int32_t type) { outputType = type; }
void ImageRenderJob::SetDestinationURL(const QUrl& url) { destinationURL = url; }
void ImageRenderJob::SetExifOrientation(std::int32_t orientation) { exifOrientation = orientation; }

void ImageRenderJob::SetStamp(const StampPair* stamps, bool isText) {
    ::SetStamp(stamps, isText, hasTextStamp, textStamp, hasImageStamp, imageStamp);
}

// ---- Accessors ------------------------------------------------------------------------------------------

double ImageRenderJob::GetImageWidth() const { return currentImageRep ? currentImageRep->size().width() : 0.0; }
// Without a current representation both sides are 0, so `GetImageSize` answers (0, 0).
double ImageRenderJob::GetImageHeight() const { return currentImageRep ? currentImageRep->size().height() : 0.0; }
QSizeF ImageRenderJob::GetImageSize() const { return QSizeF(GetImageWidth(), GetImageHeight()); }
// With no current representation there is no alpha.
bool ImageRenderJob::ImageHasAlpha() const { return currentImageRep && currentImageRep->hasAlpha(); }

std::shared_ptr<BitmapImageRep> ImageRenderJob::GetBitmapImageRep() const {
    // With no decoded image the answer is null, without asking for a bitmap.
    return image ? BitmapRepForImage(*image) : nullptr;
}

QString ImageRenderJob::GetOutputFileExtension() const { return ImageExtensionForType(outputType); }
std::int32_t ImageRenderJob::GetSourceTypeCode() const { return ImageTypeCodeForURL(sourceURL); }

// Unlike `GetSourceTypeCode`, which judges by the URL, this opens the file and asks for its type
// identifier. It answers 0 when no source can be made.
std::int32_t ImageRenderJob::ReadSourceTypeCode() const {
    const std::shared_ptr<ImageSource> source = ImageSource::createWithURL(sourceURL);
    return source ? ImageTypeCodeForUTI(source->typeIdentifier(), false) : 0;
}

// ---- Output-type predicates ------------------------------------------------------------------------------

bool ImageRenderJob::OutputTypeSupportsAlpha() const {
    // BMP, JPEG and every unlisted type count as having no alpha.
    switch (outputType) {
    case ImageTypeGIF:
    case ImageTypeJPEG2000:
    case ImageTypePNG:
    case ImageTypeTIFF: return true;
    default: return false;
    }
}

// JPEG 2000 and BMP are left out of this list, though they are bitmap types below.
bool ImageRenderJob::OutputTypeKeepsMetadata() const {
    switch (outputType) {
    case ImageTypePhotoshop:
    case ImageTypeGIF:
    case ImageTypeJPEG:
    case ImageTypePNG:
    case ImageTypeTIFF:
    case ImageTypeCMYKTIFF: return true;
    default: return false;
    }
}

// Photoshop keeps metadata above but is not counted as a bitmap file type here.
bool ImageRenderJob::OutputTypeHasBitmapFileType() const {
    switch (outputType) {
    case ImageTypeGIF:
    case ImageTypeJPEG2000:
    case ImageTypeJPEG:
    case ImageTypePNG:
    case ImageTypeTIFF:
    case ImageTypeBMP:
    case ImageTypeCMYKTIFF: return true;
    default: return false;
    }
}
