#include "SourceEntryBuilder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Failure.h"
#include "ImageRenderJob.h"
#include "PDFDocument.h"

namespace {

void Refuse(SourceFileRefusal* refusal, SourceFileRefusal::Kind kind, const QString& reason) {
    if (refusal) *refusal = {kind, reason};
}

// Whether the name alone says the file is of a kind Pagloom converts (a PDF, document or image extension).
bool HasConvertibleExtension(const QUrl& url) {
    const QString extension = QFileInfo(url.toLocalFile()).suffix().toLower();
    if (extension.isEmpty()) return false;
    return extension == QLatin1String("pdf") || DocumentKindForExtension(extension, nullptr).has_value() ||
           ImageKindsByExtension().find(extension) != nullptr;
}

// What keeps the file at url from being read at all, before its kind is looked at; nothing when it can be
// opened for reading.
std::optional<SourceFileRefusal> AccessProblem(const QUrl& url) {
    if (!url.isLocalFile()) return SourceFileRefusal{SourceFileRefusal::Unsupported, QStringLiteral("not a local file")};
    const QByteArray path = QFile::encodeName(url.toLocalFile());
    struct stat info {};
    if (::stat(path.constData(), &info) != 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            return SourceFileRefusal{SourceFileRefusal::Problem, QStringLiteral("no such file")};
        return SourceFileRefusal{SourceFileRefusal::Problem,
                                 QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(err)))};
    }
    if (!S_ISREG(info.st_mode))
        return SourceFileRefusal{SourceFileRefusal::Unsupported, QStringLiteral("not a regular file")};
    if (info.st_size == 0)
        return SourceFileRefusal{HasConvertibleExtension(url) ? SourceFileRefusal::Problem : SourceFileRefusal::Unsupported,
                                 QStringLiteral("empty file")};
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return SourceFileRefusal{SourceFileRefusal::Problem,
                                 QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))};
    ::close(fd);
    return std::nullopt;
}

// A password counts only when it opens the document and the document may then be printed: the export
// prints every page, so an open without printing is as good as a wrong password.
bool UnlocksForPrinting(PDFDocument& document, const QString& password) {
    return document.unlockWithPassword(password) && document.allowsPrinting();
}

std::optional<SourceFileEntry> MakeImageEntry(const QUrl& url, const QString& kind, SourceFileRefusal* refusal) {
    // Opening reads the headers of the file's images; nothing is rendered.
    ImageRenderJob job;
    FailureScope scope;
    if (!job.OpenImage(url)) {
        Refuse(refusal, SourceFileRefusal::Problem, scope.reason(QStringLiteral("the image cannot be read")));
        return std::nullopt;
    }
    SourceFileEntry entry;
    entry.fileType = kSourceFileTypeImage;
    entry.kind = kind;
    entry.filePath = url;
    entry.angle = 0;
    entry.width = float(job.GetImageWidth());
    entry.height = float(job.GetImageHeight());
    return entry;
}

std::optional<SourceFileEntry> MakePDFEntry(const QUrl& url, const QString& kind, PasswordBatchState& state,
                                            const PasswordAsker& asker, SourceFileRefusal* refusal) {
    FailureScope scope;
    const std::unique_ptr<PDFDocument> document = PDFDocument::initWithURL(url);
    if (!document) {
        Refuse(refusal, SourceFileRefusal::Problem, scope.reason(QStringLiteral("not a PDF document")));
        return std::nullopt;
    }

    QString password;
    if (document->isEncrypted() && !UnlocksForPrinting(*document, QString())) {
        // Skip with apply-to-all on skips every further encrypted file of the batch without asking.
        Refuse(refusal, SourceFileRefusal::UserChoice, QString());
        if (state.m_skipCurrentPasswordProtectFile && state.m_applyAllPasswordProtectFile) return std::nullopt;
        std::optional<QString> unlocked = UnlockPasswordProtectedFile(*document, state, asker);
        if (!unlocked) return std::nullopt;
        Refuse(refusal, SourceFileRefusal::None, QString());
        password = *unlocked;
    }

    SourceFileEntry entry;
    entry.fileType = kSourceFileTypePDF;
    entry.kind = kind;
    entry.filePath = url;
    // The crop box as stored: the page's own rotation is not applied to the listed size.
    if (const PDFPage first = document->pageAtIndex(0); !first.isNull()) {
        const QRectF crop = first.boundsForBox(kPDFDisplayBoxCropBox);
        entry.width = float(crop.width());
        entry.height = float(crop.height());
    }
    entry.password = password;
    entry.pageCount = document->pageCount();
    entry.angle = 0;
    return entry;
}

}  // namespace

std::optional<QString> UnlockPasswordProtectedFile(PDFDocument& document, PasswordBatchState& state,
                                                   const PasswordAsker& asker) {
    if (state.m_applyToAllPassword && state.m_applyAllPasswordProtectFile && !state.m_skipCurrentPasswordProtectFile &&
        UnlocksForPrinting(document, *state.m_applyToAllPassword))
        return state.m_applyToAllPassword;
    if (!asker) return std::nullopt;

    const QString fileName = QFileInfo(document.documentURL().toLocalFile()).fileName();
    QString fieldText;  // emptied once per file; a retry shows what was typed
    std::optional<QString> answer;
    PasswordSheetAnswer::Button button = PasswordSheetAnswer::OK;
    state.m_wrongPasswordGiven = false;
    for (;;) {
        const PasswordSheetAnswer reply = asker(fileName, fieldText);
        button = reply.button;
        if (button == PasswordSheetAnswer::Skip) state.m_skipCurrentPasswordProtectFile = true;
        if (button == PasswordSheetAnswer::Cancel) state.m_CancelPasswordProtectFile = true;
        state.m_applyAllPasswordProtectFile = reply.applyAll;
        if (button != PasswordSheetAnswer::OK) break;
        if (UnlocksForPrinting(document, reply.text)) {
            answer = reply.text;
            break;
        }
        fieldText = reply.text;
        state.m_wrongPasswordGiven = true;  // the sheet says so when it asks again
    }
    state.m_wrongPasswordGiven = false;

    if (state.m_applyAllPasswordProtectFile) {
        // Skip stays set, so that the batch's later encrypted files are skipped without asking.
        if (button == PasswordSheetAnswer::OK) state.m_applyToAllPassword = answer;
        return answer;
    }
    state.m_skipCurrentPasswordProtectFile = false;
    return answer;
}

std::optional<SourceFileEntry> MakeSourceFileEntry(const QUrl& url, PasswordBatchState& state,
                                                   const PasswordAsker& asker, const SourceClassifier& classifier,
                                                   SourceFileRefusal* refusal) {
    Refuse(refusal, SourceFileRefusal::None, QString());
    if (const std::optional<SourceFileRefusal> problem = AccessProblem(url)) {
        Refuse(refusal, problem->kind, problem->reason);
        return std::nullopt;
    }
    quint32 type = 0;
    const std::optional<QString> kind = ClassifySourceFile(url, &type, classifier);
    if (!kind) {
        // A file named as a convertible kind whose contents are not is damaged rather than foreign.
        if (HasConvertibleExtension(url))
            Refuse(refusal, SourceFileRefusal::Problem, QStringLiteral("the file's contents are not of its kind"));
        else
            Refuse(refusal, SourceFileRefusal::Unsupported, QStringLiteral("not a file type Pagloom converts"));
        return std::nullopt;
    }
    switch (type) {
    case kSourceFileTypeImage:
        return MakeImageEntry(url, *kind, refusal);
    case kSourceFileTypePDF:
        return MakePDFEntry(url, *kind, state, asker, refusal);
    default: {
        SourceFileEntry entry;
        entry.fileType = type;
        entry.kind = *kind;
        entry.filePath = url;
        return entry;
    }
    }
}
