// OpenDocument text packages (.odt, .ott; OpenOffice 1.x .sxw, .stw) read from zip with libzip, and flat
// OpenDocument text (.fodt) read from one XML file; both built by the ODF core.

#include "DocumentReaders.h"
#include "ODFBuilder.h"
#include "ZipArchive.h"

#include <QDir>
#include <QTextDocument>

using namespace textread;

namespace {

constexpr qint64 kMaxXmlPart = qint64(128) * 1024 * 1024;
constexpr qint64 kMaxPicture = qint64(64) * 1024 * 1024;

} // namespace

std::unique_ptr<QTextDocument> ReadODTDocument(const QString& path, QString* error) {
    auto fail = [&](const QString& why) -> std::unique_ptr<QTextDocument> {
        if (error) *error = why;
        return nullptr;
    };
    QString why;
    const auto zip = ZipArchive::openFile(path, &why);
    if (!zip) return fail(why);
    const auto contentBytes = zip->read(QStringLiteral("content.xml"), kMaxXmlPart, &why);
    if (!contentBytes) return fail(why);
    const auto content = ParseXmlTree(*contentBytes, OdfNamespacePrefix, &why);
    if (!content) return fail(why);
    // styles.xml is optional: without it the text keeps the automatic styles and the defaults.
    std::unique_ptr<XmlNode> styles;
    if (const auto stylesBytes = zip->read(QStringLiteral("styles.xml"), kMaxXmlPart))
        styles = ParseXmlTree(*stylesBytes, OdfNamespacePrefix);

    OdfSources sources;
    sources.content = content.get();
    sources.styles = styles.get();
    const ZipArchive* archive = zip.get();
    sources.image = [archive](const QString& name) -> QByteArray {
        const QString part = QDir::cleanPath(name);
        if (part.startsWith(QLatin1StringView("../")) || part.startsWith(u'/')) return QByteArray();
        return archive->read(part, kMaxPicture).value_or(QByteArray());
    };
    auto doc = BuildOdfDocument(sources, &why);
    if (!doc) return fail(why);
    return doc;
}

std::unique_ptr<QTextDocument> ReadFlatODTDocument(const QByteArray& bytes, QString* error) {
    auto fail = [&](const QString& why) -> std::unique_ptr<QTextDocument> {
        if (error) *error = why;
        return nullptr;
    };
    QString why;
    const auto tree = ParseXmlTree(bytes, OdfNamespacePrefix, &why);
    if (!tree) return fail(why);
    if (!tree->child(QLatin1StringView("office:document"))) return fail(QStringLiteral("not a flat OpenDocument file"));
    OdfSources sources;
    sources.content = tree.get();
    auto doc = BuildOdfDocument(sources, &why);
    if (!doc) return fail(why);
    return doc;
}
