#include "ImagePageComposer.h"

#include <algorithm>
#include <cmath>

#include "Failure.h"
#include "ImagePageComposerQueue.h"
#include "ImageTypeCodes.h"
#include "OutputFiles.h"
#include "PDFDocument.h"
#include "PDFImagePlacement.h"
#include "PDFPage.h"
#include "QNWUtil.h"

namespace {

// ImageTypeCode of PDF: what the composer as a whole makes (its own job part renders nothing).
constexpr std::int32_t kOutputTypePDF = 8;

// Paper lengths are kept in whole points: the fraction is dropped. Lengths that are negative, not finite or
// beyond any paper give no page at all (0).
std::uint64_t WholePoints(double length) {
    if (!(length >= 1) || !std::isfinite(length) || length > 1e9) return 0;
    return static_cast<std::uint64_t>(length);
}

// How the page images of an encoding type reach their pages: as JPEG data (embedded as they are), or drawn
// turned and carried losslessly to a Flate image in the page's colour model. Types whose samples a PDF page
// cannot take as they are asked for (JPEG 2000, WebP) and types the layer does not write are refused.
enum class PageImageRoute { JPEG, Lossless, Refused };

PageImageRoute RouteForEncoding(std::int32_t type) {
    switch (type) {
    case ImageTypeNone:
    case ImageTypeJPEG: return PageImageRoute::JPEG;
    case ImageTypePhotoshop:
    case ImageTypeGIF:
    case ImageTypeOpenEXR:
    case ImageTypeICNS:
    case ImageTypePNG:
    case ImageTypePDF:
    case ImageTypeTGA:
    case ImageTypeTIFF:
    case ImageTypeBMP:
    case ImageTypeSGI:
    case ImageTypeCMYKTIFF:
    case ImageTypeICO:
    case ImageTypeMultiPageTIFF: return PageImageRoute::Lossless;
    default: return PageImageRoute::Refused;
    }
}

// The name of a refused encoding type in a failure reason.
QString RefusedEncodingName(std::int32_t type) {
    switch (type) {
    case ImageTypeJPEG2000: return QStringLiteral("JPEG 2000");
    case ImageTypeWebP: return QStringLiteral("WebP");
    case ImageTypePICT: return QStringLiteral("PICT");
    case ImageTypeIllustrator: return QStringLiteral("Illustrator");
    case ImageTypeMacPaint: return QStringLiteral("MacPaint");
    case ImageTypeQuickTimeImage: return QStringLiteral("QuickTime image");
    case ImageTypeXBitmap: return QStringLiteral("X bitmap");
    case ImageTypeFlashPix: return QStringLiteral("FlashPix");
    case ImageTypeFax: return QStringLiteral("fax");
    case ImageTypeCameraRaw: return QStringLiteral("camera raw");
    default: return QStringLiteral("image type %1").arg(type);
    }
}

// The clockwise turn (degrees, 0..270) that an EXIF orientation tag of a turned page stands for.
std::int64_t ClockwiseTurnOfOrientation(std::int32_t orientation) {
    switch (orientation) {
    case 6: return 90;
    case 3: return 180;
    case 8: return 270;
    default: return 0;
    }
}

// The entry's file, or an empty URL when it names none.
QUrl FileURLOfEntry(const SourceEntryMap& entry) {
    return entry.value(kSourceFilePathKey).toUrl();
}

}  // namespace

ImagePageComposer::ImagePageComposer() {
    outputType = kOutputTypePDF;
}

ImagePageComposer::~ImagePageComposer() {
    destinationURL.clear();
}

void ImagePageComposer::SetConversionSettings(const AllToPDFConversionOptions& options) {
    sourceList = nullptr;
    destinationURL.clear();
    pageWidth = WholePoints(options.pageWidth);
    pageHeight = WholePoints(options.pageHeight);
    TakeSharedSettings(options);
}

void ImagePageComposer::SetOptions(const ImagePageConversionOptions& options) {
    pageWidth = options.pageWidth;
    pageHeight = options.pageHeight;
    TakeSharedSettings(options);
    sourceList = options.sourceURLs;
    destinationURL = options.destinationURL;
    progressCallback = options.progressCallback;
}

template <typename Options>
void ImagePageComposer::TakeSharedSettings(const Options& options) {
    leftMargin = options.leftMargin;
    rightMargin = options.rightMargin;
    topMargin = options.topMargin;
    bottomMargin = options.bottomMargin;
    orientation = options.orientation;
    centerHorizontally = options.centerHorizontally != 0;
    centerVertically = options.centerVertically != 0;
    compressionQuality = options.compressionQuality;
    imageEncodingType = options.imageEncodingType;
    colorModel = options.colorModel;
    pageSizeOption = options.pageSizeOption;
    scalePercent = options.scalePercent;
    downsampleDPI = options.downsampleDPI;
    pdfWriteOptions = options.pdfWriteOptions;
}

void ImagePageComposer::SetProgressCallback(const ProgressCallbackInfo& callback) {
    progressCallback = callback;
}

QRectF ImagePageComposer::GetPageRect() const {
    if (pageSizeOption == PageSizeImage) return QRectF();
    const double width = double(pageWidth), height = double(pageHeight);
    return orientation == 1 ? QRectF(0, 0, height, width) : QRectF(0, 0, width, height);
}

QSizeF ImagePageComposer::PrintableSize() const {
    const QRectF page = GetPageRect();
    return QSizeF(page.width() - leftMargin - rightMargin, page.height() - topMargin - bottomMargin);
}

std::int64_t ImagePageComposer::AngleForEntry(const QVariant& angleNumber, std::int64_t previous) {
    if (!angleNumber.isValid() || angleNumber.isNull()) return previous;
    const qint64 a = angleNumber.toLongLong();
    return (a >= -270 && a <= 270) ? a : 0;
}

bool ImagePageComposer::AddImageFile(const QUrl& fileURL, PDFDocument* document, int* index,
                                     const QVariant& angleNumber) {
    angle = AngleForEntry(angleNumber, angle);
    const std::vector<QByteArray> pages = document ? RenderPageImages(fileURL) : std::vector<QByteArray>();
    return InsertPageImages(pages, document, index);
}

namespace {

// The page-data callback of a render that collects the page images.
void CollectPageImage(const QByteArray& data, void* pages) {
    if (!data.isEmpty()) static_cast<std::vector<QByteArray>*>(pages)->push_back(data);
}

}  // namespace

std::vector<QByteArray> ImagePageComposer::RenderPageImages(const QUrl& fileURL, PixelMemoryBudget* budget,
                                                            std::int64_t order, QString* lostPages) {
    std::vector<QByteArray> pages;
    // On a fixed page the image is fitted into the printable area; margins that leave none (possible in
    // landscape, where the side margins come off the short side) give no page.
    const QSizeF printable = PrintableSize();
    if (pageSizeOption != PageSizeImage && !(printable.width() > 0 && printable.height() > 0)) {
        Fail(QStringLiteral("the margins leave no room on the page"));
        return pages;
    }
    if (fileURL.isEmpty()) {
        Fail(QStringLiteral("no file was given"));
        return pages;
    }
    if (RouteForEncoding(imageEncodingType) == PageImageRoute::Refused) {
        Fail(QStringLiteral("page images cannot be encoded as %1").arg(RefusedEncodingName(imageEncodingType)));
        return pages;
    }
    ImageRenderJob job;
    if (!job.OpenImage(fileURL)) return pages;
    job.pixelBudget = budget;
    job.pixelBudgetOrder = order;
    ResizeSpec spec{};
    PrepareConverter(&job, &spec);
    job.pageDataCallback = CollectPageImage;
    job.pageDataUserData = &pages;
    job.pageConfigCallback = ImagePageConfigCallback;
    job.pageConfigUserData = this;
    ComputeTargetSize(&job, spec);
    if (lostPages) *lostPages = job.lostPageReason;
    return pages;
}

bool ImagePageComposer::InsertPageImages(const std::vector<QByteArray>& pages, PDFDocument* document, int* index) {
    insertIndex = index ? *index : 0;
    targetDocument = document;
    const int firstIndex = insertIndex;
    for (const QByteArray& page : pages) InsertImagePage(page);
    if (index) *index = insertIndex;
    targetDocument = nullptr;
    // The answer is this call's: an image that gave no page fails even after earlier images gave some.
    return insertIndex > firstIndex;
}

void ImagePageComposer::CopySettingsFrom(const ImagePageComposer& other) {
    compressionQuality = other.compressionQuality;
    imageEncodingType = other.imageEncodingType;
    colorModel = other.colorModel;
    pageSizeOption = other.pageSizeOption;
    pageWidth = other.pageWidth;
    pageHeight = other.pageHeight;
    leftMargin = other.leftMargin;
    rightMargin = other.rightMargin;
    topMargin = other.topMargin;
    bottomMargin = other.bottomMargin;
    orientation = other.orientation;
    scalePercent = other.scalePercent;
    downsampleDPI = other.downsampleDPI;
    pdfWriteOptions = other.pdfWriteOptions;
    angle = other.angle;
    centerHorizontally = other.centerHorizontally;
    centerVertically = other.centerVertically;
}

void ImagePageComposer::PrepareConverter(ImageRenderJob* job, ResizeSpec* spec) {
    if (!job || !spec) return;
    const QSizeF printable = PrintableSize();

    const bool lossless = RouteForEncoding(imageEncodingType) == PageImageRoute::Lossless;
    // Lossless page images travel as TIFF, which holds every colour model the page may take.
    job->SetOutputSettings(lossless ? ImageTypeTIFF : ImageTypeJPEG, QUrl(), compressionQuality);
    job->SetColorModel(colorModel);
    // A JPEG page image carries the entry's turn as its orientation tag, which the page applies; a lossless
    // one is drawn turned.
    job->SetOrientationForAngle(angle);
    job->keepEncodedData = true;

    spec->keepAspectRatio = true;
    spec->resize = 1;
    spec->allowEnlarge = false;
    spec->dpi = 0;
    spec->height = 0;
    spec->sharpen = false;
    spec->unit = SizeUnitPercent;
    spec->fitMode = 0;
    spec->width = double(scalePercent);
    // A target resolution of an earlier representation must not carry over to this one.
    job->targetDPI = 0;

    if (downsampleDPI > 0) {
        const double D = double(downsampleDPI);
        double x, y;
        if (pageSizeOption == PageSizeFixed) {
            // The resolution the image would have stretched over the printable area; a quarter turn lays
            // the image's width along the page's height.
            const bool quarterTurn = job->exifOrientation >= 5;
            const double across = quarterTurn ? printable.height() : printable.width();
            const double down = quarterTurn ? printable.width() : printable.height();
            x = job->GetPixelsWide() * 72 / across;
            y = job->GetPixelsHigh() * 72 / down;
        } else {
            x = job->GetNativeHorizontalDPI();
            y = job->GetNativeVerticalDPI();
        }
        if (x > D || y > D) {
            spec->width = D * 100 / std::max(x, y);
            job->targetDPI = D;
        }
    }

    if (pageSizeOption != PageSizeImage) {
        job->maxWidth = printable.width();
        job->maxHeight = printable.height();
    }
    if (lossless) {
        // The drawing turns counter-clockwise for positive degrees; the tag turns clockwise.
        job->rotation = (360 - ClockwiseTurnOfOrientation(job->exifOrientation)) % 360;
        job->SetExifOrientation(1);
    }
}

ImagePageBoxes ImagePageComposer::PageBoxesForImage(const QSizeF& imageSize) const {
    const double iw = imageSize.width(), ih = imageSize.height();
    if (pageSizeOption == PageSizeImage) {
        const QRectF own(0, 0, iw, ih);
        return {own, own, own};
    }
    const QRectF page = GetPageRect();
    const QSizeF printable = PrintableSize();
    // The image is drawn centred in the media box. Widening the media box by the printable width the image
    // leaves free, and showing only its right-hand W points, puts the image against the left margin (its
    // left edge (left + right) / 2 in); growing it upwards by the free printable height puts the image
    // against the top margin.
    double dx = 0;
    QRectF media = page;
    if (!centerHorizontally && printable.width() > iw) {
        dx = printable.width() - iw;
        media.setWidth(page.width() + dx);
    }
    if (!centerVertically && printable.height() > ih) media.setHeight(page.height() + (printable.height() - ih));
    const QRectF crop(dx, 0, page.width(), page.height());
    const QRectF imageRect((media.width() - iw) / 2, (media.height() - ih) / 2, iw, ih);
    return {media, crop, imageRect};
}

void ImagePageComposer::InsertImagePage(const QByteArray& encodedImage) {
    if (!targetDocument) return;
    PDFPage page = PDFPage::initWithImage(encodedImage, spoolPageImages);
    if (page.isNull()) return;
    if (pageSizeOption != PageSizeImage) {
        // A page made from an image is exactly the image's size in points (turned by its orientation tag).
        const ImagePageBoxes boxes = PageBoxesForImage(page.boundsForBox(kPDFDisplayBoxMediaBox).size());
        if (!PlacePageContent(page, boxes.imageRect, boxes.mediaBox)) return;
        page.setBounds(boxes.cropBox, kPDFDisplayBoxCropBox);
    }
    if (targetDocument->insertPage(page, insertIndex).isNull()) return;
    ++insertIndex;
    pageAdded = true;
}

std::unique_ptr<ImagePageRenderQueue> ImagePageComposer::RenderListAhead() {
    // The workers copy a snapshot of the settings: this composer's angle changes while they run.
    auto settings = std::make_shared<ImagePageComposer>();
    settings->CopySettingsFrom(*this);
    std::unique_ptr<ImagePageRenderQueue> queue = std::make_unique<ImagePageRenderQueue>([settings] {
        auto composer = std::make_unique<ImagePageComposer>();
        composer->CopySettingsFrom(*settings);
        return composer;
    });
    // An entry's angle holds for the entries after it that give none, as when they are added one by one.
    std::int64_t entryAngle = angle;
    for (int i = 0; i < sourceList->size(); ++i) {
        const SourceEntryMap& entry = (*sourceList)[i];
        const QUrl file = FileURLOfEntry(entry);
        if (file.isEmpty()) continue;
        entryAngle = AngleForEntry(entry.value(kSourceAngleKey), entryAngle);
        queue->add(i, file, entryAngle);
    }
    return queue;
}

bool ImagePageComposer::InsertRenderedFile(ImagePageRenderQueue& queue, int key, const SourceEntryMap& entry,
                                           PDFDocument* document, int* index) {
    angle = AngleForEntry(entry.value(kSourceAngleKey), angle);
    return InsertPageImages(queue.take(key), document, index);
}

bool ImagePageComposer::ExportEachImage() {
    if (!sourceList || sourceList->isEmpty()) return true;
    if (destinationURL.isEmpty()) return Fail(QStringLiteral("no destination was given"));
    const std::unique_ptr<ImagePageRenderQueue> images = RenderListAhead();
    bool result = true;
    for (int i = 0; i < sourceList->size(); ++i) {
        const SourceEntryMap& entry = (*sourceList)[i];
        const QUrl file = FileURLOfEntry(entry);
        if (file.isEmpty()) continue;
        bool written = false;
        {
            // One document per image, gone before the next image starts.
            PDFDocument document;
            int index = 0;
            ReportProgress(progressCallback, ProgressStatusNextFile);
            if (InsertRenderedFile(*images, i, entry, &document, &index)) {
                const QUrl output = GetUniqueFileURLForSource(destinationURL, file, QStringLiteral("pdf"), false);
                written = WritePDFDocumentToURL(document, output, pdfWriteOptions);
            }
        }
        if (!written) result = false;
        if (IsConversionCancelled(progressCallback)) return false;
    }
    return result;
}

bool ImagePageComposer::CombineAllImages() {
    if (!sourceList) return Fail(QStringLiteral("no source files were given"));
    if (destinationURL.isEmpty()) return Fail(QStringLiteral("no destination was given"));
    PDFDocument merged;
    int index = 0;
    bool everyImageAdded = true;
    bool cancelled = false;
    const std::unique_ptr<ImagePageRenderQueue> images = RenderListAhead();
    for (int i = 0; i < sourceList->size(); ++i) {
        const SourceEntryMap& entry = (*sourceList)[i];
        const QUrl file = FileURLOfEntry(entry);
        if (file.isEmpty()) continue;
        ReportProgress(progressCallback, ProgressStatusNextFile);
        if (!InsertRenderedFile(*images, i, entry, &merged, &index)) everyImageAdded = false;
        cancelled = IsConversionCancelled(progressCallback);
        if (cancelled) break;
    }
    if (cancelled || merged.pageCount() == 0) return false;

    const bool written = WriteMergedDocumentToURL(merged, destinationURL, pdfWriteOptions, progressCallback);
    return written && everyImageAdded;
}

void ImagePageDataCallback(const QByteArray& data, void* composer) {
    if (composer) static_cast<ImagePageComposer*>(composer)->InsertImagePage(data);
}

void ImagePageConfigCallback(ImageRenderJob* job, ResizeSpec* spec, void* composer) {
    if (composer) static_cast<ImagePageComposer*>(composer)->PrepareConverter(job, spec);
}
