#pragma once
// A look at a page's images before it is drawn: poppler spends minutes (without any way to stop it) on an
// image that declares absurd dimensions, so pages whose image XObjects or inline images (in the page or in
// its form XObjects, nested forms included) declare more than kMaxImagePixels pixels are refused. Image
// XObjects are found through the resources, so one listed there but never drawn refuses the page too.
// The look is part of the page's work and runs under its PageDeadline. It also finds the page's longest
// path (segments built before one painting operator), which the rasterizer draws in bands when it is long:
// poppler converts a whole path to scan lines at once, without a way to stop it, holding every crossing of
// the page's rows (gigabytes for a hundred thousand lines across a page).
//
// Threads: one scan belongs to one thread (qpdf objects are not shared).

#include <QString>
#include <cstdint>
#include <memory>

class QPDF;
class PageDeadline;

class PDFImageSizeScan {
public:
    // Reads the file at path with password; a file qpdf cannot read scans every page as acceptable (the
    // renderer then decides).
    PDFImageSizeScan(const QString& path, const QString& password);
    ~PDFImageSizeScan();
    PDFImageSizeScan(const PDFImageSizeScan&) = delete;
    PDFImageSizeScan& operator=(const PDFImageSizeScan&) = delete;

    enum class Verdict {
        Accepted,   // no image declares too many pixels (or qpdf cannot tell)
        Oversized,  // an image reached from the page declares too many pixels
        TimedOut,   // the deadline passed before the look was done
    };
    // The verdict on the page at index (0-based). longestPath, when given, receives the most segments
    // (lines, curves and rectangle sides) any one path of the page or its forms is built from; 0 without a
    // scan.
    Verdict ScanPage(int index, const PageDeadline& deadline, std::int64_t* longestPath = nullptr) const;

private:
    std::shared_ptr<QPDF> m_qpdf;
};
