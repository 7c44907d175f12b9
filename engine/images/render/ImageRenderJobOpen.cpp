// ImageRenderJob: opening image files (with the WebP fallback through a temporary TIFF), opening PDF
// documents, the native resolution of a representation and the target size of a resize request.
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QtEndian>
#include <QPainter>
#include <cmath>

#include "Failure.h"
#include "ImageRenderJob.h"
#include "ImageSource.h"
#include "PDFDocument.h"
#include "QNWUtil.h"
#include "SourceImageRep.h"
#include "WebPDecoding.h"

namespace {

// RIFF....WEBP: what the WebP fallback accepts, whatever the file's name says.
bool LooksLikeWebP(const QByteArray& bytes) {
    return bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP";
}

// No WebP image (at most 16383 pixels a side) needs a file this large.
constexpr qint64 kMaxWebPFileBytes = qint64(1) << 30;

// The whole of a WebP file, read only after its header says it is one and the size its RIFF header declares
// fits the file; empty otherwise (a file of any other kind is never read past its first twelve bytes).
QByteArray ReadWebPFile(QFile& file) {
    const QByteArray head = file.read(12);
    if (!LooksLikeWebP(head)) return {};
    const qint64 declared = qint64(qFromLittleEndian<quint32>(head.constData() + 4)) + 8;
    if (declared > file.size() || declared > kMaxWebPFileBytes) return {};
    QByteArray bytes = head;
    bytes.resize(qsizetype(declared));
    if (file.read(bytes.data() + 12, declared - 12) != declared - 12) return {};
    return bytes;
}

// Creates path as a new empty file, refusing an existing file or link at that name.
bool CreateExclusively(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

double NativeDPI(double pixels, double points) {
    const double dpi = pixels / points * 72.0;
    return std::isfinite(dpi) && dpi > 0.0 ? dpi : 72.0;
}

// The visible size of a page in points: its crop box, sides swapped for a quarter turn.
QSizeF VisiblePageSize(const PDFPage& page) {
    QSizeF size = page.boundsForBox(kPDFDisplayBoxCropBox).size();
    if (page.rotation() % 180 != 0) size.transpose();
    return size;
}

}  // namespace

bool ImageRenderJob::OpenImage(const QUrl& url) {
    image.reset();
    imageReps.clear();
    currentImageRep.reset();
    QString reason;
    {
        // The image layer's reason stands unless the WebP fallback opens the file after all.
        FailureScope scope;
        if (const std::shared_ptr<ImageSource> source = ImageSource::createWithURL(url)) {
            image = std::make_unique<Image>();
            imageReps = SourceImageRep::RepresentationsOf(source);
            for (const std::shared_ptr<ImageRep>& rep : imageReps) image->addRepresentation(rep);
            if (!imageReps.empty()) currentImageRep = imageReps.front();
        }
        reason = scope.reason(QStringLiteral("the image has no pictures"));
    }
    sourceURL = url;
    if (image && currentImageRep) return true;
    {
        FailureScope scope;
        if (OpenWebPThroughTIFF(url)) return true;
    }
    return Fail(reason);
}

// The fallback for WebP data that the image layer does not read: the WebP decoding adapter writes an
// uncompressed TIFF into the temporary folder and the job opens that instead. The file is removed at once
// when anything fails, and by the destructor otherwise.
bool ImageRenderJob::OpenWebPThroughTIFF(const QUrl& url) {
    if (!url.isLocalFile()) return false;
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = ReadWebPFile(file);
    if (bytes.isEmpty()) return false;

    const QUrl temporary = GetTemporaryFileURL();
    if (temporary.isEmpty()) return false;
    const QString path = temporary.toLocalFile() + QStringLiteral(".tif");
    if (!CreateExclusively(path)) return false;

    WebPDecoderConfig config;
    const int result = WebPInitDecoderConfig(&config)
                           ? DecodeWebPToTIFFFile(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                  size_t(bytes.size()), &config, QFile::encodeName(path).constData())
                           : kWebPDecoderVersionMismatch;
    if (result != 0) {
        QFile::remove(path);
        return false;
    }
    // A job opened twice keeps one temporary file at most.
    if (!m_temporaryTIFFPath.isEmpty()) QFile::remove(m_temporaryTIFFPath);
    m_temporaryTIFFPath = path;
    deleteSourceWhenDone = true;
    const QUrl tiffURL = QUrl::fromLocalFile(path);
    sourceURL = tiffURL;
    image.reset();
    if (const std::shared_ptr<ImageSource> source = ImageSource::createWithURL(tiffURL)) {
        image = std::make_unique<Image>();
        imageReps = SourceImageRep::RepresentationsOf(source);
        for (const std::shared_ptr<ImageRep>& rep : imageReps) image->addRepresentation(rep);
        if (!imageReps.empty()) currentImageRep = imageReps.front();
    }
    return image && currentImageRep;
}

// ---- PDF sources ----------------------------------------------------------------------------------------

bool ImageRenderJob::OpenPDFDocument(const QUrl& url) {
    pdfDocument = PDFDocument::initWithURL(url);
    sourceURL = url;
    return pdfDocument != nullptr;
}

bool ImageRenderJob::OpenPDFImageRep(const QUrl& url) {
    QFile file(url.toLocalFile());
    if (!url.isLocalFile() || !file.open(QIODevice::ReadOnly) || file.size() <= 0) return pdfImageRep != nullptr;
    file.close();
    std::shared_ptr<PDFDocument> document = PDFDocument::initWithURL(url);
    const PDFPage page = document && !document->isLocked() ? document->pageAtIndex(0) : PDFPage();
    const QSizeF size = page ? VisiblePageSize(page) : QSizeF();
    if (size.isEmpty()) return pdfImageRep != nullptr;
    // The page handle keeps the document's data alive as long as the representation lives.
    auto drawer = [page, size](QPainter& painter, const QRectF& rect) {
        const QRectF device = painter.worldTransform().mapRect(rect);
        const QImage pixels = page.renderToImage(72.0 * device.width() / size.width(),
                                                 72.0 * device.height() / size.height());
        // A page that cannot be drawn (or not in its time) fails the image rather than leaving it blank.
        if (pixels.isNull()) return false;
        painter.drawImage(rect, pixels);
        return true;
    };
    pdfImageRep = std::make_shared<DrawingImageRep>(size, drawer, false);
    sourceURL = url;
    return true;
}

bool ImageRenderJob::IsPDFDocumentEncrypted() const { return pdfDocument && pdfDocument->isEncrypted(); }

bool ImageRenderJob::UnlockPDFDocument() {
    if (!pdfDocument || password.isNull()) return false;
    return pdfDocument->unlockWithPassword(password);
}

bool ImageRenderJob::NeedsPDFPassword() {
    if (!pdfDocument || !pdfDocument->isEncrypted()) return false;
    return !UnlockPDFDocument();
}

// ---- Native resolution and target size ------------------------------------------------------------------

double ImageRenderJob::GetNativeHorizontalDPI() const {
    return currentImageRep ? NativeDPI(currentImageRep->pixelsWide(), currentImageRep->size().width()) : 72.0;
}

double ImageRenderJob::GetNativeVerticalDPI() const {
    return currentImageRep ? NativeDPI(currentImageRep->pixelsHigh(), currentImageRep->size().height()) : 72.0;
}

double ImageRenderJob::GetPixelsWide() const { return currentImageRep ? currentImageRep->pixelsWide() : 0.0; }
double ImageRenderJob::GetPixelsHigh() const { return currentImageRep ? currentImageRep->pixelsHigh() : 0.0; }

QSizeF ImageRenderJob::ResolveTargetSize(const ResizeSpec& spec) {
    if (spec.dpi > 0) {
        horizontalDPI = verticalDPI = double(spec.dpi);
    } else {
        horizontalDPI = GetNativeHorizontalDPI();
        verticalDPI = GetNativeVerticalDPI();
    }
    switch (spec.unit) {
    case SizeUnitPercent: return QSizeF(spec.width / 100.0 * GetPixelsWide(), spec.height / 100.0 * GetPixelsHigh());
    case SizeUnitPixels: return QSizeF(spec.width, spec.height);
    case SizeUnitPoints: return QSizeF(spec.width * horizontalDPI / 72.0, spec.height * verticalDPI / 72.0);
    default:
        return QSizeF(UnitToPoints(spec.unit, spec.width) * horizontalDPI / 72.0,
                      UnitToPoints(spec.unit, spec.height) * verticalDPI / 72.0);
    }
}

bool ComputeTargetSize(ImageRenderJob* job, ResizeSpec spec) {
    const QSizeF target = job->ResolveTargetSize(spec);
    return RenderRepresentations(job, &spec, target.width(), target.height());
}
