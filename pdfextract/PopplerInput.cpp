/*
 * Decides what poppler reads for a PDF file and keeps what it needs to open it. Prepare rejects
 * folders, unreadable files and files without "%PDF-" in their first 1024 bytes, then opens the
 * file with qpdf and counts its pages. When the page tree has direct kids or the form field tree
 * is hostile, Prepare writes an unencrypted copy into memory, dropping /AcroForm when the form is
 * hostile. LoadQt and LoadText read that copy when there is one, and otherwise read the file with
 * the same password candidates. Every failure path records its reason through Fail before
 * returning nothing.
 */
#include "PopplerInput.h"

#include <poppler-qt6.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <mutex>

#include "Failure.h"
#include "Logging.h"
#include "PDFFailure.h"
#include "PDFStructureChecks.h"
#include "PopplerMessages.h"
#include "PopplerTextDocument.h"

namespace {

// Tries the password as UTF-8 first and then as Latin-1, with a fresh QPDF for each attempt; the
// Latin-1 form is tried only when its bytes differ. For example, "é" is two bytes in UTF-8 and one
// in Latin-1, so it gets two attempts, while an ASCII or empty password gets one. Only a password
// error moves on to the next candidate; any other error is recorded and ends the search.
std::shared_ptr<QPDF> OpenWithQpdf(const QString& path, const QString& password) {
    const QByteArray file = QFile::encodeName(path);
    QList<QByteArray> passwords{password.toUtf8()};
    if (!password.isEmpty() && password.toLatin1() != passwords.front()) passwords << password.toLatin1();
    for (const QByteArray& secret : passwords) {
        auto qpdf = std::make_shared<QPDF>();
        qpdf->setSuppressWarnings(true);
        try {
            qpdf->processFile(file.constData(), secret.constData());
            return qpdf;
        } catch (const QPDFExc& error) {
            if (error.getErrorCode() != qpdf_e_password) {
                FailFromPDFException(error);
                return nullptr;
            }
        } catch (const std::exception& error) {
            FailFromPDFException(error);
            return nullptr;
        }
    }
    // Reached only when every candidate failed with a password error.
    Fail(password.isEmpty() ? QStringLiteral("a password is needed") : QStringLiteral("wrong password"));
    return nullptr;
}

}  // namespace

std::optional<PopplerInput> PopplerInput::Prepare(const QString& path, const QString& password) {
    // As PDFDocument does: qpdf would try to rebuild any file at all and call it damaged.
    if (QFileInfo(path).isDir()) {
        Fail(QStringLiteral("a folder, not a file"));
        return std::nullopt;
    }
    QFile file(path);
    // Cleared so that a stale errno is not reported; when open fails without setting errno, ENOENT
    // stands in.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        Fail(ReadFailureReason(path, errno ? errno : ENOENT));
        return std::nullopt;
    }
    // peek leaves the read position alone, and the header may sit anywhere within the first 1024
    // bytes.
    if (!file.peek(1024).contains("%PDF-")) {
        Fail(QStringLiteral("not a PDF document"));
        return std::nullopt;
    }
    file.close();
    const std::shared_ptr<QPDF> qpdf = OpenWithQpdf(path, password);
    if (!qpdf) return std::nullopt;
    PopplerInput input;
    input.path = path;
    input.password = password;
    try {
        const bool directKids = PageTreeHasDirectKids(*qpdf);
        input.formDropped = FieldTreeIsHostile(*qpdf);
        // Also turns page objects written inside /Kids into references.
        input.pageCount = int(QPDFPageDocumentHelper(*qpdf).getAllPages().size());
        // In the common case nothing needs repair: copy stays empty and poppler reads the file
        // itself.
        if (!directKids && !input.formDropped) return input;
        if (input.formDropped) {
            qCDebug(lcPdf) << path << "has a form field tree that repeats or nests fields without end;"
                             << "its pages are read without the form";
            qpdf->getRoot().removeKey("/AcroForm");
        }
        QPDFWriter writer(*qpdf);
        writer.setOutputMemory();
        // The copy is written without encryption, so LoadQt and LoadText read it without a
        // password.
        writer.setPreserveEncryption(false);
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        // The bytes must fit a QByteArray sized by a qsizetype cast of an int-range count; a
        // missing buffer is refused the same way.
        if (!buffer || buffer->getSize() >= size_t(INT_MAX)) {
            Fail(QStringLiteral("the document is too large to be repaired"));
            return std::nullopt;
        }
        input.copy = QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception& error) {
        FailFromPDFException(error);
        return std::nullopt;
    }
    return input;
}

// The copy is loaded without a password because it was written unencrypted. The file is loaded
// with the UTF-8 password as both owner and user password, and again with Latin-1 only when that
// stays locked and the password is not empty.
std::unique_ptr<Poppler::Document> PopplerInput::LoadQt() const {
    SilencePopplerMessages();
    if (!copy.isEmpty()) {
        std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(copy);
        return document && !document->isLocked() ? std::move(document) : nullptr;
    }
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path, password.toUtf8(), password.toUtf8());
    if ((!document || document->isLocked()) && !password.isEmpty())
        document = Poppler::Document::load(path, password.toLatin1(), password.toLatin1());
    return document && !document->isLocked() ? std::move(document) : nullptr;
}

// Uses the same password candidates as OpenWithQpdf, in the same order; the copy needs none.
std::unique_ptr<PopplerTextDocument> PopplerInput::LoadText() const {
    if (!copy.isEmpty()) return PopplerTextDocument::OpenBytes(copy);
    QList<QByteArray> passwords{password.toUtf8()};
    if (!password.isEmpty() && password.toLatin1() != passwords.front()) passwords << password.toLatin1();
    return PopplerTextDocument::OpenFile(path, passwords);
}
