#include "SourceEntryBuilder.h"

#include <QFileInfo>

#include "ImageRenderJob.h"
#include "PDFDocument.h"

namespace {

// A password counts only when it opens the document and the document may then be printed: the export
// prints every page, so an open without printing is as good as a wrong password.
bool UnlocksForPrinting(PDFDocument& document, const QString& password) {
    return document.unlockWithPassword(password) && document.allowsPrinting();
}

std::optional<SourceFileEntry> MakeImageEntry(const QUrl& url, const QString& kind) {
    // Opening reads the headers of the file's images; nothing is rendered.
    ImageRenderJob job;
    if (!job.OpenImage(url)) return std::nullopt;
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
                                            const PasswordAsker& asker) {
    const std::unique_ptr<PDFDocument> document = PDFDocument::initWithURL(url);
    if (!document) return std::nullopt;

    QString password;
    if (document->isEncrypted() && !UnlocksForPrinting(*document, QString())) {
        // Skip with apply-to-all on skips every further encrypted file of the batch without asking.
        if (state.m_skipCurrentPasswordProtectFile && state.m_applyAllPasswordProtectFile) return std::nullopt;
        std::optional<QString> unlocked = UnlockPasswordProtectedFile(*document, state, asker);
        if (!unlocked) return std::nullopt;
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
    }

    if (state.m_applyAllPasswordProtectFile) {
        // Skip stays set, so that the batch's later encrypted files are skipped without asking.
        if (button == PasswordSheetAnswer::OK) state.m_applyToAllPassword = answer;
        return answer;
    }
    state.m_skipCurrentPasswordProtectFile = false;
    return answer;
}

std::optional<SourceFileEntry> MakeSourceFileEntry(const QUrl& url, PasswordBatchState& state,
                                                   const PasswordAsker& asker, const SourceClassifier& classifier) {
    quint32 type = 0;
    const std::optional<QString> kind = ClassifySourceFile(url, &type, classifier);
    if (!kind) return std::nullopt;
    switch (type) {
    case kSourceFileTypeImage:
        return MakeImageEntry(url, *kind);
    case kSourceFileTypePDF:
        return MakePDFEntry(url, *kind, state, asker);
    default: {
        SourceFileEntry entry;
        entry.fileType = type;
        entry.kind = *kind;
        entry.filePath = url;
        return entry;
    }
    }
}
