#pragma once
// Saving the images of a range of PDF pages as image files in a folder: every image XObject named in a
// page's resources (form XObjects entered, nested ones too) and then every inline image of the page's
// content stream, each decoded by DecodePDFImage and written in the job's output type.
//
// Names: "<base>_Page<p>_<n>.<ext>" in the destination folder, n counting the page's written images from 1
// (an image that cannot be decoded takes no number; one that fails to write leaves a gap). Names are not
// made unique: a file of the same name is replaced. An image XObject listed in the resources but never
// drawn is saved; one drawn twice is saved once per page whose resources reach it.
//
// Colour-space names are resolved in the innermost resources first (a form's), then the page's.
// Forms already on the walk's path are skipped and nesting stops at kMaxFormDepth.
//
// Ownership: the caller owns the options; the extractor owns its qpdf document and the decoded images.
// Threads: the document is read and images decoded on the calling thread; their files are encoded and
// written on up to four other threads meanwhile (a few decoded images are held at most). Progress reports
// (page numbers from 1) are performed on the receiver's thread and waited for.
//
// Outcome: false (with a reason) when the options lack a source or destination, the destination is no
// writable folder, the source is no readable PDF or stays locked, the output type is no image type of the
// engine, the run was cancelled, or any image found could not be decoded or written (the others are still
// written). A range without images answers true and states the outcome "no images in this document".
//
// Time: each page's work (the walk through its forms, decoding its content, parsing it for inline images,
// decoding its images) runs under a PageDeadline (PageTimeLimit, PAGLOOM_PAGE_SECONDS), checked between
// images and inside the long loops. A page that runs out is stopped: the images already written from it
// stay (each file whole), the rest of the page is skipped, the pages after it are still read, and the run
// answers false naming the first such page ("page 3 took longer than 60 s"). A page whose decoded content
// exceeds kMaxPageContentBytes is not parsed for inline images and fails the run the same way.

#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include <qpdf/QPDFObjectHandle.hh>

#include "ImageConversionOptions.h"
#include "ImageRenderJob.h"
#include "PageDeadline.h"

class QPDF;
class BoundedTaskQueue;
class PageDeadline;

bool ExtractPDFImages(ImageConversionOptions* options);

class PDFImageExtractor : public ImageRenderJob {
public:
    static constexpr int kMaxFormDepth = 32;

    PDFImageExtractor();
    ~PDFImageExtractor();

    void SetPageRange(std::int32_t mode, std::int64_t first, std::int64_t last);
    // Runs the page loop over the opened document (pdfDocument and sourceURL set). False when cancelled.
    bool ExtractImages();

    // The output name of image index on the page of prefix (exposed for tests).
    static QString PagePrefix(const QString& folder, const QString& baseName, std::int64_t page);

    // Counts an image that was not written; any thread.
    void ImageFailed(const QString& reason);

    // The bound on each page's work (PageTimeLimit() unless a test sets another).
    void SetPageLimit(std::chrono::milliseconds limit) { m_pageLimit = limit; }

    QString imageNamePrefix;
    std::int64_t imageIndex = 0;
    QPDFObjectHandle pageColorSpaces;

private:
    void ScanPageResources(QPDFObjectHandle page);
    void VisitXObjects(QPDFObjectHandle resources, QPDFObjectHandle colorSpaces, int depth);
    void ScanInlineImages(QPDFObjectHandle page);
    bool SaveExtractedImage(QPDFObjectHandle dictionary, QPDFObjectHandle stream, QPDFObjectHandle colorSpaces);
    // True once the current page's time is up (and from then on for the page).
    bool OutOfTime();

    std::shared_ptr<QPDF> m_qpdf;
    std::set<std::pair<int, int>> m_formPath;  // forms on the current walk path
    std::int64_t m_page = 0;                   // the page being walked, from 1
    std::int64_t m_found = 0;                  // images met so far in the run
    std::int64_t m_failed = 0;                 // of those, not written
    QString m_firstFailure;
    std::mutex m_failureMutex;
    std::unique_ptr<BoundedTaskQueue> m_writers;  // while a run lasts
    std::chrono::milliseconds m_pageLimit = PageTimeLimit();
    const PageDeadline* m_deadline = nullptr;  // the current page's, while it is read
    bool m_outOfTime = false;                  // the current page was stopped
    QString m_pageFailure;                     // the first page that was stopped or refused
};
