// Word 2003 XML (w:wordDocument): styles, lists, fonts and the body in one file; pictures as base64 w:binData
// named by the v:imagedata that shows them. Built by the WordprocessingML core.

#include "DocumentBuilding.h"
#include "DocumentReaders.h"
#include "WordMLBuilder.h"

#include <QTextDocument>

using namespace textread;

std::unique_ptr<QTextDocument> ReadWordXMLDocument(const QByteArray& bytes, QString* error) {
    QString why;
    const auto tree = ParseXmlTree(bytes, WordNamespacePrefix, &why);
    if (!tree) return NoDocument(error, why);
    const XmlNode* root = tree->child(QLatin1StringView("w:wordDocument"));
    if (!root) return NoDocument(error, QStringLiteral("not a Word XML document"));

    // Pictures: every w:binData by name (they sit inside the w:pict that uses them, or anywhere before).
    QHash<QString, const XmlNode*> binData;
    std::vector<const XmlNode*> stack{root};
    while (!stack.empty()) {
        const XmlNode* n = stack.back();
        stack.pop_back();
        if (n->name == u"w:binData") {
            binData.insert(n->attr(QLatin1StringView("w:name")), n);
            continue;
        }
        for (const auto& c : n->children)
            if (!c->isText()) stack.push_back(c.get());
    }

    WordMLSources sources;
    sources.document = root;
    sources.styles = root->child(QLatin1StringView("w:styles"));
    sources.numbering = root->child(QLatin1StringView("w:lists"));
    sources.fonts = root->child(QLatin1StringView("w:fonts"));
    sources.image = [&binData](const QString& name) -> QByteArray {
        const XmlNode* data = binData.value(name);
        if (!data) return QByteArray();
        return QByteArray::fromBase64(data->allText().toLatin1());
    };
    return BuildWordMLDocument(sources, error);
}
