#pragma once
// Helpers of the web tests: loading and printing with a WebPrinter on the main thread while its event loop
// runs, small fixtures (PNG images, HTML pages) and reading PDFs back with poppler's command-line tools.

#include <QByteArray>
#include <QList>
#include <QPageLayout>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <functional>

class WebPrinter;

namespace webtest {

struct LoadAndPrint {
    bool loaded = false;
    QString failure;       // the reason when not loaded, or loaded and not printed
    int settledEvents = 0; // finished and failed signals seen in all
    bool printed = false;
    QByteArray pdf;
};

// Runs start (which begins a load on printer) and waits for the load to settle, then prints with layout when
// it finished. Waits a little after settling so that a second, wrong event would be counted.
LoadAndPrint Run(WebPrinter& printer, const std::function<void()>& start, const QPageLayout& layout);

// A small RGB PNG of the given size in one colour.
QByteArray MakePNG(int width, int height, quint32 rgb = 0x2080ff);

// The media box size of page 1 (pdfinfo -box), or an empty size.
QSizeF MediaBoxSize(const QString& pdfPath);
int PageCount(const QString& pdfPath);
QString PDFText(const QString& pdfPath);
// The images of pdfimages -list as "WIDTHxHEIGHT" (soft masks left out).
QStringList PDFImageSizes(const QString& pdfPath);
// The left and top edges (points, top-down) of the first word of page 1 (pdftotext -bbox).
QPointF FirstWordTopLeft(const QString& pdfPath);
// The words of a page (pdftotext -bbox), with their boxes in points, top-down.
struct WordBox {
    QString text;
    QRectF box;
};
QList<WordBox> WordBoxes(const QString& pdfPath, int page = 1);
// The colour (0xRRGGBB) of the pixel at fractions (fx, fy) of page 1 rendered at 20 dpi.
quint32 PixelAt(const QString& pdfPath, double fx, double fy);

}  // namespace webtest
