/*
 * Decides, before rendering, whether a page draws an image whose declared width × height exceeds
 * kMaxImagePixels. The constructor opens the document once with qpdf. ScanPage then checks the
 * page's image XObjects, including those inside forms, by their dictionaries. It then parses the
 * page content and each form XObject with InlineImageSizes, which reads inline image dictionaries
 * and counts path segments. One stop function polls the PageDeadline for both passes, and expiry
 * gives TimedOut. A document or page that cannot be read is Accepted and left to the renderer.
 */
#include "PDFImageSizeScan.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QFile>
#include <algorithm>
#include <cmath>
#include <functional>

#include "InlineImageParser.h"
#include "Logging.h"
#include "PageContentParse.h"
#include "PageDeadline.h"
#include "RasterImage.h"

namespace {

// The abbreviation is tried only when the full key's value is not a number. A negative length
// counts by its magnitude, and a missing one is 0, which is never oversized.
double DeclaredLength(QPDFObjectHandle dictionary, const char* key, const char* abbreviation) {
    QPDFObjectHandle value = dictionary.getKey(key);
    if (!value.isNumber() && abbreviation) value = dictionary.getKey(abbreviation);
    return value.isNumber() ? std::fabs(value.getNumericValue()) : 0.0;
}

// The product is computed in double so huge declared sizes cannot overflow; 100000 × 100000 gives
// 1e10.
bool Oversized(double width, double height) { return width * height > double(kMaxImagePixels); }

// Notes whether any inline image of the content streams it parses declares more pixels than allowed, and
// the longest path they build.
class InlineImageSizes : public InlineImageParser {
public:
    bool oversized = false;
    // longestPath is the largest segment count of one path across every stream this parser has
    // read.
    std::int64_t longestPath = 0;

    // m, l, c, v and y add one segment each, and re adds four. A painting operator or n ends the
    // path and records its count, so "m l l l h f" records 4, because h adds nothing.
    void operatorRead(const std::string& op) override {
        if (op == "l" || op == "c" || op == "v" || op == "y" || op == "m") {
            ++m_path;
        } else if (op == "re") {
            m_path += 4;
        } else if (op == "S" || op == "s" || op == "f" || op == "F" || op == "f*" || op == "B" || op == "B*" ||
                   op == "b" || op == "b*" || op == "n") {
            longestPath = std::max(longestPath, m_path);
            m_path = 0;
        }
    }
    // A stream ends any path it left unpainted.
    void handleEOF() override {
        longestPath = std::max(longestPath, m_path);
        m_path = 0;
    }

private:
    std::int64_t m_path = 0;

    void keysRead(std::vector<QPDFObjectHandle>& operands) override {
        double width = 0, height = 0;
        // Operands arrive as key/value pairs. A pair whose key is not a name or whose value is not
        // a number, such as /CS /RGB, is skipped, and a trailing unpaired operand is ignored.
        for (size_t i = 0; i + 1 < operands.size(); i += 2) {
            if (!operands[i].isName() || !operands[i + 1].isNumber()) continue;
            const std::string key = operands[i].getName();
            const double value = std::fabs(operands[i + 1].getNumericValue());
            if (key == "/W" || key == "/Width") width = value;
            if (key == "/H" || key == "/Height") height = value;
        }
        // A missing width or height stays 0 and is never oversized.
        if (Oversized(width, height)) oversized = true;
    }
};

}  // namespace

PDFImageSizeScan::PDFImageSizeScan(const QString& path, const QString& password) {
    try {
        auto qpdf = std::make_shared<QPDF>();
        qpdf->setSuppressWarnings(true);
        qpdf->processFile(QFile::encodeName(path).constData(), password.toUtf8().constData());
        // m_qpdf is set only after processFile succeeds, so a failed open leaves it empty.
        m_qpdf = std::move(qpdf);
    } catch (const std::exception& error) {
        // Without a scan every page is left to the renderer, which reports what it cannot open.
        qCDebug(lcPdf) << "size scan cannot open the document:" << error.what();
        m_qpdf.reset();
    }
}

PDFImageSizeScan::~PDFImageSizeScan() = default;

PDFImageSizeScan::Verdict PDFImageSizeScan::ScanPage(int index, const PageDeadline& deadline,
                                                    std::int64_t* longestPath) const {
    // longestPath is zeroed first, so every early return reports 0.
    if (longestPath) *longestPath = 0;
    if (!m_qpdf) return Verdict::Accepted;
    // Latched, so that a parse the callbacks ended is told from one that finished.
    bool outOfTime = false;
    // The assignment latches outOfTime: once the deadline is seen as expired, it stays true even
    // where the return value is ignored.
    const std::function<bool()> stop = [&] { return outOfTime = outOfTime || deadline.expired(); };
    struct OutOfTime {};
    try {
        const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*m_qpdf).getAllPages();
        // An index outside the page list is Accepted rather than treated as a failure.
        if (index < 0 || size_t(index) >= pages.size()) return Verdict::Accepted;
        QPDFPageObjectHelper page = pages[size_t(index)];
        bool oversized = false;
        page.forEachImage(true, [&](QPDFObjectHandle& image, QPDFObjectHandle&, const std::string&) {
            // Throwing is the only way out of forEachImage, and the throw is caught below as
            // TimedOut.
            if (stop()) throw OutOfTime();
            QPDFObjectHandle dictionary = image.getDict();
            if (Oversized(DeclaredLength(dictionary, "/Width", nullptr), DeclaredLength(dictionary, "/Height", nullptr)))
                oversized = true;
        });
        // Image XObjects are checked first, so an oversized one skips the content parse.
        if (oversized) return Verdict::Oversized;
        InlineImageSizes inlineImages;
        inlineImages.setStop(stop);
        // Content too large to parse is left to the renderer, as damaged content is.
        ParseContentBounded(page.getObjectHandle().getKey("/Contents"), &inlineImages, stop);
        page.forEachFormXObject(true, [&](QPDFObjectHandle& form, QPDFObjectHandle&, const std::string&) {
            // Remaining forms are skipped once time has run out or an oversized inline image has
            // been found.
            if (outOfTime || inlineImages.oversized || !form.isStream()) return;
            ParseContentBounded(form, &inlineImages, stop);
        });
        if (longestPath) *longestPath = inlineImages.longestPath;
        if (inlineImages.oversized) return Verdict::Oversized;
        // A parse ended by the deadline reports TimedOut even though it returned normally.
        return outOfTime ? Verdict::TimedOut : Verdict::Accepted;
    } catch (const OutOfTime&) {
        return Verdict::TimedOut;
    } catch (const std::exception& error) {
        // Content qpdf cannot parse is left to the renderer, which copes with more damage.
        qCDebug(lcPdf) << "size scan cannot parse page" << index << ":" << error.what();
        // An error raised after the deadline has passed still counts as a timeout.
        return outOfTime ? Verdict::TimedOut : Verdict::Accepted;
    }
}
