#pragma once
// A compact element tree read with QXmlStreamReader, for the XML document readers (WordprocessingML, ODF).
//
// Element and attribute names are normalised to "prefix:local" with a prefix chosen by the caller from the
// namespace URI (so the ODF and OpenOffice 1.x namespaces, or Word 2003 and 2007 ones, read the same); names
// in namespaces the caller does not know get the prefix "?", names without a namespace have none.
// Parsing is bounded: nesting deeper than maxDepth or more than maxNodes nodes fails the parse (no recursion
// happens while parsing; the builders walk at most maxDepth levels).
// Ownership: a node owns its children. Threads: no shared state.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace textread {

struct XmlNode {
    QString name;                      // "w:p"; empty for a text node
    QString text;                      // character data of a text node
    std::vector<std::pair<QString, QString>> attributes;
    std::vector<std::unique_ptr<XmlNode>> children;

    bool isText() const { return name.isEmpty(); }
    QString attr(QLatin1StringView key) const;
    bool hasAttr(QLatin1StringView key) const;
    // First child element with this name, or null.
    const XmlNode* child(QLatin1StringView childName) const;
    // Concatenated character data of this node and its descendants.
    QString allText() const;
};

struct XmlParseLimits {
    int maxDepth = 256;
    qint64 maxNodes = 2'000'000; // elements plus text nodes; a 300-page document has a few hundred thousand
};

// Maps a namespace URI to the prefix used in normalised names; return an empty string for unknown URIs.
using NamespacePrefixer = std::function<QString(QStringView uri)>;

// Null (with a reason) when the XML is malformed or exceeds the limits.
std::unique_ptr<XmlNode> ParseXmlTree(const QByteArray& xml, const NamespacePrefixer& prefixer,
                                      QString* error = nullptr, XmlParseLimits limits = {});

} // namespace textread
