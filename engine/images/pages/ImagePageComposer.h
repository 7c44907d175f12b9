#pragma once
// ImagePageComposer: image files into PDF pages.
//
// For each image file the composer runs an ImageRenderJob that decodes the file and encodes each of its
// representations (the pages of a multi-page file) as a page image, JPEG by default. Every encoded page
// image reaches the composer through the job's page-data callback; the composer makes a PDF page from the
// bytes as they are (JPEG data are embedded without re-encoding), sizes the page for the chosen paper,
// margins, orientation and centring, and inserts it into a target document at a running index.
//
// Use: AddImageFile renders one file into a document (SetConversionSettings or SetOptions, then
// SetProgressCallback, AddImageFile). The export drivers split it: each image entry is rendered by a
// composer of its own on a worker thread (RenderPageImages) and its pages are inserted by another on the
// driver's thread (InsertPageImages). The image tool uses one composer for a whole list (SetOptions, then
// ExportEachImage or CombineAllImages).
//
// Units: lengths are points (1/72 inch) describing the portrait sheet; the paper width and height are whole
// points (fractions are dropped when they are set). Angles are whole degrees.
//
// Ownership: the composer borrows the source list, the destination, the write options, the progress receiver
// and the target document; the caller keeps them alive while the composer works. Only the encoded page images
// are kept (inside the target document); decoded pixels live only while their page is being rendered.
//
// Threads: AddImageFile runs on the calling thread (the export thread), the render job's callbacks
// synchronously inside it. The tool loops (and the export drivers) have their files rendered ahead on worker
// threads (ImagePageComposerQueue.h), each by a composer of its own, and insert the pages, report progress,
// write and ask for cancellation on the calling thread in list order. Progress reports of the tool loops wait
// for the receiver's thread.

#include <QList>
#include <QRectF>
#include <QUrl>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

#include "ConversionOptions.h"
#include "ImageRenderJob.h"

class ImagePageRenderQueue;
class PDFDocument;

// How image pages are sized.
enum PageSizeOption : std::int32_t {
    PageSizeImage = 0,  // every page takes its image's own size, without margins
    PageSizeFixed = 1,  // pages of the chosen paper; any other non-zero value also means a fixed page
};

// The record of the image tool (one PDF per image, or every image in one PDF).
struct ImagePageConversionOptions {
    qint8 saveAsSinglePDF = 0;  // non-zero: CombineAllImages; zero: ExportEachImage
    qint8 centerHorizontally = 0;
    qint8 centerVertically = 0;
    double compressionQuality = 0;  // 0..1
    qint32 imageEncodingType = 0;   // ImageTypeCode of the page images
    qint32 colorModel = 0;          // ColorModel of the page images
    qint32 pageSizeOption = 0;      // PageSizeOption
    qint64 downsampleDPI = 0;       // <= 0: no downsampling
    quint64 pageWidth = 0;          // whole points, portrait
    quint64 pageHeight = 0;
    double leftMargin = 0;
    double rightMargin = 0;
    double topMargin = 0;
    double bottomMargin = 0;
    quint64 orientation = 0;        // exactly 1 = landscape
    qint64 scalePercent = 0;        // width percentage of page images that are not downsampled
    const QList<SourceEntryMap>* sourceURLs = nullptr;  // entries with "FilePath" and "Angle"
    QUrl destinationURL;            // a folder (one PDF per image) or a file (one merged PDF)
    ProgressCallbackInfo progressCallback;
    const PDFWriteOptions* pdfWriteOptions = nullptr;
};

// Where an image page's image lies and which boxes the page gets: the media box holds the image centred,
// the crop box is the visible sheet.
struct ImagePageBoxes {
    QRectF mediaBox;
    QRectF cropBox;
    QRectF imageRect;
};

class ImagePageComposer : public ImageRenderJob {
public:
    // outputType PDF (8), insertIndex and angle 0, no page added yet.
    ImagePageComposer();
    // Forgets the destination (it is borrowed) before the job part is destroyed.
    ~ImagePageComposer();

    // The page, image and output settings of an export run: the paper size truncated to whole points, the
    // margins, orientation, centring flags, quality, encoding type, colour model, page size option, scale
    // percentage, downsampling resolution and write options. Clears the source list and the destination.
    void SetConversionSettings(const AllToPDFConversionOptions& options);
    // Every field of the tool's record; sourceURLs becomes sourceList, destinationURL the destination.
    void SetOptions(const ImagePageConversionOptions& options);
    // The receiver of the tool loops' reports and of the cancel question (the job part's own pair is unused).
    void SetProgressCallback(const ProgressCallbackInfo& callback);

    // Renders the image file into pages of document, inserted from *index on; *index comes back as the index
    // after the last inserted page. angleNumber, when valid, sets the angle of this and later images (whole
    // degrees; outside -270..270 it counts as 0); the pages show the image turned by it. True when this call
    // inserted at least one page. False, with nothing inserted, for a file that cannot be opened or rendered,
    // and for a fixed page whose margins leave no printable area.
    bool AddImageFile(const QUrl& fileURL, PDFDocument* document, int* index, const QVariant& angleNumber);

    // AddImageFile in its two halves, so that files can be rendered on other threads while their pages are
    // inserted in order. RenderPageImages: the encoded page images of a file in page order (none for a file
    // that cannot be opened or rendered, or a fixed page without printable area), rendered with this
    // composer's settings and angle; the composer is only read, so composers of their own may render on
    // several threads at once. budget and order: see ImageRenderJob::pixelBudget. A page of several that
    // cannot be made is left out, and *lostPages (when given) says why (see ImageRenderJob::lostPageReason).
    // InsertPageImages: makes and inserts their pages from *index on (see InsertImagePage); true when at least
    // one page was inserted.
    std::vector<QByteArray> RenderPageImages(const QUrl& fileURL, PixelMemoryBudget* budget = nullptr,
                                             std::int64_t order = 0, QString* lostPages = nullptr);
    bool InsertPageImages(const std::vector<QByteArray>& pages, PDFDocument* document, int* index);
    // The angle an entry's "Angle" value gives: previous without a number, else the value, 0 outside
    // -270..270.
    static std::int64_t AngleForEntry(const QVariant& angleNumber, std::int64_t previous);
    // Every page, image and output setting of other, and its angle (not its list, destination, progress
    // receiver or target).
    void CopySettingsFrom(const ImagePageComposer& other);

    // The fixed page (0, 0, width, height), turned for landscape; the zero rectangle for image-sized pages.
    QRectF GetPageRect() const;
    // Configures job and spec for rendering the job's current representation as a page image: output
    // format, quality and colour model, the width percentage (downsampled to downsampleDPI when the image
    // would print finer), the printable area the image must fit into, and the orientation tag for angle.
    void PrepareConverter(ImageRenderJob* job, ResizeSpec* spec);
    // Makes a page from one encoded page image, sizes its boxes and inserts it into targetDocument at
    // insertIndex (which then advances). Data that are no readable image add nothing.
    void InsertImagePage(const QByteArray& encodedImage);
    // The boxes of a page made from an image of imageSize points. On a fixed page the visible sheet is the
    // page rectangle; an image that is not centred on an axis lies against the top or left margin (exactly
    // so when the opposite margins are equal). On image-sized pages all three are the image's own rectangle.
    ImagePageBoxes PageBoxesForImage(const QSizeF& imageSize) const;

    // The tool loops over sourceList (an entry without a "FilePath" is skipped). Each reports
    // ProgressStatusNextFile before an entry and asks for cancellation after it.
    // ExportEachImage: one PDF per image in the folder destinationURL, named after the image ("name.pdf",
    // "name 1.pdf", ...); an image that gives no page gets no file. True when every image was written and the
    // run was not cancelled (an empty list is true); outputs written before a failure or a cancel stay.
    bool ExportEachImage();
    // CombineAllImages: the pages of every image, in list order, into one PDF at the file destinationURL,
    // reporting ProgressStatusSaving and ProgressStatusSaved around the write. False, with nothing written
    // and neither report sent, after a cancel or when no image gave a page; false also when the write fails
    // or any image gave no page.
    bool CombineAllImages();

    // ---- Fields (the job part's compressionQuality and colorModel are hidden by the composer's own) -------
    const QList<SourceEntryMap>* sourceList = nullptr;  // the tool's entries; null in the export
    ProgressCallbackInfo progressCallback;
    double compressionQuality = 0;
    std::int32_t imageEncodingType = 0;
    std::int32_t colorModel = 0;
    std::int32_t pageSizeOption = 0;
    std::uint64_t pageWidth = 0;   // whole points, portrait
    std::uint64_t pageHeight = 0;
    double leftMargin = 0;
    double rightMargin = 0;
    double topMargin = 0;
    double bottomMargin = 0;
    std::uint64_t orientation = 0;  // exactly 1 = landscape
    std::int64_t scalePercent = 0;
    std::int64_t downsampleDPI = 0;
    const PDFWriteOptions* pdfWriteOptions = nullptr;
    bool pageAdded = false;                 // a page has been inserted by this composer
    PDFDocument* targetDocument = nullptr;  // borrowed, only while AddImageFile runs
    int insertIndex = 0;
    std::int64_t angle = 0;
    bool centerHorizontally = false;
    bool centerVertically = false;
    // Large JPEG page images wait on disk until their document is written; a caller that writes each
    // document out as soon as its pages are in keeps them in memory instead (false).
    bool spoolPageImages = true;

private:
    // The margins, orientation, centring, quality, encoding, colour model, page size option, scale,
    // downsampling resolution and write options, which both option records carry under the same names.
    template <typename Options>
    void TakeSharedSettings(const Options& options);
    // The printable width and height: the page less its margins.
    QSizeF PrintableSize() const;
    // The tool loops' renders: every entry of sourceList with a file, under its index, with the angle it
    // gets in list order.
    std::unique_ptr<ImagePageRenderQueue> RenderListAhead();
    // Takes the angle of entry (as AddImageFile does) and inserts the pages rendered for it under key.
    bool InsertRenderedFile(ImagePageRenderQueue& queue, int key, const SourceEntryMap& entry,
                            PDFDocument* document, int* index);
};

// The job's callbacks, with the composer as user data.
void ImagePageDataCallback(const QByteArray& data, void* composer);
void ImagePageConfigCallback(ImageRenderJob* job, ResizeSpec* spec, void* composer);
