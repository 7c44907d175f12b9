#pragma once
// OpenDocument text into QTextDocument: the core shared by the packaged reader (.odt, .ott, and OpenOffice 1.x
// .sxw, .stw) and the flat reader (.fodt). Both ODF 1.x and OpenOffice 1.x namespaces read through XmlTree
// with the same prefixes (office, style, text, table, draw, fo, svg, xlink), so one builder serves all kinds.
//
// Units: ODF lengths (cm, mm, in, pt, pc, px) are converted to points.
// Ownership: the builder only reads the trees it is given; the document it answers belongs to the caller.
// Threads: no shared state.

#include "XmlTree.h"

#include <QString>
#include <functional>
#include <memory>

class QTextDocument;

namespace textread {

QString OdfNamespacePrefix(QStringView uri);

struct OdfSources {
    const XmlNode* content = nullptr; // office:document-content, or office:document of a flat file
    const XmlNode* styles = nullptr;  // office:document-styles, or null (a flat file has them in content)
    // Bytes of a picture in the package by its path ("Pictures/x.png"); may be empty for flat files.
    std::function<QByteArray(const QString& path)> image;
};

std::unique_ptr<QTextDocument> BuildOdfDocument(const OdfSources& sources, QString* error = nullptr);

} // namespace textread
