// Writing a document: the outline set on it, the information dictionary, and protection.
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "Failure.h"
#include "Logging.h"
#include "PDFDocumentData.h"
#include "PDFFailure.h"
#include "PDFOutlineIO.h"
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
    const std::string now = QUtil::qpdf_time_to_pdf_time(QUtil::get_current_qpdf_time());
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

// AES-128 when the passwords fit PDFDocEncoding (older readers know it), AES-256 when they do not or when
// asked for; RC4 never.
void ApplyEncryption(QPDFWriter& writer, const PDFWriteOptions& options) {
    const std::string user = options.UserPassword.toStdString();
    const std::string owner = options.OwnerPassword.isEmpty() ? user : options.OwnerPassword.toStdString();
    const qpdf_r3_print_e print = options.AllowsPrinting ? qpdf_r3p_full : qpdf_r3p_none;
    const bool extract = options.AllowsCopying;
    std::string userPDFDoc, ownerPDFDoc;
    const bool fitsPDFDoc = QUtil::utf8_to_pdf_doc(user, userPDFDoc) && QUtil::utf8_to_pdf_doc(owner, ownerPDFDoc);
    if (options.EncryptionKeyLength < 256 && fitsPDFDoc) {
        writer.setR4EncryptionParametersInsecure(userPDFDoc.c_str(), ownerPDFDoc.c_str(), true, extract, true, true,
                                                 true, true, print, true, true);
    } else {
        writer.setR6EncryptionParameters(user.c_str(), owner.c_str(), true, extract, true, true, true, true, print,
                                         true);
    }
}

// Thrown by the pipeline when the file takes fewer bytes than it was given, with the system's error.
struct FileWriteError : std::runtime_error {
    explicit FileWriteError(int err) : std::runtime_error("short write"), err(err) {}
    int err;
};

// Feeds qpdf's output into a file that replaces its destination only when committed.
class SaveFilePipeline : public Pipeline {
public:
    explicit SaveFilePipeline(QSaveFile& file) : Pipeline("save file", nullptr), m_file(file) {}
    void write(unsigned char const* data, size_t length) override {
        while (length > 0) {
            const qint64 chunk = static_cast<qint64>(std::min<size_t>(length, size_t(1) << 30));
            errno = 0;
            const qint64 written = m_file.write(reinterpret_cast<const char*>(data), chunk);
            if (written <= 0) throw FileWriteError(errno ? errno : EIO);
            data += written;
            length -= static_cast<size_t>(written);
        }
    }
    void finish() override {}

private:
    QSaveFile& m_file;
};

// The system error of a failed open or commit of file: errno when the call left one, else the nearest
// errno for Qt's error kind.
int SaveFileErrno(const QSaveFile& file, int err) {
    if (err != 0) return err;
    if (QFileInfo(file.fileName()).isDir()) return EISDIR;
    switch (file.error()) {
    case QFileDevice::PermissionsError: return EACCES;
    case QFileDevice::ResourceError: return ENOSPC;
    default: return EIO;
    }
}

QByteArray BufferBytes(const std::shared_ptr<Buffer>& buffer) {
    if (!buffer) return {};
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), static_cast<qsizetype>(buffer->getSize()));
}

}  // namespace

bool PDFDocumentData::write(const QString& path, const PDFWriteOptions* options, QByteArray* memory) {
    if (!qpdf || locked) return false;
    const bool toFile = !path.isEmpty();
    if (!toFile && !memory) return false;
    // A file is written beside its destination and renamed over it once complete, so a failed write leaves
    // the destination as it was, and a source file that qpdf still reads lazily keeps its old content (the
    // open descriptor refers to the replaced file).
    QSaveFile file(path);
    errno = 0;
    if (toFile && !file.open(QIODevice::WriteOnly)) return FailWrite(path, SaveFileErrno(file, errno));
    bool ok = false;
    QByteArray bytes;
    try {
        CatalogRestorer restorer(*qpdf);
        InstallInfo(*qpdf, options, isNew);
        if (outlineReplaced) InstallOutline(*this);
        QPDFWriter writer(*qpdf);
        SaveFilePipeline pipeline(file);
        if (toFile)
            writer.setOutputPipeline(&pipeline);
        else
            writer.setOutputMemory();
        writer.setPreserveEncryption(false);
        if (options && options->asksForPassword()) ApplyEncryption(writer, *options);
        writer.write();
        if (!toFile) bytes = BufferBytes(writer.getBufferSharedPointer());
        ok = true;
    } catch (const FileWriteError& error) {
        FailWrite(path, error.err);
    } catch (const std::exception& error) {
        FailFromPDFException(error);
    }
    if (toFile) {
        if (ok) {
            errno = 0;
            if (file.commit()) return true;
            return FailWrite(path, SaveFileErrno(file, errno));
        }
        file.cancelWriting();
        return false;
    }
    if (!ok) return false;
    *memory = std::move(bytes);
    return true;
}
