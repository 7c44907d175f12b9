/*
 * Writes a PDF file by hand from pages of several documents, streaming objects to a CheckedFile
 * instead of building one qpdf document. open() reserves numbers for the catalog, page tree and
 * info dictionary, and writes the header. Each appendPages() renumbers the chosen pages of one
 * source and every object they reach, writing each once when first referenced, and gathers that
 * source's fields, attachments and bookmark. finish() writes the page tree, outline, form,
 * attachments, catalog, info, encryption dictionary, cross-reference table and trailer, then
 * commits. Offsets are recorded per object number as bytes are put.
 */
#include "PDFMergeWriter.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QUtil.hh>

#include <QCryptographicHash>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <stdexcept>

#include "CheckedFile.h"
#include "Failure.h"
#include "Logging.h"
#include "PDFDocument.h"
#include "PDFDocumentData.h"
#include "PDFFailure.h"
#include "PDFObjectEncryption.h"
#include "PDFOutline.h"
#include "PDFProtection.h"
#include "ReproducibleOutput.h"
#include "PDFWriteOptions.h"

namespace {

// Output collects in memory until it reaches 1 MiB and is then handed to the file in one write.
constexpr size_t kFlushSize = size_t(1) << 20;
// Real documents nest a few levels; these bounds only stop hostile files.
constexpr int kMaxNesting = 256;
constexpr int kMaxOutlineDepth = 64;

// Skips the leading slash of qpdf's name form and writes its own. Delimiters, '#', whitespace and
// bytes outside printable ASCII become #xx, so "/A B" is written as /A#20B.
void AppendName(std::string& out, const std::string& name) {
    out += '/';
    for (size_t i = 1; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 33 || c > 126 || std::strchr("#()<>[]{}/%", c)) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "#%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
}

void AppendLiteral(std::string& out, const std::string& bytes) {
    out += '(';
    for (const char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Parentheses and backslashes are always escaped, so unbalanced ones in the text cannot
        // end the string early. Control and non-ASCII bytes become three-digit octal, so a newline
        // is written as \012.
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 32 || c > 126) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\%03o", c);
            out += escaped;
        } else {
            out += ch;
        }
    }
    out += ')';
}

// A text string's bytes: PDFDocEncoding when the text fits, else UTF-16BE with a byte order mark.
std::string TextStringBytes(const QString& text) {
    return QPDFObjectHandle::newUnicodeString(text.toStdString()).getStringValue();
}

// Two decimals: 72 is written as 72.00, and a non-finite value as 0.00.
std::string FormatReal(double value) {
    if (!std::isfinite(value)) value = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Whether a stream's filters begin with a crypt filter (an encrypted source's streams with their own method).
bool StartsWithCrypt(QPDFObjectHandle dictionary) {
    QPDFObjectHandle filter = dictionary.getKey("/Filter");
    if (filter.isNameAndEquals("/Crypt")) return true;
    return filter.isArray() && filter.getArrayNItems() > 0 && filter.getArrayItem(0).isNameAndEquals("/Crypt");
}

// An array without its first element (null when nothing stays); any other value gives null.
QPDFObjectHandle WithoutFirst(QPDFObjectHandle value) {
    // [/Crypt /FlateDecode] gives [/FlateDecode]; [/Crypt] alone gives null, and the caller then
    // drops the key.
    if (!value.isArray() || value.getArrayNItems() < 2) return QPDFObjectHandle::newNull();
    std::vector<QPDFObjectHandle> items = value.getArrayAsVector();
    items.erase(items.begin());
    return QPDFObjectHandle::newArray(items);
}

// "1.7" as 17; 0 for what is not a version.
int VersionNumber(const std::string& version) {
    // "2.0" gives 20, while "1.10" gives 0 because its minor number is over 9, and so do garbage
    // and a missing minor number.
    int major = 0, minor = 0;
    if (std::sscanf(version.c_str(), "%d.%d", &major, &minor) != 2 || major < 1 || major > 9 || minor < 0 || minor > 9)
        return 0;
    return major * 10 + minor;
}

// An outline item as it will be written: its page is an object number of the output (0 for none).
struct OutlineItem {
    // Already in text string bytes, ready for appendString.
    std::string title;
    // 0 means the item gets no /Dest; x and y are then ignored.
    int page = 0;
    double x = 0;
    double y = 0;
    bool open = false;
    std::vector<OutlineItem> kids;
};

}  // namespace

struct PDFMergeWriter::State {
    QString path;
    std::unique_ptr<CheckedFile> file;  // written beside the path, renamed over it by finish()
    QString openFailure;           // why the output could not be started; reported again by finish()
    // Once set, put() still advances offset but stores nothing, so later offsets stay consistent
    // and finish() reports writeError.
    bool writeFailed = false;
    int writeError = 0;
    std::string buffer;
    // Bytes put so far, buffered ones included; this is the position recorded for each object.
    qint64 offset = 0;
    // Entry 0 is the head of the free list. allocate() adds one entry per new number, so the
    // vector's size becomes the trailer's /Size.
    std::vector<qint64> offsets{0};  // by object number; 0 = never written

    bool hasOptions = false;
    PDFWriteOptions options;
    std::unique_ptr<PDFObjectEncryption> encryption;
    std::string id;
    // For a reproducible file (ReproducibleOutput.h): the digest of everything written before the trailer, which
    // becomes the ID. Encrypted files take a random ID at the start, as their keys need it.
    std::unique_ptr<QCryptographicHash> contentDigest;

    // catalogNumber, pagesNumber and infoNumber are reserved by open(); the others stay 0 until
    // first needed.
    int catalogNumber = 0, pagesNumber = 0, infoNumber = 0, encryptNumber = 0;
    int acroFormNumber = 0, attachmentsNumber = 0;

    std::vector<int> pages;
    std::vector<OutlineItem> outline;
    // The header's version and the highest version among the sources (major * 10 + minor).
    int headerVersion = 16;
    int sourceVersion = 0;

    // The form: top-level fields, their names, the default resources' fonts (written entries) and appearance.
    std::vector<int> fields;
    std::set<std::string> fieldNames;
    std::set<std::string> fontNames;
    std::string formFonts;
    std::string defaultAppearance;
    bool needAppearances = false;
    // Attached files by their (unique) name: the file specification as written.
    std::map<std::string, std::string> attachments;

    // The document being appended: its objects' output numbers (0 = written as null), the objects still to
    // write, its page objects, and its top-level fields that get a new name.
    std::map<QPDFObjGen, int> numbers;
    // Objects that have a number but are not written yet, handled first in first out.
    std::deque<QPDFObjectHandle> queue;
    std::set<QPDFObjGen> sourcePages;
    std::map<QPDFObjGen, std::string> renamedFields;
    // Named destinations of the document being appended, looked up when its links use them: the merged file
    // has no name tree of its own, so links get the destinations themselves.
    QPDF* source = nullptr;
    std::unique_ptr<QPDFOutlineDocumentHelper> destinations;

    QPDFObjectHandle resolveNamed(QPDFObjectHandle name) {
        // Built on the first named link of a source and reset between sources, since it refers to
        // that source's QPDF.
        if (!destinations) destinations = std::make_unique<QPDFOutlineDocumentHelper>(*source);
        QPDFObjectHandle found = destinations->resolveNamedDest(name);
        // A name that does not resolve to an array is written unchanged.
        return found.isArray() ? found : name;
    }

    int allocate() {
        offsets.push_back(0);
        return static_cast<int>(offsets.size() - 1);
    }

    void put(const char* data, size_t size) {
        offset += static_cast<qint64>(size);
        if (writeFailed) return;
        // The digest sees exactly the bytes kept for the file, in order, and nothing after a
        // failure.
        if (contentDigest) contentDigest->addData(QByteArrayView(data, static_cast<qsizetype>(size)));
        buffer.append(data, size);
        if (buffer.size() >= kFlushSize) flush();
    }
    void put(const std::string& text) { put(text.data(), text.size()); }

    void flush() {
        size_t done = 0;
        while (!writeFailed && done < buffer.size()) {
            // A failed write marks the whole output failed; the buffer is cleared either way, so
            // memory stays bounded.
            if (!file->write(buffer.data() + done, buffer.size() - done)) {
                writeFailed = true;
                // A failure that leaves no error number is reported as EIO.
                writeError = file->error() ? file->error() : EIO;
            } else {
                done = buffer.size();
            }
        }
        buffer.clear();
    }

    void appendString(std::string& out, const std::string& bytes, int container) {
        // Encrypted strings use the key of the object that contains them (container) and are
        // written as hex, as the ciphertext may hold any byte.
        if (encryption)
            out += "<" + QUtil::hex_encode(encryption->encrypt(bytes, container)) + ">";
        else
            AppendLiteral(out, bytes);
    }

    // The output number of a referenced object of the document being appended, queueing it for writing the
    // first time. Pages that are not appended, page tree nodes, the catalog and missing objects become null.
    int referenceTo(QPDFObjectHandle reference) {
        const QPDFObjGen og = reference.getObjGen();
        const auto it = numbers.find(og);
        // Each source object gets one number, so a font or image shared by many pages is written
        // once.
        if (it != numbers.end()) return it->second;
        int number = 0;
        // Pages that were not chosen, page tree nodes, the catalog and the outline root become
        // null, so writing a page's /Parent or a link does not pull in the rest of the source. The
        // 0 is stored too, so the test runs once per object.
        if (!sourcePages.count(og) && !reference.isNull() && !isStructural(reference)) {
            number = allocate();
            // Queued instead of written at once, so no object is written while another's text is
            // being built, and long reference chains do not deepen the recursion.
            queue.push_back(reference);
        }
        numbers.emplace(og, number);
        return number;
    }

    static bool isStructural(QPDFObjectHandle object) {
        if (!object.isDictionary()) return false;
        QPDFObjectHandle type = object.getKey("/Type");
        return type.isNameAndEquals("/Pages") || type.isNameAndEquals("/Catalog") ||
               type.isNameAndEquals("/Outlines");
    }

    void serialize(std::string& out, QPDFObjectHandle object, int container, int depth) {
        if (object.isIndirect()) {
            const int number = referenceTo(object);
            out += number ? std::to_string(number) + " 0 R" : std::string("null");
            return;
        }
        serializeDirect(out, object, container, depth, QPDFObjGen());
    }

    // A direct object; self is the indirect object it is the value of (for a page or a renamed field).
    void serializeDirect(std::string& out, QPDFObjectHandle object, int container, int depth, QPDFObjGen self) {
        // Depth counts only direct nesting; each indirect object starts again at 0 in writeObject.
        if (depth > kMaxNesting) throw std::runtime_error("objects nested too deeply");
        switch (object.getTypeCode()) {
        case ::ot_boolean:
            out += object.getBoolValue() ? "true" : "false";
            break;
        case ::ot_integer:
            out += std::to_string(object.getIntValue());
            break;
        case ::ot_real:
            // qpdf gives a real as its text form, which is appended as it stands.
            out += object.getRealValue();
            break;
        case ::ot_name:
            AppendName(out, object.getName());
            break;
        case ::ot_string:
            appendString(out, object.getStringValue(), container);
            break;
        case ::ot_array:
            out += '[';
            for (QPDFObjectHandle item : object.aitems()) {
                serialize(out, item, container, depth + 1);
                out += ' ';
            }
            out += ']';
            break;
        case ::ot_dictionary:
            serializeDictionary(out, object, container, depth, self, false);
            break;
        // Null and any other type are written as null.
        default:
            out += "null";
            break;
        }
    }

    void serializeDictionary(std::string& out, QPDFObjectHandle dictionary, int container, int depth,
                             QPDFObjGen self, bool streamDictionary) {
        // self is set only for the top-level dictionary of an indirect object; nested dictionaries
        // get an empty id and are never treated as a page or a renamed field.
        const bool isPage = self.getObj() != 0 && sourcePages.count(self) > 0;
        const auto renamed = self.getObj() != 0 ? renamedFields.find(self) : renamedFields.end();
        const bool isLink = dictionary.getKey("/Subtype").isNameAndEquals("/Link");
        const bool isGoTo = dictionary.getKey("/S").isNameAndEquals("/GoTo");
        out += "<<";
        for (auto [key, value] : dictionary.ditems()) {
            // The caller appends /Length for the data as actually written, after any encryption.
            if (streamDictionary && key == "/Length") continue;
            if (streamDictionary && (key == "/Filter" || key == "/DecodeParms") && StartsWithCrypt(dictionary)) {
                // qpdf has applied the stream's own crypt filter already; the output's encryption (or none)
                // is the one readers must apply, so the /Crypt entry goes.
                QPDFObjectHandle rest = WithoutFirst(value);
                if (rest.isNull()) continue;
                AppendName(out, key);
                out += ' ';
                serialize(out, rest, container, depth + 1);
                out += ' ';
                continue;
            }
            // Article beads lead into other pages' threads, which are not carried over.
            if (isPage && key == "/B") continue;
            AppendName(out, key);
            out += ' ';
            if (isPage && key == "/Parent") {
                // Every appended page becomes a direct kid of the single output page tree.
                out += std::to_string(pagesNumber) + " 0 R";
            } else if (renamed != renamedFields.end() && key == "/T") {
                // A renamed field's /T carries its new name's text string bytes.
                appendString(out, renamed->second, container);
            } else if (((isLink && key == "/Dest") || (isGoTo && key == "/D")) && (value.isName() || value.isString())) {
                // Named targets of links and GoTo actions become the source's destination arrays,
                // as the output has no destination name tree.
                serialize(out, resolveNamed(value), container, depth + 1);
            } else {
                serialize(out, value, container, depth + 1);
            }
            out += ' ';
        }
        // For a stream the dictionary stays open so writeObject can add /Length before closing it.
        if (!streamDictionary) out += ">>";
    }

    // Writes one object of the document being appended under number; nothing of it when it cannot be read.
    void writeObject(QPDFObjectHandle object, int number) {
        std::string out = std::to_string(number) + " 0 obj\n";
        if (object.isStream()) {
            // The stored bytes are copied with their compression filters, so the stream's /Filter
            // stays valid; only the output's encryption is added.
            std::shared_ptr<Buffer> raw = object.getRawStreamData();
            std::string data(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
            raw.reset();
            if (encryption) data = encryption->encrypt(data, number);
            serializeDictionary(out, object.getDict(), number, 0, object.getObjGen(), true);
            out += "/Length " + std::to_string(data.size()) + ">>\nstream\n";
            // The offset is taken before the put so it points at the "number 0 obj" line.
            offsets[static_cast<size_t>(number)] = offset;
            put(out);
            put(data);
            put("\nendstream\nendobj\n");
            return;
        }
        serializeDirect(out, object, number, 0, object.getObjGen());
        out += "\nendobj\n";
        offsets[static_cast<size_t>(number)] = offset;
        put(out);
    }

    void writeQueued() {
        while (!queue.empty()) {
            QPDFObjectHandle object = queue.front();
            queue.pop_front();
            // Writing an object may queue more objects; the loop runs until every reachable object
            // is written.
            writeObject(object, numbers.at(object.getObjGen()));
        }
    }

    // A finished object of the output's own (catalog, outline items...), given as its body.
    void writeOwnObject(int number, const std::string& body) {
        offsets[static_cast<size_t>(number)] = offset;
        put(std::to_string(number) + " 0 obj\n" + body + "\nendobj\n");
    }

    // Top-level fields of the document whose names earlier documents already used get a free name.
    void renameClashingFields(QPDF& qpdf) {
        renamedFields.clear();
        QPDFObjectHandle form = qpdf.getRoot().getKey("/AcroForm");
        if (!form.isDictionary()) return;
        QPDFObjectHandle list = form.getKey("/Fields");
        if (!list.isArray()) return;
        std::set<std::string> ownNames;
        for (QPDFObjectHandle field : list.aitems()) {
            if (!field.isIndirect() || !field.isDictionary()) continue;
            QPDFObjectHandle title = field.getKey("/T");
            if (!title.isString()) continue;
            const std::string name = title.getUTF8Value();
            std::string unique = name;
            // If "Name" and "Name_2" are taken, the field becomes "Name_3". This document's own
            // names join fieldNames only after the loop, so same-named fields within one document
            // keep their names.
            for (int n = 2; fieldNames.count(unique); ++n) unique = name + "_" + std::to_string(n);
            if (unique != name) renamedFields.emplace(field.getObjGen(), TextStringBytes(QString::fromStdString(unique)));
            ownNames.insert(unique);
        }
        fieldNames.insert(ownNames.begin(), ownNames.end());
    }

    // The document's top-level fields that were written (their widgets are on appended pages), and what its
    // form's dictionary adds to the merged form.
    void collectForm(QPDF& qpdf) {
        QPDFObjectHandle form = qpdf.getRoot().getKey("/AcroForm");
        if (!form.isDictionary()) return;
        QPDFObjectHandle list = form.getKey("/Fields");
        bool any = false;
        if (list.isArray()) {
            for (QPDFObjectHandle field : list.aitems()) {
                if (!field.isIndirect()) continue;
                const auto it = numbers.find(field.getObjGen());
                // Fields never reached from an appended page (no number, or 0) are left out of the
                // merged form.
                if (it == numbers.end() || it->second == 0) continue;
                fields.push_back(it->second);
                any = true;
            }
        }
        if (!any) return;
        // One form object number is allocated when the first document with written fields arrives
        // and is used by all later ones.
        if (!acroFormNumber) acroFormNumber = allocate();
        QPDFObjectHandle appearance = form.getKey("/DA");
        // The first document's /DA is used; later ones are ignored.
        if (defaultAppearance.empty() && appearance.isString()) defaultAppearance = appearance.getStringValue();
        QPDFObjectHandle need = form.getKey("/NeedAppearances");
        if (need.isBool() && need.getBoolValue()) needAppearances = true;
        QPDFObjectHandle resources = form.getKey("/DR");
        QPDFObjectHandle fonts = resources.isDictionary() ? resources.getKey("/Font") : QPDFObjectHandle::newNull();
        if (!fonts.isDictionary()) return;
        for (auto [name, font] : fonts.ditems()) {
            // The first font under a name wins; a later font with the same name is skipped.
            if (!fontNames.insert(name).second) continue;
            AppendName(formFonts, name);
            formFonts += ' ';
            // The container is the form's number, as these entries are written into that object.
            serialize(formFonts, font, acroFormNumber, 1);
            formFonts += ' ';
        }
    }

    void collectAttachments(QPDF& qpdf) {
        QPDFEmbeddedFileDocumentHelper helper(qpdf);
        if (!helper.hasEmbeddedFiles()) return;
        for (const auto& [name, spec] : helper.getEmbeddedFiles()) {
            std::string unique = name;
            // A second "a.pdf" becomes "a.pdf (2)", a third "a.pdf (3)".
            for (int n = 2; attachments.count(unique); ++n) unique = name + " (" + std::to_string(n) + ")";
            if (!attachmentsNumber) attachmentsNumber = allocate();
            std::string value;
            // Serializing now queues the embedded file streams, which appendPages then writes with
            // writeQueued.
            serialize(value, spec->getObjectHandle(), attachmentsNumber, 1);
            attachments.emplace(unique, value);
        }
    }

    OutlineItem outlineItem(const PDFOutline& node, const PDFDocumentData& data, int depth) {
        OutlineItem item;
        item.title = TextStringBytes(node.label());
        item.open = node.isOpen();
        const PDFDestination& destination = node.destination();
        if (!destination.isNull() && PDFDocumentData::dataOf(destination.page()) == &data) {
            const QPDFObjGen page = PDFDocumentData::objectOf(destination.page());
            const auto it = numbers.find(page);
            // Only chosen pages of this document count: a page referenced but not chosen has
            // number 0, leaving the item without /Dest.
            if (it != numbers.end() && sourcePages.count(page)) {
                item.page = it->second;
                item.x = destination.point().x();
                item.y = destination.point().y();
            }
        }
        // Items deeper than the limit are dropped with their subtrees.
        if (depth < kMaxOutlineDepth) {
            for (int i = 0; i < node.numberOfChildren(); ++i)
                item.kids.push_back(outlineItem(*node.childAtIndex(i), data, depth + 1));
        }
        return item;
    }

    // Writes items beneath parent; answers how many of them are visible when parent is open.
    int writeOutline(const std::vector<OutlineItem>& items, int parent, std::string& parentKeys) {
        std::vector<int> numbersOfItems;
        // All sibling numbers are allocated first so each item can name its /Next before that item
        // is written.
        for (size_t i = 0; i < items.size(); ++i) numbersOfItems.push_back(allocate());
        int visible = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            const OutlineItem& item = items[i];
            const int number = numbersOfItems[i];
            std::string body = "<< /Title ";
            appendString(body, item.title, number);
            body += " /Parent " + std::to_string(parent) + " 0 R";
            if (i > 0) body += " /Prev " + std::to_string(numbersOfItems[i - 1]) + " 0 R";
            if (i + 1 < items.size()) body += " /Next " + std::to_string(numbersOfItems[i + 1]) + " 0 R";
            if (item.page)
                body += " /Dest [" + std::to_string(item.page) + " 0 R /XYZ " + FormatReal(item.x) + " " +
                        FormatReal(item.y) + " null]";
            std::string keys;
            const int below = writeOutline(item.kids, number, keys);
            // below is positive only when the item has kids, so /First, /Last and /Count appear
            // together.
            if (below > 0) body += keys + " /Count " + std::to_string(item.open ? below : -below);
            // Children are written before their parent item, as the recursion comes first.
            writeOwnObject(number, body + " >>");
            visible += 1 + (item.open ? below : 0);
        }
        if (!numbersOfItems.empty())
            parentKeys += " /First " + std::to_string(numbersOfItems.front()) + " 0 R /Last " +
                          std::to_string(numbersOfItems.back()) + " 0 R";
        return visible;
    }

    void writeInfo() {
        const std::string now = PDFDateNow();
        std::string body = "<<";
        const auto add = [&](const char* key, const std::string& bytes) {
            body += ' ';
            body += key;
            body += ' ';
            appendString(body, bytes, infoNumber);
        };
        if (hasOptions) {
            const std::pair<const char*, QString> texts[] = {{"/Title", options.Title},
                                                             {"/Author", options.Author},
                                                             {"/Subject", options.Subject},
                                                             {"/Keywords", options.Keywords}};
            for (const auto& [key, text] : texts)
                if (!text.isEmpty()) add(key, TextStringBytes(text));
        }
        add("/Producer", "Pagloom");
        add("/CreationDate", now);
        add("/ModDate", now);
        writeOwnObject(infoNumber, body + " >>");
    }
};

PDFMergeWriter::PDFMergeWriter() : m(std::make_unique<State>()) {}

PDFMergeWriter::~PDFMergeWriter() {
    // A file still open when the writer goes away is cancelled; the path is reached only through
    // commit() in finish().
    if (m->file) m->file->cancel();
}

bool PDFMergeWriter::open(const QString& path, const PDFWriteOptions* options) {
    m->path = path;
    m->hasOptions = options != nullptr;
    if (options) m->options = *options;
    // Reserved before any source is read, so they are always 1, 2 and 3.
    m->catalogNumber = m->allocate();
    m->pagesNumber = m->allocate();
    m->infoNumber = m->allocate();
    const bool encrypted = options && options->asksForPassword();
    // Encrypted output needs its ID before any object is encrypted, so it is random. Reproducible
    // unencrypted output takes the MD5 of its content instead, fixed in finish().
    if (encrypted || !OutputIsReproducible()) {
        unsigned char id[16];
        QUtil::initializeWithRandomBytes(id, sizeof id);
        m->id.assign(reinterpret_cast<const char*>(id), sizeof id);
    } else {
        m->contentDigest = std::make_unique<QCryptographicHash>(QCryptographicHash::Md5);
    }
    if (encrypted) {
        try {
            m->encryption = std::make_unique<PDFObjectEncryption>(PDFProtection::fromOptions(*options), m->id);
        } catch (const std::exception& error) {
            m->openFailure = QStringLiteral("cannot encrypt %1: %2").arg(path, QString::fromLocal8Bit(error.what()));
            m->writeFailed = true;
            return Fail(m->openFailure);
        }
        // Numbered only when encryption was set up; otherwise it stays 0 and the trailer has no
        // /Encrypt.
        m->encryptNumber = m->allocate();
    }
    m->file = std::make_unique<CheckedFile>(path);
    bool opened = false;
    {
        FailureScope scope;
        opened = m->file->open();
        if (!opened) m->openFailure = scope.reason(WriteFailureReason(path, EACCES));
    }
    if (!opened) {
        m->file.reset();
        m->writeFailed = true;
        return Fail(m->openFailure);
    }
    // AES-256 takes a 1.7 header, and finish() adds the matching extension to the catalog.
    m->headerVersion = m->encryption && m->encryption->isAES256() ? 17 : 16;
    m->put(m->headerVersion == 17 ? "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n" : "%PDF-1.6\n%\xE2\xE3\xCF\xD3\n");
    return true;
}

bool PDFMergeWriter::appendPages(const PDFDocument& document, const std::vector<int>& pages,
                                 const PDFOutline* bookmark) {
    const std::shared_ptr<PDFDocumentData>& data = document.d;
    if (!data || !data->qpdf || data->locked) return Fail(QStringLiteral("the document is locked"));
    State& s = *m;
    // Per-source state starts empty, so numbers of one source never leak into the next.
    s.numbers.clear();
    s.queue.clear();
    s.sourcePages.clear();
    s.destinations.reset();
    s.source = data->qpdf.get();
    // What the document adds to the form and the attached files is taken back when it fails half-way; its
    // objects already written stay in the file, unreferenced.
    const size_t fieldCount = s.fields.size();
    const size_t formFontsLength = s.formFonts.size();
    const std::set<std::string> fieldNames = s.fieldNames;
    const std::set<std::string> fontNames = s.fontNames;
    const std::map<std::string, std::string> attachments = s.attachments;
    try {
        QPDF& qpdf = *data->qpdf;
        // Boxes, resources and rotation inherited from the page tree go onto the pages, which travel alone.
        qpdf.pushInheritedAttributesToPage();
        const std::vector<QPDFObjectHandle> all = data->pages();
        for (const QPDFObjectHandle& page : all) s.sourcePages.insert(page.getObjGen());
        std::vector<std::pair<QPDFObjectHandle, int>> chosen;
        for (const int index : pages) {
            // Out-of-range indices are skipped, and a repeated index writes its page only once.
            if (index < 0 || index >= static_cast<int>(all.size())) continue;
            const QPDFObjectHandle& page = all[static_cast<size_t>(index)];
            if (s.numbers.count(page.getObjGen())) continue;
            const int number = s.allocate();
            s.numbers.emplace(page.getObjGen(), number);
            chosen.emplace_back(page, number);
        }
        // Nothing has been written for this source when no index was usable.
        if (chosen.empty()) return Fail(QStringLiteral("the document has no pages"));
        s.sourceVersion = std::max(s.sourceVersion, VersionNumber(qpdf.getPDFVersion()));
        s.renameClashingFields(qpdf);
        // Each page is followed by the objects it reaches, so a page's resources come right after
        // it.
        for (auto& [page, number] : chosen) {
            s.writeObject(page, number);
            s.writeQueued();
        }
        s.collectForm(qpdf);
        s.collectAttachments(qpdf);
        s.writeQueued();
        // Pages join the page tree only after everything succeeded; on failure they stay in the
        // file unreferenced.
        for (const auto& [page, number] : chosen) s.pages.push_back(number);
        // Converted now, while numbers still holds this source's numbering.
        if (bookmark) s.outline.push_back(s.outlineItem(*bookmark, *data, 0));
    } catch (const std::exception& error) {
        qCWarning(lcPdf) << "merging" << data->path << "failed:" << error.what();
        s.renamedFields.clear();
        s.fields.resize(fieldCount);
        s.formFonts.resize(formFontsLength);
        s.fieldNames = fieldNames;
        s.fontNames = fontNames;
        s.attachments = attachments;
        s.destinations.reset();
        s.source = nullptr;
        return FailFromPDFException(error);
    }
    // Clearing these stops the next source from reusing numbers, pages or renamed fields of this
    // one.
    s.renamedFields.clear();
    s.numbers.clear();
    s.sourcePages.clear();
    s.destinations.reset();
    s.source = nullptr;
    return true;
}

int PDFMergeWriter::pageCount() const { return static_cast<int>(m->pages.size()); }

bool PDFMergeWriter::finish() {
    State& s = *m;
    // A failed open() is reported again here, and nothing is written.
    if (!s.openFailure.isEmpty()) return Fail(s.openFailure);
    if (s.pages.empty()) return Fail(QStringLiteral("no pages to write"));

    std::string kids;
    for (const int page : s.pages) kids += std::to_string(page) + " 0 R ";
    s.writeOwnObject(s.pagesNumber,
                     "<< /Type /Pages /Count " + std::to_string(s.pages.size()) + " /Kids [" + kids + "] >>");

    std::string catalog = "<< /Type /Catalog /Pages " + std::to_string(s.pagesNumber) + " 0 R";
    if (!s.outline.empty()) {
        // The outline root is numbered at the end, after every source's objects.
        const int outlines = s.allocate();
        std::string keys;
        const int visible = s.writeOutline(s.outline, outlines, keys);
        s.writeOwnObject(outlines, "<< /Type /Outlines" + keys + " /Count " + std::to_string(visible) + " >>");
        catalog += " /Outlines " + std::to_string(outlines) + " 0 R /PageMode /UseOutlines";
    }
    if (!s.fields.empty()) {
        std::string form = "<< /Fields [";
        for (const int field : s.fields) form += std::to_string(field) + " 0 R ";
        form += "]";
        if (!s.formFonts.empty()) form += " /DR << /Font << " + s.formFonts + ">> >>";
        if (!s.defaultAppearance.empty()) {
            form += " /DA ";
            s.appendString(form, s.defaultAppearance, s.acroFormNumber);
        }
        if (s.needAppearances) form += " /NeedAppearances true";
        s.writeOwnObject(s.acroFormNumber, form + " >>");
        catalog += " /AcroForm " + std::to_string(s.acroFormNumber) + " 0 R";
    }
    if (!s.attachments.empty()) {
        std::string names = "<< /Names [";
        for (const auto& [name, value] : s.attachments) {
            s.appendString(names, name, s.attachmentsNumber);
            names += ' ' + value + ' ';
        }
        s.writeOwnObject(s.attachmentsNumber, names + "] >>");
        catalog += " /Names << /EmbeddedFiles " + std::to_string(s.attachmentsNumber) + " 0 R >>";
    }
    // The header was written before any source was read; a later version goes into the catalog.
    if (s.sourceVersion > s.headerVersion)
        catalog += " /Version /" + std::to_string(s.sourceVersion / 10) + "." + std::to_string(s.sourceVersion % 10);
    if (s.encryption && s.encryption->isAES256())
        catalog += " /Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 8 >> >>";
    s.writeOwnObject(s.catalogNumber, catalog + " >>");
    s.writeInfo();
    if (s.encryption) s.writeOwnObject(s.encryptNumber, s.encryption->dictionary());

    const qint64 xref = s.offset;
    // Each entry is 20 bytes with CR LF. Numbers never written, such as a form number reserved by
    // a source that later failed, are listed free with generation 1.
    std::string table = "xref\n0 " + std::to_string(s.offsets.size()) + "\n0000000000 65535 f\r\n";
    for (size_t n = 1; n < s.offsets.size(); ++n) {
        char entry[24];
        if (s.offsets[n])
            std::snprintf(entry, sizeof entry, "%010lld 00000 n\r\n", static_cast<long long>(s.offsets[n]));
        else
            std::snprintf(entry, sizeof entry, "0000000000 00001 f\r\n");
        table += entry;
    }
    // The digest covers everything before the cross-reference table, which is put afterwards.
    if (s.contentDigest) s.id = s.contentDigest->result().toStdString();
    // Both halves of the ID are the same bytes.
    const std::string id = "<" + QUtil::hex_encode(s.id) + ">";
    table += "trailer\n<< /Size " + std::to_string(s.offsets.size()) + " /Root " + std::to_string(s.catalogNumber) +
             " 0 R /Info " + std::to_string(s.infoNumber) + " 0 R /ID [" + id + id + "]";
    if (s.encryption) table += " /Encrypt " + std::to_string(s.encryptNumber) + " 0 R";
    table += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    s.put(table);
    // Writes what is still buffered; a failure here is caught by the check below.
    s.flush();
    if (s.writeFailed) {
        if (s.file) s.file->cancel();
        return FailWrite(s.path, s.writeError);
    }
    // The write that reached the disk last can still fail at the close; commit() names the path then.
    return s.file->commit();
}
