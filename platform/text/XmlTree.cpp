/*
 * Builds an owned element tree from XML bytes with QXmlStreamReader and answers lookups on it.
 * ParseXmlTree handles reader events in one loop and keeps a stack of open nodes under a synthetic
 * "#document" root. Each start tag appends a child to the top node and pushes it, each end tag
 * pops it, and character data joins the top node's last text child. A NameTable that lives for one
 * parse turns each namespace URI and local name into a shared "prefix:local" string, for elements
 * and attributes alike. The lookup methods scan linearly and return the first match.
 */
#include "XmlTree.h"

#include <QXmlStreamReader>

namespace textread {

// Returns the first attribute with this normalised name. An absent attribute and an empty value
// both give an empty string; hasAttr tells them apart.
QString XmlNode::attr(QLatin1StringView key) const {
    for (const auto& [k, v] : attributes)
        if (k == key) return v;
    return QString();
}

bool XmlNode::hasAttr(QLatin1StringView key) const {
    for (const auto& entry : attributes)
        if (entry.first == key) return true;
    return false;
}

const XmlNode* XmlNode::child(QLatin1StringView childName) const {
    for (const auto& c : children)
        if (c->name == childName) return c.get();
    return nullptr;
}

QString XmlNode::allText() const {
    if (isText()) return text;
    QString out;
    // Iterative walk: trees are depth-bounded, but this keeps the call cheap for any caller.
    std::vector<const XmlNode*> stack{this};
    while (!stack.empty()) {
        const XmlNode* n = stack.back();
        stack.pop_back();
        if (n->isText()) { out += n->text; continue; }
        // Children are pushed in reverse so the first child is popped next, which keeps the text
        // in document order: <a>x<b>y</b>z</a> gives "xyz".
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(it->get());
    }
    return out;
}

namespace {

// Normalised names, shared: a document repeats a few dozen names millions of times, and shared QStrings
// keep one allocation per distinct name.
class NameTable {
public:
    explicit NameTable(const NamespacePrefixer& prefixer) : m_prefixer(prefixer) {}
    QString name(QStringView uri, QStringView local) {
        // The key joins the URI and the local name; a hit returns the cached QString, so each
        // repeat shares its buffer.
        QString key = uri.toString() + QLatin1Char(' ') + local.toString();
        if (auto it = m_names.constFind(key); it != m_names.constEnd()) return *it;
        QString out;
        if (uri.isEmpty()) {
            out = local.toString();
        } else {
            QString prefix = m_prefixer(uri);
            // An unknown URI still gets a prefix, so "?:x" cannot collide with an unprefixed "x".
            if (prefix.isEmpty()) prefix = QStringLiteral("?");
            out = prefix + QLatin1Char(':') + local.toString();
        }
        m_names.insert(std::move(key), out);
        return out;
    }

private:
    // Held by reference, so the prefixer must outlive the table; in ParseXmlTree both live for the
    // one call.
    const NamespacePrefixer& m_prefixer;
    QHash<QString, QString> m_names;
};

} // namespace

std::unique_ptr<XmlNode> ParseXmlTree(const QByteArray& xml, const NamespacePrefixer& prefixer, QString* error,
                                      XmlParseLimits limits) {
    auto fail = [&](const QString& why) -> std::unique_ptr<XmlNode> {
        if (error) *error = why;
        return nullptr;
    };
    QXmlStreamReader reader(xml);
    auto root = std::make_unique<XmlNode>();
    root->name = QStringLiteral("#document");
    std::vector<XmlNode*> stack{root.get()};
    qint64 nodes = 0;
    NameTable names(prefixer);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // The stack size counts the root. With maxDepth 256, the stack holds 257 entries when
            // the 257th nested element starts, so that element fails.
            if (int(stack.size()) > limits.maxDepth) return fail(QStringLiteral("XML nested too deeply"));
            if (++nodes > limits.maxNodes) return fail(QStringLiteral("XML has too many elements"));
            auto node = std::make_unique<XmlNode>();
            node->name = names.name(reader.namespaceUri(), reader.name());
            const QXmlStreamAttributes attrs = reader.attributes();
            node->attributes.reserve(size_t(attrs.size()));
            for (const QXmlStreamAttribute& a : attrs)
                node->attributes.emplace_back(names.name(a.namespaceUri(), a.name()),
                                              a.value().toString());
            XmlNode* raw = node.get();
            stack.back()->children.push_back(std::move(node));
            stack.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            // Keeps the root on the stack, so stack.back() stays valid for any later event.
            if (stack.size() > 1) stack.pop_back();
            break;
        case QXmlStreamReader::Characters: {
            // Counted once per Characters event, even when the chunk merges into an existing text
            // node, so text split by entity references counts more than once.
            if (++nodes > limits.maxNodes) return fail(QStringLiteral("XML has too many nodes"));
            XmlNode* parent = stack.back();
            // Adjacent character chunks (text, CDATA, entity references) join into one text node.
            if (!parent->children.empty() && parent->children.back()->isText()) {
                parent->children.back()->text += reader.text();
            } else {
                auto node = std::make_unique<XmlNode>();
                node->text = reader.text().toString();
                parent->children.push_back(std::move(node));
            }
            break;
        }
        default:
            break;
        }
    }
    // atEnd also becomes true on an error, so a parse error ends the loop and the partial tree is
    // dropped here.
    if (reader.hasError())
        return fail(QStringLiteral("malformed XML: %1").arg(reader.errorString()));
    return root;
}

} // namespace textread
