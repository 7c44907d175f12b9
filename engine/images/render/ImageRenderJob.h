#pragma once
// ImageRenderJob: the engine's converter for one image source. One object holds every setting and every
// piece of working state needed to open one image file (or a PDF document, for the PDF tools), size it,
// draw it into a bitmap of the chosen colour model, stamp it, encode it and hand the encoded bytes on.
//
// Use: construct on the stack for one source, store the settings, open (OpenImage, OpenPDFDocument or
// OpenPDFImageRep), size and render (ComputeTargetSize) or convert, and let the destructor clean up. A job
// is never reset for reuse. Classes that derive from it (the image page composer, the PDF image extractor)
// add no virtual behaviour; the class is not copyable.
//
// Units: sizes of representations are points (1/72 inch); pixel sizes are whole pixels held in doubles;
// resolutions are dots per inch. The DPI fields, `outputType`, `colorModel` and the stamp positions are
// working values that sizing and rendering change and carry from one representation to the next.
//
// Ownership: the job owns `image`, the representations, `encodedData`, `keptImage`, `pdfDocument` and the
// temporary TIFF made for a WebP source (removed by the destructor). `destinationURL`, `password`,
// `outputBaseName`, `fileAttributes`, the progress receiver and the callbacks' user data are the caller's.
//
// Threads: a job belongs to the thread that made it and has no lock. Only `succeeded` may be cleared from
// the PDF rasterizer's worker threads.

#include <QByteArray>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ConversionOptions.h"
#include "ImageRep.h"
#include "ImageStamps.h"
#include "RasterImage.h"

class PDFDocument;
class PixelMemoryBudget;

// ---- Shared codes ---------------------------------------------------------------------------------------

// How a ResizeSpec fits a picture into its target box. Modes 2, 5 and 6 act only with keepAspectRatio,
// mode 3 only without it; every other value (0 among them) is the plain fit.
enum ResizeFitMode : std::int32_t {
    FitModeInside = 2,    // the whole image inside the box
    FitModeCrop = 3,      // no scaling; the box cut from the image's centre
    FitModeFill = 5,      // the box covered
    FitModeFillCrop = 6,  // the box covered, then cut to the box around the centre
};

enum SizeUnit : std::int32_t {
    SizeUnitPercent = 1,  // of the representation's pixel size
    SizeUnitPixels = 2,
    SizeUnitInches = 3,
    SizeUnitCentimeters = 4,
    SizeUnitMillimeters = 5,
    SizeUnitPoints = 6,
};

enum ColorModel : std::int32_t {
    ColorModelKeep = 0,  // the source's colour space and bits per component
    ColorModelRGB = 1,   // 8-bit RGB with alpha
    ColorModelCMYK = 2,  // 8-bit CMYK
    ColorModelGray = 3,  // 8-bit grey
};

// Page ranges of the PDF tools; clamping the numbers to the document is the tool's business.
enum PageRangeMode : std::int32_t {
    PageRangeAll = 0,     // every page
    PageRangeSingle = 1,  // the page firstPage only
    PageRangeSpan = 2,    // the pages firstPage to lastPage
};

// A resize request. ComputeTargetSize takes it by value; the per-representation step gets a pointer.
struct ResizeSpec {
    bool keepAspectRatio = false;  // scale both axes by one factor
    std::uint8_t resize = 0;       // exactly 1 = resize to the target; anything else = keep the pixels and
                                   // express the target as DPI
    bool allowEnlarge = false;     // false = never scale above the source's pixel size
    bool sharpen = false;          // luminance sharpening after scaling
    std::int64_t dpi = 0;          // output DPI on both axes; <= 0 = the source's native DPI
    double width = 0;              // target width in `unit`
    double height = 0;             // target height in `unit`; with keepAspectRatio and the plain fit 0 =
                                   // follow the aspect ratio
    std::int32_t unit = 0;         // SizeUnit
    std::int32_t fitMode = 0;      // ResizeFitMode
};

// length in unit → points: millimetres and centimetres by their exact factors (72/25.4, 72/2.54); every
// other unit is taken as inches (72 points each), so points or pixels passed here are multiplied by 72.
double UnitToPoints(std::int32_t unit, double length);
// length → inches: millimetres × 1/25.4, centimetres × 1/2.54, every other unit ÷ 72 (taken as points).
// Not the inverse of UnitToPoints.
double PointsToUnit(std::int32_t unit, double length);

// The canvas and draw rectangle that fitting a pw × ph representation into a W × H target gives. The
// rectangle is where the whole source lands on the canvas (negative offsets crop), y-up.
struct FitResult {
    std::uint32_t canvasWidth = 0;
    std::uint32_t canvasHeight = 0;
    double x = 0, y = 0, width = 0, height = 0;
};
// The fit of a resize to the target (spec.resize == 1). nullopt when there is nothing sensible to draw:
// a source without pixels, a target that is negative or not finite, a zero-sized canvas (a plain fit with
// keepAspectRatio and both sides given has no scale), or a canvas beyond the image layer's limits
// (2^28 pixels, 2 GiB of RGBA).
std::optional<FitResult> FitRepresentation(const ResizeSpec& spec, double pw, double ph, double W, double H);

// The file formats of the bitmap writer (one image, written from a representation's own pixels).
enum class BitmapFileType { TIFF, BMP, GIF, JPEG, PNG, JPEG2000 };

// ---- The job --------------------------------------------------------------------------------------------

class ImageRenderJob {
public:
    // Receives every encoded image (the bytes are the caller's to copy); user data is pageDataUserData.
    using PageDataCallback = void (*)(const QByteArray& data, void* userData);
    // Asked before each further representation; may rewrite the job's settings and the resize spec.
    using PageConfigCallback = void (*)(ImageRenderJob* job, ResizeSpec* spec, void* userData);

    // Every field zero, empty or false, except succeeded = true.
    ImageRenderJob();
    // Releases the image and its representations, the PDF document, the encoded data and the kept image,
    // and removes the temporary TIFF of a WebP source (never any other file).
    ~ImageRenderJob();
    ImageRenderJob(const ImageRenderJob&) = delete;
    ImageRenderJob& operator=(const ImageRenderJob&) = delete;

    // -- Setters: each stores its arguments and does nothing else.
    void SetOutputSettings(std::int32_t type, const QUrl& destination, double quality);
    // The first value goes into verticalDPI, the second into horizontalDPI (callers pass one value twice).
    void SetResolution(std::int64_t vertical, std::int64_t horizontal);
    void SetColorModel(std::int32_t model);
    // The EXIF orientation for a turn in whole degrees: 0/360 → 1, 90/−270 → 6, 180/−180 → 3,
    // 270/−90 → 8; any other angle leaves exifOrientation unchanged. Only the tag: no pixel is turned.
    void SetOrientationForAngle(std::int64_t degrees);
    void SetPassword(const QString& text);
    void SetPageRange(std::int64_t first, std::int64_t last, std::int32_t mode);
    void SetOutputNaming(const QString& baseName, bool offsetNumbers, bool replace);
    void SetProgressCallback(ProgressReceiver* object, ProgressSelector selector);
    void SetConcurrentPages(bool concurrent);
    void SetUseSourceResolution(bool use);
    void SetCompressionQuality(double quality);
    void SetReservedSetting(std::int32_t value);
    void SetOutputType(std::int32_t type);
    void SetDestinationURL(const QUrl& url);
    void SetExifOrientation(std::int32_t orientation);
    // Takes the text stamp (isText) or the image stamp of a pair and marks it for drawing (see ImageStamps.h).
    void SetStamp(const StampPair* stamps, bool isText);

    // -- Accessors (0, false or null without a representation or image).
    double GetImageWidth() const;   // points
    double GetImageHeight() const;  // points
    QSizeF GetImageSize() const;
    bool ImageHasAlpha() const;
    // The image's first bitmap representation, else a bitmap drawn from its first drawable one.
    std::shared_ptr<BitmapImageRep> GetBitmapImageRep() const;
    QString GetOutputFileExtension() const;
    std::int32_t GetSourceTypeCode() const;   // from sourceURL's type identifier
    std::int32_t ReadSourceTypeCode() const;  // from the type the image layer finds in the file; 0 if none

    // -- Output-type predicates (false outside the listed ranges).
    bool OutputTypeSupportsAlpha() const;      // 2, 3, 7, 10
    bool OutputTypeKeepsMetadata() const;      // 1, 2, 4, 7, 10, 13
    bool OutputTypeHasBitmapFileType() const;  // 2, 3, 4, 7, 10, 11, 13

    // -- Opening (ImageRenderJobOpen.cpp).
    // Opens an image file: its frames become `imageReps` (headers only, no pixels decoded) and the first one
    // `currentImageRep`. When the image layer reads no such file and the file holds WebP data, the data are
    // decoded into a temporary TIFF that the job opens instead (and removes when destroyed). True when an
    // image with at least one representation was opened.
    bool OpenImage(const QUrl& url);
    // pdfDocument = the document at url (locked when it needs a password); sourceURL = url.
    bool OpenPDFDocument(const QUrl& url);
    // pdfImageRep = a representation drawing the first page of the PDF at url; sourceURL = url. A file
    // that cannot be read or holds no openable PDF leaves an earlier pdfImageRep.
    bool OpenPDFImageRep(const QUrl& url);
    bool IsPDFDocumentEncrypted() const;
    // False without a document or without a password (a null string).
    bool UnlockPDFDocument();
    // True when the document is encrypted and unlocking it with `password` fails (no password fails).
    bool NeedsPDFPassword();
    // Pixels per inch of currentImageRep (pixels ÷ points × 72); 72 without one or when it has no size.
    double GetNativeHorizontalDPI() const;
    double GetNativeVerticalDPI() const;
    double GetPixelsWide() const;
    double GetPixelsHigh() const;
    // Sets the DPIs for spec (spec.dpi, else the native ones) and answers the target size in pixels,
    // unrounded: percent of the pixel size, pixels as given, points/inches/centimetres/millimetres (and
    // any unknown unit, taken as inches) through the DPIs.
    QSizeF ResolveTargetSize(const ResizeSpec& spec);

    // -- Encoding (ImageRenderJobEncode.cpp).
    // Encodes pixels in the output format with the job's properties into *data (replaced). False when the
    // destination cannot be made or encoding fails (*data is then left as it was).
    bool EncodeToData(const RasterImage& pixels, QByteArray* data) const;
    // The encoder properties the settings call for (orientation, alpha, resolution, TIFF compression,
    // lossy quality, and with keepMetadata the source's metadata).
    QVariantMap CreateEncoderProperties() const;
    void CopySourceMetadata(QVariantMap* properties) const;
    QString GetOutputTypeIdentifier() const;
    // Encodes packed 8-bit samples (width × components bytes a row) as JPEG at the job's DPIs and
    // quality (compressionQuality × 100, truncated) into encodedData. CMYK samples are ink amounts
    // (0 = no ink), stored in the polarity the image layer reads back as the same inks.
    bool EncodeCMYKJPEG(std::uint32_t width, std::uint32_t height, const std::uint8_t* samples, int colorSpaceCode,
                        int components);

    // -- Format conversion (ImageRenderJobConvert.cpp).
    // The bitmap writer's properties for the output type: LZW for the TIFF types, the lossy quality for JPEG
    // and JPEG 2000, none (empty) otherwise.
    QVariantMap GetBitmapRepProperties() const;
    // The bitmap file format of the output type: GIF, JPEG 2000, PNG, TIFF (10, 13, 23), BMP, else JPEG.
    BitmapFileType BitmapFileTypeForOutputType() const;
    // Writes every representation of the opened image in outputType at destinationURL. Two or more
    // representations in a one-image format go into a folder named after the destination (without its
    // extension), as "name.ext", "name 1.ext", ...; in PDF they become the pages of one document. True when
    // every representation was written; the pages that could be made are written even when another fails
    // (whose reason names its page). False without representations.
    bool ConvertRepresentations();
    // The first representation encoded in outputType into *data. False when nothing was produced.
    bool EncodeFirstRepresentation(QByteArray* data);
    // After OpenPDFImageRep, with destinationURL naming a folder: every page of the PDF as
    // "folder/base-001.ext", ... drawn at twice its size in points. The outcome of the last page.
    bool ConvertPDFImageRepPages();

    // ---- Fields ----------------------------------------------------------------------------------------
    double compressionQuality = 0;         // lossy quality 0..1 (JPEG, JPEG 2000, WebP)
    std::int32_t reservedSetting = 0;      // stored, never read
    std::int32_t outputType = 0;           // ImageTypeCode; 0 = the source's type
    std::int32_t exifOrientation = 0;      // 1..8 written into the output; 0 = none
    std::int32_t colorModel = 0;           // ColorModel of the drawn bitmap
    double horizontalDPI = 0;
    double verticalDPI = 0;
    double targetDPI = 0;                  // > 0: both DPIs after drawing
    double maxWidth = 0;                   // points; with maxHeight the box the pixels must print within
    double maxHeight = 0;
    std::int64_t firstPage = 0;            // 1-based
    std::int64_t lastPage = 0;
    std::int32_t pageRangeMode = 0;        // PageRangeMode
    std::unique_ptr<Image> image;          // the opened source
    QUrl sourceURL;                        // the opened file (after a WebP decode: the temporary TIFF)
    QUrl destinationURL;                   // output file, or output folder for per-page tools
    std::shared_ptr<ImageRep> currentImageRep;            // the representation being sized and rendered
    std::vector<std::shared_ptr<ImageRep>> imageReps;     // the source's representations, as opened
    std::shared_ptr<ImageRep> pdfImageRep;
    QString password;                      // for an encrypted PDF source; null = none
    QString outputBaseName;                // per-page outputs; null = the source's name
    bool offsetPageNumbers = false;
    bool replaceExisting = false;
    bool useSourceResolution = false;
    ProgressReceiver* progressObject = nullptr;  // with progressSelector, the PDF tools' progress receiver
    ProgressSelector progressSelector = nullptr;
    bool hasTextStamp = false;
    bool keepMetadata = false;
    bool keepEncodedData = false;          // keep the bytes in encodedData instead of writing a file
    bool hasImageStamp = false;
    bool deleteSourceWhenDone = false;     // the destructor removes the temporary TIFF of a WebP source
    bool keepCGImageOnly = false;          // rendering keeps the drawn image in keptImage only
    bool concurrentPages = false;
    std::atomic<bool> succeeded{true};
    std::int64_t rotation = 0;             // degrees the pixels are turned when drawn (multiples of 90)
    std::int32_t flipFlags = 0;            // 1 mirror horizontally, 2 vertically
    TextStampStyle textStamp;
    ImageStampStyle imageStamp;
    QByteArray encodedData;                // the last encoded image when keepEncodedData
    const QVariantMap* fileAttributes = nullptr;  // permissions for written files; null = none
    std::shared_ptr<RasterImage> keptImage;       // the last drawn image when keepCGImageOnly
    QString lostPageReason;  // set by rendering: why the first of several representations that gave no image
                             // failed ("page 2 of 3 cannot be decoded: ..."); empty when none was lost
    PageDataCallback pageDataCallback = nullptr;
    PageConfigCallback pageConfigCallback = nullptr;
    void* pageDataUserData = nullptr;
    void* pageConfigUserData = nullptr;
    std::unique_ptr<PDFDocument> pdfDocument;
    // When set, every representation asks this budget for the pixel memory its road holds before decoding
    // and gives it back once emitted (renders of several files at once stay within it); order ranks the
    // request (lower first). Borrowed.
    PixelMemoryBudget* pixelBudget = nullptr;
    std::int64_t pixelBudgetOrder = 0;

private:
    bool OpenWebPThroughTIFF(const QUrl& url);

    // The temporary TIFF of a WebP source: the only file the destructor removes.
    QString m_temporaryTIFFPath;
};

// Sets the job's DPIs and target size for spec (ResolveTargetSize) and renders every representation
// (RenderRepresentations); answers the rendering's outcome.
bool ComputeTargetSize(ImageRenderJob* job, ResizeSpec spec);
// Fits and draws the representations into the W × H target; the outcome of the last one handled. A
// representation of several whose pixels cannot be had is left out, its reason in lostPageReason.
bool RenderRepresentations(ImageRenderJob* job, ResizeSpec* spec, double W, double H);
// The reason a failed page of count gives: reason itself for a single page, else prefixed with the page
// ("page 2 of 3 cannot be decoded: " when its pixels could not be had, "page 2 of 3: " otherwise).
QString PageFailureReason(int index, int count, bool undecodable, const QString& reason);

// The first image in encoded data, as stored (no orientation applied); false when none can be made.
bool DecodeImageData(const QByteArray& data, std::optional<RasterImage>* image);
