#pragma once
// Drawing PDF pages into pixels through poppler-qt6, one document per thread.
//
// poppler documents must not be shared between threads, and poppler creates a process-wide colour profile
// lazily without a lock the first time anything is drawn. So every thread that draws opens its own
// PDFPageRenderer on the file, and WarmUpPageRendering() draws once on the calling thread before any
// parallel drawing starts.
//
// Units: page sizes are points (1/72 inch) of the visible page (crop box clipped to the media box, the
// page's rotation applied); pixel sizes are whole pixels.
//
// Every drawing runs under the caller's PageDeadline: poppler asks it between drawing operators and stops
// once the page's time is up; the page then gives no pixels.
//
// Threads: a renderer is used by the thread that opened it, or by one thread at a time after that.

#include <QImage>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

#include "RasterImage.h"

namespace Poppler {
class Document;
}
class PageDeadline;
struct PopplerInput;

class PDFPageRenderer {
public:
    // The document of input (see PopplerInput); nullptr when poppler cannot read it or the password does
    // not open it.
    static std::unique_ptr<PDFPageRenderer> Open(const PopplerInput& input);
    ~PDFPageRenderer();
    PDFPageRenderer(const PDFPageRenderer&) = delete;
    PDFPageRenderer& operator=(const PDFPageRenderer&) = delete;

    int pageCount() const;
    // Visible size of the page at index (0-based) in points; an empty size when there is no such page.
    QSizeF pageSize(int index) const;
    // The visible page drawn upright on white at scale pixels per point, exactly width × height pixels
    // (the top-left part of the page at that scale), antialiased, as 8-bit RGB without alpha, taken from
    // poppler's bitmap in one pass. nullopt when there is no such page, poppler draws nothing, or the
    // deadline passed while poppler drew (deadline.expired() then tells the caller so).
    // bandRows above 0 and below height draws the page that many rows at a time, each band a drawing of
    // its own, with the deadline looked at between bands: for pages whose paths are so long that drawing
    // them whole would hold every crossing of the page's rows at once (see PDFImageSizeScan). The bands
    // give the same pixels; each reads the page's content again.
    std::optional<RasterImage> render(int index, double scale, int width, int height, const PageDeadline& deadline,
                                      int bandRows = 0) const;

private:
    explicit PDFPageRenderer(std::unique_ptr<Poppler::Document> document);
    std::unique_ptr<Poppler::Document> m_document;
};

// Draws a small built-in page once per process, so that poppler's shared state exists before threads draw.
void WarmUpPageRendering();
