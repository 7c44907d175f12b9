#pragma once
// Look-ups into a document a reader made, for the text reader tests: block texts in order, the format of the
// run holding some text, tables and their cells, and pictures. Header-only.

#include <QImage>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

namespace doclookups {

// Every block's text in document order (table cells included, cell by cell).
inline QStringList blockTexts(const QTextDocument& doc) {
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) out << b.text();
    return out;
}

inline QTextBlock blockWithText(const QTextDocument& doc, const QString& text) {
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.text() == text) return b;
    return QTextBlock();
}

// Character format of the fragment containing text; nullopt when no single fragment contains it.
inline std::optional<QTextCharFormat> formatOf(const QTextDocument& doc, const QString& text) {
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(text)) return it.fragment().charFormat();
    return std::nullopt;
}

// The first table in document order, however deeply nested; null when there is none.
inline QTextTable* firstTable(const QTextDocument& doc) {
    const std::function<QTextTable*(QTextFrame*)> search = [&](QTextFrame* frame) -> QTextTable* {
        if (auto* table = qobject_cast<QTextTable*>(frame)) return table;
        for (QTextFrame* child : frame->childFrames())
            if (QTextTable* table = search(child)) return table;
        return nullptr;
    };
    return search(doc.rootFrame());
}

// The text of one cell; of every cell, row by row.
inline QString cellText(QTextTable* table, int row, int column) {
    const QTextTableCell cell = table->cellAt(row, column);
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return c.selectedText();
}

inline QStringList cellTexts(QTextTable* table) {
    QStringList texts;
    for (int row = 0; row < table->rows(); ++row)
        for (int column = 0; column < table->columns(); ++column) texts << cellText(table, row, column);
    return texts;
}

// The image formats of the document's pictures, in document order.
inline std::vector<QTextImageFormat> imageFormats(const QTextDocument& doc) {
    std::vector<QTextImageFormat> found;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) found.push_back(it.fragment().charFormat().toImageFormat());
    return found;
}

struct FoundImage {
    QTextImageFormat format;
    QImage image;
};

inline std::optional<FoundImage> firstImage(const QTextDocument& doc) {
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                FoundImage found;
                found.format = it.fragment().charFormat().toImageFormat();
                found.image = doc.resource(QTextDocument::ImageResource, QUrl(found.format.name())).value<QImage>();
                return found;
            }
    return std::nullopt;
}

}  // namespace doclookups
