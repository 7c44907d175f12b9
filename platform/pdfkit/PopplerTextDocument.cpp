#include "PopplerTextDocument.h"

#include <Error.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <goo/GooString.h>

#include <QColor>
#include <QFile>
#include <optional>

#include "PageDeadline.h"
#include "PopplerMessages.h"

namespace {

// poppler's messages about damaged content are no concern of the user's: the entry reports its own reasons.
void IgnorePopplerError(ErrorCategory, Goffset, const char*) {}

// Any point of any page, turned or not: poppler's getText clips to the rectangle it is given.
constexpr double kWholePage = 1e6;

QString FromGoo(const GooString* text) {
    return text ? QString::fromUtf8(text->c_str(), text->getLength()) : QString();
}

}  // namespace

struct PopplerTextDocument::Private {
    // poppler's global parameters live while any document does; this holds them for ours.
    GlobalParamsIniter globals{IgnorePopplerError};
    std::unique_ptr<PDFDoc> document;

    // Draws page index into device under deadline; false when there is no such page. crop limits the text to
    // the crop box, as poppler-qt6 reads plain text; poppler-cpp reads words from the whole media box.
    bool Display(TextOutputDev& device, int index, bool crop, const PageDeadline& deadline) const {
        if (index < 0 || index >= document->getNumPages() || !document->getPage(index + 1)) return false;
        document->displayPageSlice(&device, index + 1, 72, 72, 0, false, crop, false, -1, -1, -1, -1,
                                   PageDeadline::AbortCheck, const_cast<PageDeadline*>(&deadline));
        return true;
    }
};

PopplerTextDocument::PopplerTextDocument(std::unique_ptr<Private> data) : d(std::move(data)) {}
PopplerTextDocument::~PopplerTextDocument() = default;

std::unique_ptr<PopplerTextDocument> PopplerTextDocument::OpenFile(const QString& path,
                                                                   const QList<QByteArray>& passwords) {
    SilencePopplerMessages();
    auto d = std::make_unique<Private>();
    const QByteArray file = QFile::encodeName(path);
    const auto open = [&](const QByteArray& password) {
        const std::optional<GooString> secret =
            password.isEmpty() ? std::nullopt : std::optional<GooString>(GooString(password.toStdString()));
        return std::make_unique<PDFDoc>(std::make_unique<GooString>(file.toStdString()), secret, secret);
    };
    d->document = open(passwords.value(0));
    for (qsizetype i = 1; i < passwords.size() && !d->document->isOk() &&
                          d->document->getErrorCode() == errEncrypted;
         ++i)
        d->document = open(passwords[i]);
    if (!d->document->isOk()) return nullptr;
    return std::unique_ptr<PopplerTextDocument>(new PopplerTextDocument(std::move(d)));
}

std::unique_ptr<PopplerTextDocument> PopplerTextDocument::OpenBytes(const QByteArray& bytes) {
    SilencePopplerMessages();
    auto d = std::make_unique<Private>();
    // Read in place: the caller keeps the bytes while the document lives.
    auto* stream = new MemStream(bytes.constData(), 0, bytes.size(), Object(objNull));
    d->document = std::make_unique<PDFDoc>(stream);
    if (!d->document->isOk()) return nullptr;
    return std::unique_ptr<PopplerTextDocument>(new PopplerTextDocument(std::move(d)));
}

int PopplerTextDocument::pageCount() const { return d->document->getNumPages(); }

PopplerTextDocument::Read PopplerTextDocument::ReadPlain(int index, const PageDeadline& deadline, QString& text) const {
    text.clear();
    TextOutputDev device(nullptr, false, 0, false, false);
    if (!d->Display(device, index, true, deadline)) return Read::NoPage;
    if (deadline.expired()) return Read::TimedOut;
    const std::unique_ptr<GooString> plain(device.getText(-kWholePage, -kWholePage, kWholePage, kWholePage));
    text = FromGoo(plain.get());
    return Read::Done;
}

PopplerTextDocument::Read PopplerTextDocument::ReadWords(int index, const PageDeadline& deadline,
                                                         std::vector<PDFTextWord>& words) const {
    words.clear();
    TextOutputDev device(nullptr, false, 0, false, false);
    if (!d->Display(device, index, false, deadline)) return Read::NoPage;
    if (deadline.expired()) return Read::TimedOut;
    const std::unique_ptr<TextWordList> list = device.makeWordList();
    if (!list) return Read::Done;
    words.reserve(size_t(list->getLength()));
    for (int i = 0; i < list->getLength(); ++i) {
        const TextWord* word = list->get(i);
        PDFTextWord out;
        const std::unique_ptr<GooString> text(word->getText());
        out.text = FromGoo(text.get());
        word->getBBox(&out.xMin, &out.yMin, &out.xMax, &out.yMax);
        out.rotation = word->getRotation();
        if (word->getLength() > 0) {
            if (const GooString* name = word->getFontName(0)) out.fontName = name->toStr();
        }
        out.fontSize = word->getFontSize();
        out.spaceAfter = word->hasSpaceAfter();
        double red, green, blue;
        word->getColor(&red, &green, &blue);
        out.color = QColor::fromRgbF(float(red), float(green), float(blue)).rgba();
        words.push_back(std::move(out));
    }
    return Read::Done;
}
