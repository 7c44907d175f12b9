// OpenDocument text packages (.odt, .ott; OpenOffice 1.x .sxw, .stw) read from zip with libzip, and flat
// OpenDocument text (.fodt) read from one XML file; both built by the ODF core.

#include "DocumentBuilding.h"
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
    QString why;
    const auto zip = ZipArchive::openFile(path, &why);
    if (!zip) return NoDocument(error, why);
    const auto contentBytes = zip->read(QStringLiteral("content.xml"), kMaxXmlPart, &why);
    if (!contentBytes) return NoDocument(error, why);
    const auto content = ParseXmlTree(*contentBytes, OdfNamespacePrefix, &why);
    if (!content) return NoDocument(error, why);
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
    return BuildOdfDocument(sources, error);
}

std::unique_ptr<QTextDocument> ReadFlatODTDocument(const QByteArray& bytes, QString* error) {
    QString why;
    const auto tree = ParseXmlTree(bytes, OdfNamespacePrefix, &why);
    if (!tree) return NoDocument(error, why);
    if (!tree->child(QLatin1StringView("office:document")))
        return NoDocument(error, QStringLiteral("not a flat OpenDocument file"));
    OdfSources sources;
    sources.content = tree.get();
    return BuildOdfDocument(sources, error);
}
