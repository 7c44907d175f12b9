// Writing a document: the outline set on it, the information dictionary, and protection.
#include <qpdf/Buffer.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <exception>

#include "CheckedFilePipeline.h"
#include "Failure.h"
#include "Logging.h"
#include "PDFDocumentData.h"
#include "PDFFailure.h"
#include "PDFOutlineIO.h"
#include "PDFProtection.h"
#include "ReproduciblePDF.h"
#include "ReproducibleOutput.h"
#include "PDFWriteOptions.h"

namespace {

constexpr const char* kProducer = "Pagloom";

// What a write changes in the catalog and trailer, put back afterwards: the document in memory stays as it
// was, so later writes (with other options or none) start from the same state.
class CatalogRestorer {
public:
    explicit CatalogRestorer(QPDF& qpdf) : m_catalog(qpdf.getRoot()), m_trailer(qpdf.getTrailer()) {
        for (const char* key : {"/Outlines", "/PageMode", "/Metadata"}) m_saved.emplace_back(key, m_catalog.getKey(key));
        m_info = m_trailer.getKey("/Info");
    }
    ~CatalogRestorer() {
        try {
            for (const auto& [key, value] : m_saved) restore(m_catalog, key, value);
            restore(m_trailer, "/Info", m_info);
        } catch (const std::exception& error) {
            // Nothing more can be done; the next write sets these keys again.
            qCWarning(lcPdf) << "catalog not restored after a write:" << error.what();
        }
    }
    CatalogRestorer(const CatalogRestorer&) = delete;
    CatalogRestorer& operator=(const CatalogRestorer&) = delete;

private:
    static void restore(QPDFObjectHandle dictionary, const std::string& key, QPDFObjectHandle value) {
        if (value.isNull())
            dictionary.removeKey(key);
        else
            dictionary.replaceKey(key, value);
    }

    QPDFObjectHandle m_catalog;
    QPDFObjectHandle m_trailer;
    std::vector<std::pair<std::string, QPDFObjectHandle>> m_saved;
    QPDFObjectHandle m_info;
};

void SetText(QPDFObjectHandle info, const char* key, const QString& value) {
    if (!value.isEmpty()) info.replaceKey(key, QPDFObjectHandle::newUnicodeString(value.toStdString()));
}

// A new information dictionary (the file's own entries kept unless replaced), installed in the trailer.
void InstallInfo(QPDF& qpdf, const PDFWriteOptions* options, bool isNew) {
    QPDFObjectHandle trailer = qpdf.getTrailer();
    QPDFObjectHandle old = trailer.getKey("/Info");
    QPDFObjectHandle info = old.isDictionary() ? old.shallowCopy() : QPDFObjectHandle::newDictionary();
    const std::string now = PDFDateNow();
    if (options) {
        SetText(info, "/Title", options->Title);
        SetText(info, "/Author", options->Author);
        SetText(info, "/Subject", options->Subject);
        SetText(info, "/Keywords", options->Keywords);
        // An XMP packet of the source would contradict the new entries, and readers prefer it.
        if (!options->Title.isEmpty() || !options->Author.isEmpty() || !options->Subject.isEmpty() ||
            !options->Keywords.isEmpty())
            qpdf.getRoot().removeKey("/Metadata");
    }
    info.replaceKey("/Producer", QPDFObjectHandle::newString(kProducer));
    info.replaceKey("/ModDate", QPDFObjectHandle::newString(now));
    if (isNew) info.replaceKey("/CreationDate", QPDFObjectHandle::newString(now));
    trailer.replaceKey("/Info", qpdf.makeIndirectObject(info));
}

// Revision and passwords as PDFProtection decides them; RC4 never.
void ApplyEncryption(QPDFWriter& writer, const PDFWriteOptions& options) {
    const PDFProtection protection = PDFProtection::fromOptions(options);
    const qpdf_r3_print_e print = protection.allowPrinting ? qpdf_r3p_full : qpdf_r3p_none;
    const bool extract = protection.allowCopying;
    if (protection.aes256)
        writer.setR6EncryptionParameters(protection.user.c_str(), protection.owner.c_str(), true, extract, true, true,
                                         true, true, print, true);
    else
        writer.setR4EncryptionParametersInsecure(protection.user.c_str(), protection.owner.c_str(), true, extract,
                                                 true, true, true, true, print, true, true);
}

QByteArray BufferBytes(const std::shared_ptr<Buffer>& buffer) {
    if (!buffer) return {};
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), static_cast<qsizetype>(buffer->getSize()));
}

}  // namespace

bool PDFDocumentData::write(const QString& destination, const PDFWriteOptions* options, QByteArray* memory) {
    if (!qpdf || locked) return false;
    const bool toFile = !destination.isEmpty();
    if (!toFile && !memory) return false;
    // A file is written beside its destination and renamed over it once complete, so a failed write leaves
    // the destination as it was, and a source file that qpdf still reads lazily keeps its old content (the
    // open descriptor refers to the replaced file).
    CheckedFile file(destination, CheckedFile::Mode::Replace);
    if (toFile && !file.open()) return false;
    bool ok = false;
    QByteArray bytes;
    try {
        CatalogRestorer restorer(*qpdf);
        InstallInfo(*qpdf, options, isNew);
        if (outlineReplaced) InstallOutline(*this);
        QPDFWriter writer(*qpdf);
        CheckedFilePipeline pipeline(file);
        if (toFile)
            writer.setOutputPipeline(&pipeline);
        else
            writer.setOutputMemory();
        writer.setPreserveEncryption(false);
        // qpdf derives a deterministic ID from the content, which encryption (its key needs the ID first)
        // does not allow.
        if (options && options->asksForPassword())
            ApplyEncryption(writer, *options);
        else
            UseReproducibleID(writer);
        writer.write();
        if (!toFile) bytes = BufferBytes(writer.getBufferSharedPointer());
        ok = true;
    } catch (const std::exception& error) {
        FailFromPDFException(error);
    }
    if (toFile) {
        // A failed write of the file itself is the cause to report, whatever qpdf made of it.
        if (file.failed()) {
            FailReplacing(WriteFailureReason(destination, file.error()));
            return false;
        }
        if (ok) return file.commit();
        file.cancel();
        return false;
    }
    if (!ok) return false;
    *memory = std::move(bytes);
    return true;
}
