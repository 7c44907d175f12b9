#include "PDFImageExtractor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "BoundedTaskQueue.h"
#include "EntryFailures.h"
#include "Failure.h"
#include "ImageRenderJobRender.h"
#include "ImageSource.h"
#include "ImageTypeCodes.h"
#include "InlineImageParser.h"
#include "Logging.h"
#include "PDFDocument.h"
#include "PDFFailure.h"
#include "PDFImageDecoding.h"
#include "PageContentParse.h"
#include "PageDeadline.h"
#include "PopplerCMYK.h"
#include "StatedOutcome.h"

namespace {

// Hands each inline image, as a stream whose dictionary holds its keys, to the extractor's callback.
class InlineImageCollector : public InlineImageParser {
public:
    InlineImageCollector(QPDF* qpdf, std::function<void(QPDFObjectHandle)> save)
        : m_qpdf(qpdf), m_save(std::move(save)) {}

private:
    void imageRead(std::vector<QPDFObjectHandle>& operands, const std::string& data) override {
        QPDFObjectHandle stream = QPDFObjectHandle::newStream(m_qpdf, data);
        QPDFObjectHandle dictionary = stream.getDict();
        for (size_t i = 0; i + 1 < operands.size(); i += 2)
            if (operands[i].isName()) dictionary.replaceKey(operands[i].getName(), operands[i + 1]);
        m_save(stream);
    }

    QPDF* m_qpdf;
    std::function<void(QPDFObjectHandle)> m_save;
};

// Encodes and writes one image; false with the reason recorded. The job is only read, so any number of
// threads may write images of one job at once.
bool WriteExtractedImage(const ImageRenderJob& job, const RasterImage& image, const QString& path) {
    const QUrl url = QUrl::fromLocalFile(path);
    auto* writer = const_cast<ImageRenderJob*>(&job);  // EmitImage writes nothing into a job like this one
    if (EmitImage(writer, &image, url)) return true;
    // Some writers take fewer pixel layouts than the decoder gives; a TIFF round trip normalises them.
    const std::unique_ptr<ImageDestination> tiff =
        ImageDestination::create(OutputTypeIdentifierForImageType(ImageTypeTIFF));
    QByteArray data;
    std::optional<RasterImage> again;
    if (!tiff || !tiff->addImage(image, QVariantMap()) || !tiff->finalize(&data) || !DecodeImageData(data, &again) ||
        !again)
        return false;
    return EmitImage(writer, &*again, url);
}

// Output types whose writers keep CMYK pixels as inks.
bool OutputTypeHoldsCMYK(std::int32_t type) {
    return type == ImageTypeJPEG || type == ImageTypeTIFF || type == ImageTypeCMYKTIFF || type == ImageTypePhotoshop;
}

// The colour spaces an image inside a form sees: the form's own entries over the outer ones.
QPDFObjectHandle InnerColorSpaces(QPDFObjectHandle outer, QPDFObjectHandle resources) {
    QPDFObjectHandle own = resources.isDictionary() ? resources.getKey("/ColorSpace") : QPDFObjectHandle();
    if (!own.isDictionary()) return outer;
    if (!outer.isDictionary()) return own;
    QPDFObjectHandle merged = QPDFObjectHandle::newDictionary();
    for (const std::string& key : outer.getKeys()) merged.replaceKey(key, outer.getKey(key));
    for (const std::string& key : own.getKeys()) merged.replaceKey(key, own.getKey(key));
    return merged;
}

}  // namespace

PDFImageExtractor::PDFImageExtractor() = default;
PDFImageExtractor::~PDFImageExtractor() = default;

void PDFImageExtractor::SetPageRange(std::int32_t mode, std::int64_t first, std::int64_t last) {
    ImageRenderJob::SetPageRange(first, last, mode);
}

QString PDFImageExtractor::PagePrefix(const QString& folder, const QString& baseName, std::int64_t page) {
    //: The word in the names of images extracted from PDF pages, before the page number.
    //% "Page"
    QString word = qtTrId("pagloom-extracted-image-page");
    if (word.isEmpty() || word == QLatin1String("pagloom-extracted-image-page")) word = QStringLiteral("Page");
    return QDir(folder).filePath(QStringLiteral("%1_%2%3_").arg(baseName, word).arg(page));
}

bool PDFImageExtractor::ExtractImages() {
    if (!pdfDocument) return false;
    const QString baseName =
        !outputBaseName.isEmpty() ? outputBaseName : QFileInfo(sourceURL.toLocalFile()).completeBaseName();
    const QString folder = destinationURL.toLocalFile();
    try {
        auto qpdf = std::make_shared<QPDF>();
        qpdf->setSuppressWarnings(true);
        qpdf->processFile(QFile::encodeName(sourceURL.toLocalFile()).constData(), password.toUtf8().constData());
        m_qpdf = std::move(qpdf);
    } catch (const std::exception& error) {
        return FailFromPDFException(error);
    }
    std::vector<QPDFPageObjectHelper> pages;
    try {
        pages = QPDFPageDocumentHelper(*m_qpdf).getAllPages();
    } catch (const std::exception& error) {
        return FailFromPDFException(error);
    }
    const std::int64_t count = std::int64_t(pages.size());
    std::int64_t first = 1, last = count;
    switch (pageRangeMode) {
    case PageRangeSpan:
        if (lastPage < 1) lastPage = 1;
        last = std::min(lastPage, count);
        first = firstPage >= 1 && firstPage <= count ? firstPage : 1;
        first = std::min(first, last);
        break;
    case PageRangeSingle:
        first = last = firstPage <= count ? firstPage : 1;
        break;
    default:
        break;
    }
    const ProgressCallbackInfo progress{progressObject, progressSelector};
    m_found = m_failed = 0;
    m_firstFailure.clear();
    m_pageFailure.clear();
    const int writers = std::clamp(QThread::idealThreadCount() - 1, 1, 4);
    m_writers = std::make_unique<BoundedTaskQueue>(writers, 2 * writers);
    for (std::int64_t p = first; p <= last; ++p) {
        if (IsConversionCancelled(progress)) {
            m_writers.reset();
            return false;
        }
        ReportProgress(progress, int(p));
        m_page = p;
        imageNamePrefix = PagePrefix(folder, baseName, p);
        imageIndex = 1;
        pageColorSpaces = QPDFObjectHandle();
        if (p < 1 || p > count) continue;
        const PageDeadline deadline(m_pageLimit);
        m_deadline = &deadline;
        m_outOfTime = false;
        ScanPageResources(pages[size_t(p - 1)].getObjectHandle());
        if (!m_outOfTime) ScanInlineImages(pages[size_t(p - 1)].getObjectHandle());
        m_deadline = nullptr;
        // The images written before the page was stopped stay (each file is whole); the rest of the page is
        // skipped, and the pages after it are still read.
        if (m_outOfTime && m_pageFailure.isEmpty()) m_pageFailure = PageTimeFailure(int(p), m_pageLimit);
        pageColorSpaces = QPDFObjectHandle();
    }
    m_writers.reset();  // waits for the last writes
    QString imagesReason;
    if (m_failed == 1) {
        imagesReason = m_firstFailure;
    } else if (m_failed > 1) {
        imagesReason = QStringLiteral("%1 of %2 images were not written; the first: %3")
                           .arg(m_failed)
                           .arg(m_found)
                           .arg(m_firstFailure);
    }
    if (!m_pageFailure.isEmpty())
        return Fail(imagesReason.isEmpty() ? m_pageFailure : m_pageFailure + QStringLiteral("; ") + imagesReason);
    if (!imagesReason.isEmpty()) return Fail(imagesReason);
    if (m_found == 0) StateOutcome(QStringLiteral("no images in this document"));
    return true;
}

bool PDFImageExtractor::OutOfTime() {
    if (!m_outOfTime && m_deadline && m_deadline->expired()) m_outOfTime = true;
    return m_outOfTime;
}

void PDFImageExtractor::ScanPageResources(QPDFObjectHandle page) {
    try {
        QPDFObjectHandle resources = QPDFPageObjectHelper(page).getAttribute("/Resources", false);
        if (!resources.isDictionary()) return;
        QPDFObjectHandle colorSpaces = resources.getKey("/ColorSpace");
        if (colorSpaces.isDictionary()) pageColorSpaces = colorSpaces;
        m_formPath.clear();
        VisitXObjects(resources, pageColorSpaces, 0);
    } catch (const std::exception& error) {
        // A page whose resources cannot be read gives no images; the other pages still do.
        qCDebug(lcPdf) << "page resources unreadable:" << error.what();
    }
}

void PDFImageExtractor::VisitXObjects(QPDFObjectHandle resources, QPDFObjectHandle colorSpaces, int depth) {
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    if (!xobjects.isDictionary()) return;
    // Sorted by key: a fixed order, so that the numbering is the same on every run.
    for (const std::string& key : xobjects.getKeys()) {
        // Forms that list the same form many times multiply the walk: the page's time bounds it.
        if (OutOfTime()) return;
        try {
            QPDFObjectHandle object = xobjects.getKey(key);
            if (!object.isStream()) continue;
            QPDFObjectHandle dictionary = object.getDict();
            QPDFObjectHandle subtype = dictionary.getKey("/Subtype");
            if (!subtype.isName()) continue;
            if (subtype.getName() == "/Image") {
                SaveExtractedImage(dictionary, object, colorSpaces);
            } else if (subtype.getName() == "/Form") {
                const std::pair<int, int> id{object.getObjectID(), object.getGeneration()};
                if (depth >= kMaxFormDepth || (id.first != 0 && m_formPath.count(id))) continue;
                QPDFObjectHandle formResources = dictionary.getKey("/Resources");
                if (!formResources.isDictionary()) continue;
                m_formPath.insert(id);
                VisitXObjects(formResources, InnerColorSpaces(colorSpaces, formResources), depth + 1);
                m_formPath.erase(id);
            }
        } catch (const std::exception& error) {
            // A damaged object costs its own image only.
            qCDebug(lcPdf) << "image object unreadable:" << error.what();
        }
    }
}

void PDFImageExtractor::ScanInlineImages(QPDFObjectHandle page) {
    InlineImageCollector collector(m_qpdf.get(), [this](QPDFObjectHandle stream) {
        try {
            SaveExtractedImage(stream.getDict(), stream, pageColorSpaces);
        } catch (const std::exception& error) {
            qCDebug(lcPdf) << "inline image unreadable:" << error.what();
        }
    });
    const std::function<bool()> stop = [this] { return OutOfTime(); };
    collector.setStop(stop);
    try {
        if (ParseContentBounded(page.getKey("/Contents"), &collector, stop) == ContentParse::TooLarge &&
            m_pageFailure.isEmpty())
            m_pageFailure = QStringLiteral("page %1 has more than %2 MiB of content, not read for inline images")
                                .arg(m_page)
                                .arg(kMaxPageContentBytes >> 20);
    } catch (const std::exception& error) {
        // Images before the damage are kept.
        qCDebug(lcPdf) << "page content unreadable:" << error.what();
    }
}

void PDFImageExtractor::ImageFailed(const QString& reason) {
    std::lock_guard<std::mutex> lock(m_failureMutex);
    ++m_failed;
    if (m_firstFailure.isEmpty()) m_firstFailure = reason;
}

bool PDFImageExtractor::SaveExtractedImage(QPDFObjectHandle dictionary, QPDFObjectHandle stream,
                                           QPDFObjectHandle colorSpaces) {
    if (OutOfTime()) return false;
    ++m_found;
    FailureScope scope;
    const PDFImageDecodeSettings settings{OutputTypeSupportsAlpha(), colorSpaces, m_deadline};
    std::optional<RasterImage> decoded;
    try {
        decoded = DecodePDFImage(settings, dictionary, stream);
    } catch (const std::exception& error) {
        Fail(QString::fromUtf8(error.what()));
    }
    if (!decoded && OutOfTime()) {
        // Stopped part-way: the page's failure, not the image's.
        --m_found;
        return false;
    }
    if (!decoded) {
        ImageFailed(QStringLiteral("an image on page %1 cannot be decoded: %2")
                        .arg(m_page)
                        .arg(scope.reason(QStringLiteral("unsupported or damaged image data"))));
        return false;
    }
    // Outputs without CMYK get the colours the page is drawn in, not the writers' generic inverse.
    if (decoded->model == PixelModel::CMYK && decoded->iccProfile.isEmpty() && !OutputTypeHoldsCMYK(outputType)) {
        if (std::optional<RasterImage> rgb = PopplerRGBFromDeviceCMYK(*decoded)) decoded = std::move(rgb);
    }
    const QString path = imageNamePrefix + QString::number(imageIndex) + QLatin1Char('.') +
                         ImageExtensionForType(outputType);
    ++imageIndex;
    if (m_writers) {
        // Encoded and written on other threads while this one reads the next images (qpdf's objects stay
        // here).
        m_writers->Add([this, pixels = std::move(*decoded), path] {
            FailureScope writing;
            if (!WriteExtractedImage(*this, pixels, path))
                ImageFailed(writing.reason(QStringLiteral("cannot write %1").arg(path)));
        });
        return true;
    }
    scope.clear();
    const bool written = WriteExtractedImage(*this, *decoded, path);
    if (!written) ImageFailed(scope.reason(QStringLiteral("cannot write %1").arg(path)));
    return written;
}

bool ExtractPDFImages(ImageConversionOptions* options) {
    if (!options) return Fail(QStringLiteral("no options were given"));
    const QString missing = MissingFileReason(options->sourceURL, options->destinationURL);
    if (!missing.isEmpty()) return Fail(missing);
    const QString extension = ImageExtensionForType(options->outputType);
    if (options->outputType < ImageTypePhotoshop || options->outputType >= ImageTypeMultiPageTIFF ||
        extension.isEmpty())
        return Fail(QStringLiteral("output type %1 is not one images can be extracted in").arg(options->outputType));
    PDFImageExtractor extractor;
    extractor.SetPassword(options->password);
    if (!extractor.OpenPDFDocument(options->sourceURL)) return false;
    // An owner-password-only document opens without a password: only a locked one needs unlocking.
    if (extractor.pdfDocument->isLocked() && !extractor.UnlockPDFDocument())
        return Fail(PDFUnlockFailureReason(options->password));
    if (extractor.pdfDocument->pageCount() == 0) return Fail(QStringLiteral("the document has no pages"));
    extractor.SetOutputNaming(options->outputBaseName, options->offsetPageNumbers != 0,
                              options->replaceExisting != 0);
    extractor.SetProgressCallback(options->progressCallback.object, options->progressCallback.selector);
    extractor.SetOutputSettings(options->outputType, options->destinationURL, options->compressionQuality);
    extractor.SetPageRange(options->pageRangeMode, options->firstPage, options->lastPage);
    // Checked first, so that a document without images does not hide a destination nothing can be written to.
    const QFileInfo folder(options->destinationURL.toLocalFile());
    if (!folder.isDir()) return Fail(QStringLiteral("no such folder: %1").arg(folder.filePath()));
    if (!folder.isWritable()) return Fail(QStringLiteral("cannot write into %1").arg(folder.filePath()));
    return extractor.ExtractImages();
}
