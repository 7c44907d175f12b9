/*
 * Shared helpers for the web printer tests. Run drives one load and one PDF print through a local
 * event loop. The other helpers read a written PDF back through the pdfinfo, pdftotext, pdfimages
 * and pdftoppm tools and parse their text output with regular expressions. Where a tool's output
 * does not match, most helpers return a marker value instead of failing: an empty size, -1, (-1,
 * -1), an empty list or 0xFFFFFFFF.
 */
#include "WebTestSupport.h"

#include <QBuffer>
#include <QEventLoop>
#include <QImage>
#include <QPointF>
#include <QRegularExpression>
#include <QTimer>

#include "TestSupport.h"
#include "WebPrinter.h"

namespace webtest {

LoadAndPrint Run(WebPrinter& printer, const std::function<void()>& start, const QPageLayout& layout) {
    LoadAndPrint result;
    QEventLoop loop;
    // The callback is installed before start() runs. It counts every call, so a test can see a
    // load that settles twice.
    printer.setLoadCallback([&](bool ok, const QString& message) {
        ++result.settledEvents;
        if (ok)
            result.loaded = true;
        else
            result.failure = message;
        loop.quit();
    });
    QTimer guard;  // only so that a broken printer cannot hang the test binary
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(100000);
    start();
    loop.exec();
    // Printing only follows a successful load.
    if (result.loaded) {
        bool done = false;
        printer.printToPDF(layout, [&](bool ok, const QByteArray& pdf, const QString& reason) {
            result.printed = ok;
            result.pdf = pdf;
            if (!ok) result.failure = reason;
            done = true;
            loop.quit();
        });
        // The print callback may come back before printToPDF returns. done then skips exec, which
        // would otherwise wait for a quit that has already passed, until the guard fires.
        if (!done) loop.exec();
    }
    // Late events of the same load would show up here.
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    // The callback captures result and loop by reference; clearing it keeps a later call from
    // reaching them after the function returns.
    printer.setLoadCallback(nullptr);
    return result;
}

QByteArray MakePNG(int width, int height, quint32 rgb) {
    return testsupport::SolidPNG(width, height, QColor::fromRgb(rgb));
}

QSizeF MediaBoxSize(const QString& pdfPath) {
    const auto info = testsupport::RunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-box"), pdfPath});
    const QRegularExpression pattern(QStringLiteral(R"(MediaBox:\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+))"));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(info.out));
    if (!match.hasMatch()) return {};
    // The MediaBox gives x0 y0 x1 y1, and the size is the differences; for example, 0 0 595 842
    // gives 595 by 842.
    return QSizeF(match.captured(3).toDouble() - match.captured(1).toDouble(),
                  match.captured(4).toDouble() - match.captured(2).toDouble());
}

int PageCount(const QString& pdfPath) {
    const auto info = testsupport::RunTool(QStringLiteral("pdfinfo"), {pdfPath});
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral(R"(Pages:\s+(\d+))")).match(QString::fromUtf8(info.out));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QString PDFText(const QString& pdfPath) {
    return QString::fromUtf8(testsupport::RunTool(QStringLiteral("pdftotext"), {pdfPath, QStringLiteral("-")}).out);
}

QStringList PDFImageSizes(const QString& pdfPath) {
    const auto list = testsupport::RunTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdfPath});
    QStringList sizes;
    const QStringList lines = QString::fromUtf8(list.out).split(u'\n');
    // The first two lines are the table header. Rows whose type column is not image are skipped.
    // Columns 3 and 4 are width and height, giving strings such as 5x2.
    for (const QString& line : lines.mid(2)) {
        const QStringList fields = line.simplified().split(u' ');
        if (fields.size() < 5 || fields[2] != QLatin1String("image")) continue;
        sizes << fields[3] + u'x' + fields[4];
    }
    return sizes;
}

QPointF FirstWordTopLeft(const QString& pdfPath) {
    const auto out = testsupport::RunTool(QStringLiteral("pdftotext"),
                                          {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                           QStringLiteral("-l"), QStringLiteral("1"), pdfPath, QStringLiteral("-")});
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)")re")).match(QString::fromUtf8(out.out));
    // Takes only the first word on page 1.
    return match.hasMatch() ? QPointF(match.captured(1).toDouble(), match.captured(2).toDouble()) : QPointF(-1, -1);
}

QList<WordBox> WordBoxes(const QString& pdfPath, int page) {
    const QString number = QString::number(page);
    const auto out = testsupport::RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), number,
                                                                         QStringLiteral("-l"), number, pdfPath, QStringLiteral("-")});
    const QRegularExpression pattern(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<WordBox> words;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(QString::fromUtf8(out.out))) {
        // Each match gives the word and its box, running from xMin, yMin to xMax, yMax.
        words.append({match.captured(5), QRectF(QPointF(match.captured(1).toDouble(), match.captured(2).toDouble()),
                                                QPointF(match.captured(3).toDouble(), match.captured(4).toDouble()))});
    }
    return words;
}

quint32 PixelAt(const QString& pdfPath, double fx, double fy) {
    // Renders page 1 at 20 dpi; no output file is named, so the PNG comes back on standard output.
    const auto out = testsupport::RunTool(
        QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-f"), QStringLiteral("1"),
                                     QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), pdfPath});
    const QImage image = QImage::fromData(out.out, "PNG");
    if (image.isNull()) return 0xFFFFFFFF;
    // fx and fy are fractions of the page. Clamping makes 1.0 the last pixel rather than one past
    // the edge.
    const int x = qBound(0, int(fx * image.width()), image.width() - 1);
    const int y = qBound(0, int(fy * image.height()), image.height() - 1);
    // Alpha is dropped, so the 0xFFFFFFFF returned on failure can never equal a pixel.
    return image.pixel(x, y) & 0xFFFFFF;
}

}  // namespace webtest
