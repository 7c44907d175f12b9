#include "PopplerInput.h"

#include <poppler-qt6.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QFile>
#include <climits>
#include <mutex>
#include <set>

#include "Failure.h"
#include "Logging.h"

namespace {

constexpr int kMaxPageTreeDepth = 64;

bool HasDirectKids(QPDFObjectHandle node, int depth, std::set<QPDFObjGen>& seen) {
    if (depth > kMaxPageTreeDepth || !node.isDictionary()) return false;
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return false;
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray()) return false;
    for (int i = 0, n = kids.getArrayNItems(); i < n; ++i) {
        QPDFObjectHandle kid = kids.getArrayItem(i);
        if (kid.isDictionary() && !kid.isIndirect()) return true;
        if (HasDirectKids(kid, depth + 1, seen)) return true;
    }
    return false;
}

// Walks the fields below kids; false as soon as a field is met twice, the nesting is too deep or the tree
// too large.
bool FieldsAreSound(QPDFObjectHandle kids, int depth, std::set<QPDFObjGen>& seen, int& count) {
    if (!kids.isArray()) return true;
    if (depth > PopplerInput::kMaxFieldDepth) return false;
    for (int i = 0, n = kids.getArrayNItems(); i < n; ++i) {
        QPDFObjectHandle field = kids.getArrayItem(i);
        if (!field.isDictionary()) continue;
        if (++count > PopplerInput::kMaxFieldCount) return false;
        if (field.isIndirect() && !seen.insert(field.getObjGen()).second) return false;
        if (!FieldsAreSound(field.getKey("/Kids"), depth + 1, seen, count)) return false;
    }
    return true;
}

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
                Fail(QStringLiteral("not a readable PDF document"));
                return nullptr;
            }
        } catch (const std::exception&) {
            Fail(QStringLiteral("not a readable PDF document"));
            return nullptr;
        }
    }
    Fail(password.isEmpty() ? QStringLiteral("a password is needed") : QStringLiteral("the password is wrong"));
    return nullptr;
}

void IgnorePopplerMessage(const QString&, const QVariant&) {}
void IgnorePopplerCppMessage(const std::string&, void*) {}

// poppler reports damage (and its own recoveries) on stderr; the tools answer every failure with a reason.
void SilencePoppler() {
    static std::once_flag once;
    std::call_once(once, [] {
        Poppler::setDebugErrorFunction(IgnorePopplerMessage, QVariant());
        poppler::set_debug_error_function(IgnorePopplerCppMessage, nullptr);
    });
}

}  // namespace

bool PageTreeHasDirectKids(QPDF& qpdf) {
    std::set<QPDFObjGen> seen;
    return HasDirectKids(qpdf.getRoot().getKey("/Pages"), 0, seen);
}

bool FieldTreeIsHostile(QPDF& qpdf) {
    QPDFObjectHandle form = qpdf.getRoot().getKey("/AcroForm");
    if (!form.isDictionary()) return false;
    std::set<QPDFObjGen> seen;
    int count = 0;
    return !FieldsAreSound(form.getKey("/Fields"), 0, seen, count);
}

std::optional<PopplerInput> PopplerInput::Prepare(const QString& path, const QString& password) {
    if (!QFile::exists(path)) {
        Fail(QStringLiteral("no such file"));
        return std::nullopt;
    }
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
        if (!directKids && !input.formDropped) return input;
        if (input.formDropped) {
            qCDebug(lcPdf) << path << "has a form field tree that repeats or nests fields without end;"
                             << "its pages are read without the form";
            qpdf->getRoot().removeKey("/AcroForm");
        }
        QPDFWriter writer(*qpdf);
        writer.setOutputMemory();
        writer.setPreserveEncryption(false);
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        if (!buffer || buffer->getSize() >= size_t(INT_MAX)) {
            Fail(QStringLiteral("the document is too large to be repaired"));
            return std::nullopt;
        }
        input.copy = QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception& error) {
        Fail(QStringLiteral("damaged PDF document: %1").arg(QString::fromUtf8(error.what())));
        return std::nullopt;
    }
    return input;
}

std::unique_ptr<Poppler::Document> PopplerInput::LoadQt() const {
    SilencePoppler();
    if (!copy.isEmpty()) {
        std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(copy);
        return document && !document->isLocked() ? std::move(document) : nullptr;
    }
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path, password.toUtf8(), password.toUtf8());
    if ((!document || document->isLocked()) && !password.isEmpty())
        document = Poppler::Document::load(path, password.toLatin1(), password.toLatin1());
    return document && !document->isLocked() ? std::move(document) : nullptr;
}

std::unique_ptr<poppler::document> PopplerInput::LoadCpp() const {
    SilencePoppler();
    std::unique_ptr<poppler::document> document;
    if (!copy.isEmpty()) {
        document.reset(poppler::document::load_from_raw_data(copy.constData(), int(copy.size())));
    } else {
        const std::string file = QFile::encodeName(path).toStdString();
        document.reset(poppler::document::load_from_file(file, password.toStdString(), password.toStdString()));
        if ((!document || document->is_locked()) && !password.isEmpty()) {
            const QByteArray latin1 = password.toLatin1();
            document.reset(poppler::document::load_from_file(file, latin1.toStdString(), latin1.toStdString()));
        }
    }
    return document && !document->is_locked() ? std::move(document) : nullptr;
}
