#pragma once
// File kinds: whether a file may be listed as a source, and if so the kind text shown in the list's Kind
// column and the SourceFileType number that selects its conversion path.
//
// Four lookup tables (type identifier or lower-case extension -> kind text, with the type for documents),
// a list of extensions that are never handed to the image decoder, and the classification that runs the
// tests in a fixed order: size, PDF, document, image (tables, then a header-level decode check).
//
// The tables are constant data built on first use (thread-safe static initialisation) and never change,
// so every function here may be called from any thread. Classification keeps no state between files; it
// reads the file system (size, type, first bytes) on the calling thread, normally the add-files worker.
// Kind texts are English data, kept in the entry; the list shows their translated titles (FileKindTitles.h).

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <utility>

// The SourceFileType numbers that the engine reads from an entry's "FileType".
constexpr quint32 kSourceFileTypeImage = 1;
constexpr quint32 kSourceFileTypeDocument = 2;
constexpr quint32 kSourceFileTypePDF = 3;
constexpr quint32 kSourceFileTypeHTML = 4;

// An ordered lookup table: rows in their declared order (the order in which conformance is tried) and
// exact, case-sensitive lookup by key.
template <class Value>
class KindTable {
public:
    using Row = std::pair<QString, Value>;
    explicit KindTable(QList<Row> rows) : m_rows(std::move(rows)) {}
    const QList<Row>& rows() const { return m_rows; }
    qsizetype size() const { return m_rows.size(); }
    // The value of an exact key; null when the table has no such key.
    const Value* find(const QString& key) const {
        for (const Row& row : m_rows)
            if (row.first == key) return &row.second;
        return nullptr;
    }

private:
    QList<Row> m_rows;
};

struct DocumentKind {
    QString kind;
    quint32 type = 0;  // kSourceFileTypeDocument or kSourceFileTypeHTML
};

// The four tables, built once.
const KindTable<DocumentKind>& DocumentKindsByUTI();
const KindTable<DocumentKind>& DocumentKindsByExtension();
const KindTable<QString>& ImageKindsByUTI();
const KindTable<QString>& ImageKindsByExtension();
// Extensions whose files are never probed as images (compared exactly with the lower-case extension).
const QStringList& NonImageExtensions();

// The kind text of every PDF.
inline const QString kPDFKindText = QStringLiteral("Portable Document Format (PDF)");
// The kind text of an image that only the decode check recognises.
inline const QString kGenericImageKindText = QStringLiteral("Image");

// The two services classification asks of the platform, replaceable so that tests can reach the cases of
// an unreadable type identifier and count decode checks. A default-made classifier uses the platform's
// TypeIdentifierForURL and ImageFileDecodes.
struct SourceClassifier {
    SourceClassifier();
    // The file's type identifier; an empty string means it cannot be read.
    std::function<QString(const QUrl&)> typeIdentifier;
    // True when the file opens as an image (the last test for files no table names).
    std::function<bool(const QUrl&)> decodesAsImage;
};

// The decode check: true when the image layer recognises the file and can read the size of its first
// frame from the headers. No pixels are decoded, so a huge or hostile file costs no memory here.
bool ImageFileDecodes(const QUrl& url);

// Classifies one file. *type is set to 0 on entry and to the SourceFileType on success; the result is the
// kind text, or none when the file is not listed (empty, not a regular file after following links,
// unreadable, or of no accepted kind).
std::optional<QString> ClassifySourceFile(const QUrl& url, quint32* type,
                                          const SourceClassifier& classifier = SourceClassifier());

// kPDFKindText with *type = 3 when the file's type code is 'PDF ' or its extension is "pdf" in any case;
// none (type untouched) otherwise.
std::optional<QString> IsPDFSourceFile(const QUrl& url, quint32* type);

// The document kind by type identifier, then by lower-case extension; sets *type only on a hit.
std::optional<QString> DocumentKindForURL(const QUrl& url, quint32* type,
                                          const SourceClassifier& classifier = SourceClassifier());
// An exact key of DocumentKindsByUTI, else the most specific key the identifier conforms to (one that no
// other conforming key is a kind of; among several, the first in row order). Sets *type only on a hit.
std::optional<QString> DocumentKindForTypeIdentifier(const QString& identifier, quint32* type);
// An exact key of DocumentKindsByExtension (pass the extension in lower case). Sets *type only on a hit.
std::optional<QString> DocumentKindForExtension(const QString& extension, quint32* type);

// The image kind by type identifier, then by lower-case extension, then by the decode check (skipped for
// NonImageExtensions); *type = 1 on a hit, untouched otherwise.
std::optional<QString> ImageKindForURL(const QUrl& url, quint32* type,
                                       const SourceClassifier& classifier = SourceClassifier());
// An exact key of ImageKindsByUTI, else the most specific conforming key as for documents.
std::optional<QString> ImageKindForTypeIdentifier(const QString& identifier);

// Operations kept with the tables that nothing in the application calls.
// The strings a PDF's extension or type code is compared with: "pdf" and "'PDF '".
QStringList PDFFileTypes();
// An exact key of ImageKindsByExtension alone.
std::optional<QString> ImageKindForExtension(const QString& extension);
// Removes every file whose URL is a value of the dictionary (failures ignored); the dictionary is consumed.
void RemoveFilesInDictionary(QVariantMap dictionary);
