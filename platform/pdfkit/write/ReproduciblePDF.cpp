/*
 * Restamps a printed document's Info dates to now and, in reproducible runs, drops its trailer ID
 * or has the writer derive one from content.
 */
#include "ReproduciblePDF.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "ReproducibleOutput.h"

void RestampPrintedDocument(QPDF& pdf) {
    QPDFObjectHandle trailer = pdf.getTrailer();
    QPDFObjectHandle info = trailer.getKey("/Info");
    if (info.isDictionary()) {
        // One string for both dates, so they match.
        const QPDFObjectHandle now = QPDFObjectHandle::newString(PDFDateNow());
        info.replaceKey("/CreationDate", now);
        if (info.hasKey("/ModDate")) info.replaceKey("/ModDate", now);
    }
    if (OutputIsReproducible()) trailer.removeKey("/ID");
}

void UseReproducibleID(QPDFWriter& writer) {
    if (OutputIsReproducible()) writer.setDeterministicID(true);
}
