// Office Open XML word processing packages (.docx, .docm, .dotx, .dotm): the main document part, its styles,
// numbering and relationships are read from the zip package and built by the WordprocessingML core.

#include "DocumentBuilding.h"
#include "DocumentReaders.h"
#include "WordMLBuilder.h"
#include "ZipArchive.h"

#include <QDir>
#include <QTextDocument>

using namespace textread;

namespace {

// XML parts larger than this are refused (document.xml of a very long book is a few tens of MiB).
constexpr qint64 kMaxXmlPart = qint64(128) * 1024 * 1024;
// Media parts above this size are not read; the image callback then gives an empty byte array.
constexpr qint64 kMaxMediaPart = qint64(64) * 1024 * 1024;

// One entry of a .rels part: target holds the resolved part name, or the raw target text when the
// relationship is external.
struct Relationship {
    QString type, target;
    bool external = false;
};

// A leading slash makes the target absolute; otherwise it is taken relative to baseFolder. Any
// "../" left at the front after cleaning is dropped, so the result never starts above the package
// root: folder "word" with "../customXml/item1.xml" gives "customXml/item1.xml", and folder ""
// with "../x" gives "x".
QString resolvePartName(const QString& baseFolder, const QString& target) {
    QString path = target.startsWith(u'/') ? target.mid(1) : (baseFolder.isEmpty() ? target : baseFolder + u'/' + target);
    path = QDir::cleanPath(path);
    while (path.startsWith(QLatin1StringView("../"))) path = path.mid(3);
    return path;
}

// Relationships of a part: id → (type, part name resolved against the part's folder).
QHash<QString, Relationship> readRelationships(const ZipArchive& zip, const QString& partName) {
    QHash<QString, Relationship> out;
    const qsizetype slash = partName.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : partName.left(slash);
    const QString file = partName.mid(slash + 1);
    // For "word/document.xml" this is "word/_rels/document.xml.rels"; for the empty name (the
    // package itself) it is "_rels/.rels".
    const QString relsName = (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/") + file +
                             QStringLiteral(".rels");
    const auto bytes = zip.read(relsName, kMaxXmlPart);
    // A missing or unparsable .rels part gives an empty map, not an error.
    if (!bytes) return out;
    const auto tree = ParseXmlTree(*bytes, WordNamespacePrefix);
    if (!tree) return out;
    const XmlNode* root = tree->child(QLatin1StringView("rel:Relationships"));
    if (!root) return out;
    for (const auto& c : root->children) {
        if (c->name != u"rel:Relationship") continue;
        Relationship r;
        r.type = c->attr(QLatin1StringView("Type"));
        r.external = c->attr(QLatin1StringView("TargetMode")).compare(u"External", Qt::CaseInsensitive) == 0;
        const QString target = c->attr(QLatin1StringView("Target"));
        r.target = r.external ? target : resolvePartName(folder, target);
        // With duplicate Ids, QHash::insert keeps the last one read.
        out.insert(c->attr(QLatin1StringView("Id")), r);
    }
    return out;
}

// Matching only the end of the type lets relationship type URIs with different namespace stems
// match alike. Gives an empty string when no internal relationship matches.
QString targetOfType(const QHash<QString, Relationship>& rels, QStringView typeSuffix) {
    for (const Relationship& r : rels)
        if (!r.external && r.type.endsWith(typeSuffix)) return r.target;
    return QString();
}

} // namespace

std::unique_ptr<QTextDocument> ReadDOCXDocument(const QString& path, QString* error) {
    QString why;
    const auto zip = ZipArchive::openFile(path, &why);
    if (!zip) return NoDocument(error, why);

    // The package's root relationships name the main part; when none does, or that part is absent
    // from the zip, the usual name is tried.
    QString mainPart = targetOfType(readRelationships(*zip, QString()), u"/officeDocument");
    if (mainPart.isEmpty() || !zip->contains(mainPart)) mainPart = QStringLiteral("word/document.xml");
    const auto documentBytes = zip->read(mainPart, kMaxXmlPart, &why);
    if (!documentBytes) return NoDocument(error, why);
    const auto documentTree = ParseXmlTree(*documentBytes, WordNamespacePrefix, &why);
    if (!documentTree) return NoDocument(error, why);

    const QHash<QString, Relationship> rels = readRelationships(*zip, mainPart);
    // Folder of the main part ("word" for "word/document.xml"), against which the styles.xml and
    // numbering.xml fallbacks are resolved.
    const QString folder = mainPart.contains(u'/') ? mainPart.left(mainPart.lastIndexOf(u'/')) : QString();
    auto auxiliary = [&](QStringView typeSuffix, const QString& fallback) -> std::unique_ptr<XmlNode> {
        QString part = targetOfType(rels, typeSuffix);
        if (part.isEmpty()) part = resolvePartName(folder, fallback);
        const auto bytes = zip->read(part, kMaxXmlPart);
        // Styles and numbering are optional; a damaged one leaves the text in default formatting.
        return bytes ? ParseXmlTree(*bytes, WordNamespacePrefix) : nullptr;
    };
    const auto stylesTree = auxiliary(u"/styles", QStringLiteral("styles.xml"));
    const auto numberingTree = auxiliary(u"/numbering", QStringLiteral("numbering.xml"));

    WordMLSources sources;
    sources.document = documentTree.get();
    sources.styles = stylesTree ? stylesTree->child(QLatin1StringView("w:styles")) : nullptr;
    sources.numbering = numberingTree ? numberingTree->child(QLatin1StringView("w:numbering")) : nullptr;
    // Hyperlink targets by relationship id: external ones keep their URL text, internal ones are
    // resolved part names.
    for (auto it = rels.constBegin(); it != rels.constEnd(); ++it)
        if (it->type.endsWith(u"/hyperlink")) sources.hyperlinks.insert(it.key(), it->target);
    const ZipArchive* archive = zip.get();
    // Captures rels and the archive, both owned by this function, so the callback is usable only
    // until BuildWordMLDocument returns. Unknown or external ids and unreadable parts give an
    // empty array.
    sources.image = [&rels, archive](const QString& id) -> QByteArray {
        const auto it = rels.constFind(id);
        if (it == rels.constEnd() || it->external) return QByteArray();
        return archive->read(it->target, kMaxMediaPart).value_or(QByteArray());
    };
    return BuildWordMLDocument(sources, error);
}
