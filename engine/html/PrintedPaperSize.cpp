/*
 * Rewrites the web engine's printed PDF so that every page's media box is exactly the requested
 * paper at the origin. It also rewrites any crop, bleed, trim or art box that matched the old
 * media box. qpdf parses the bytes from memory, edits the page dictionaries in place and writes a
 * new buffer, restamping date and ID first when reproducible output is on. The input comes back
 * unchanged when it is empty, the paper is empty, no page needed a change and output is not
 * reproducible, or qpdf throws while reading or writing.
 */
#include "PrintedPaperSize.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <stdexcept>

#include "ReproducibleOutput.h"
#include "ReproduciblePDF.h"

namespace {

// Each edge may differ by under 0.01 point; A4 printed as 594.96 against 595.28 differs by 0.32,
// so that page is resized.
bool SameRectangle(const QPDFObjectHandle::Rectangle& a, const QPDFObjectHandle::Rectangle& b) {
    constexpr double kTolerance = 0.01;
    return std::abs(a.llx - b.llx) < kTolerance && std::abs(a.lly - b.lly) < kTolerance &&
           std::abs(a.urx - b.urx) < kTolerance && std::abs(a.ury - b.ury) < kTolerance;
}

}  // namespace

QByteArray WithExactPaperSize(const QByteArray& pdf, const QSizeF& paper) {
    if (pdf.isEmpty() || paper.isEmpty()) return pdf;
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        document.processMemoryFile("printed page", pdf.constData(), static_cast<size_t>(pdf.size()));
        const QPDFObjectHandle::Rectangle exact(0, 0, paper.width(), paper.height());
        bool changed = false;
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages()) {
            QPDFObjectHandle dictionary = page.getObjectHandle();
            QPDFObjectHandle mediaBox = page.getMediaBox();
            // A page whose media box is not a rectangle is left as printed.
            if (!mediaBox.isRectangle()) continue;
            const QPDFObjectHandle::Rectangle printed = mediaBox.getArrayAsRectangle();
            if (SameRectangle(printed, exact)) continue;
            dictionary.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(exact));
            for (const char* key : {"/CropBox", "/BleedBox", "/TrimBox", "/ArtBox"}) {
                QPDFObjectHandle box = dictionary.getKey(key);
                // Only boxes covering the whole old page follow; an inset crop box keeps its own
                // rectangle.
                if (box.isRectangle() && SameRectangle(box.getArrayAsRectangle(), printed))
                    dictionary.replaceKey(key, QPDFObjectHandle::newFromRectangle(exact));
            }
            changed = true;
        }
        // Chromium dates the file by its clock and makes its ID by chance: a reproducible print gets the PDF
        // writers' own date and an ID from its content.
        const bool reproducible = OutputIsReproducible();
        // Returning the original bytes here avoids a needless rewrite.
        if (!changed && !reproducible) return pdf;
        if (reproducible) RestampPrintedDocument(document);
        QPDFWriter writer(document);
        writer.setOutputMemory();
        UseReproducibleID(writer);
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        // The writer's buffer is copied into a QByteArray the caller owns.
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), static_cast<qsizetype>(buffer->getSize()));
    } catch (const std::exception&) {
        // Bytes that qpdf cannot read are handed on as they are; opening them as a document reports why.
        return pdf;
    }
}
