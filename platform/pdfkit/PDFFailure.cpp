/*
 * Turns exceptions from qpdf and the standard library into the failure reason recorded by Fail:
 * out of memory, wrong password, or a read failure carrying qpdf's detail.
 */
#include "PDFFailure.h"

#include <qpdf/QPDFExc.hh>

#include <new>

#include "Failure.h"

QString PDFExceptionReason(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error)) return QStringLiteral("out of memory");
    QString detail;
    if (const auto* qpdf = dynamic_cast<const QPDFExc*>(&error)) {
        detail = QString::fromStdString(qpdf->getMessageDetail());
        if (qpdf->getErrorCode() == qpdf_e_password) return QStringLiteral("wrong password");
    } else {
        detail = QString::fromLocal8Bit(error.what());
    }
    detail = detail.trimmed();
    while (detail.endsWith(u'.')) detail.chop(1);
    if (detail.isEmpty()) return QStringLiteral("the PDF cannot be read");
    return QStringLiteral("the PDF cannot be read: %1").arg(detail);
}

bool FailFromPDFException(const std::exception& error) { return Fail(PDFExceptionReason(error)); }
