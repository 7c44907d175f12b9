#pragma once
// WordprocessingML into QTextDocument: the core shared by the DOCX reader (Office Open XML, several parts in a
// zip package) and the Word 2003 XML reader (one file). Both vocabularies read through XmlTree with the "w"
// prefix for either namespace, so one builder handles paragraphs, runs, styles, lists, tables and pictures.
//
// Units: twips (1/20 pt), half-points (font sizes) and EMU (12700 per pt) are converted to points.
// Ownership: the builder only reads the trees it is given; the document it answers belongs to the caller.
// Threads: no shared state.

#include "XmlTree.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

class QTextDocument;

namespace textread {

// Maps Word namespaces (2003 and 2006, transitional and strict) to the prefixes the builder expects.
QString WordNamespacePrefix(QStringView uri);

struct WordMLSources {
    const XmlNode* document = nullptr;  // tree holding w:body (document.xml, or the whole Word 2003 file)
    const XmlNode* styles = nullptr;    // w:styles, or null
    const XmlNode* numbering = nullptr; // w:numbering (OOXML) or w:lists (Word 2003), or null
    const XmlNode* fonts = nullptr;     // w:fonts of Word 2003 (w:defaultFonts), or null
    QHash<QString, QString> hyperlinks; // relationship id → link target
    // Picture bytes for a reference: a relationship id (r:embed, r:id) or a Word 2003 binData name.
    std::function<QByteArray(const QString& reference)> image;
};

std::unique_ptr<QTextDocument> BuildWordMLDocument(const WordMLSources& sources, QString* error = nullptr);

} // namespace textread
