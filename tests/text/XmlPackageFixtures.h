#pragma once
// Helpers for the XML document reader tests: zip packages written with libzip, a small PNG made with QImage,
// and look-ups into a read QTextDocument (block texts in order, the format of the run holding some text,
// the first table and the first picture). Header-only; used by one test binary on the main thread.

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <QVariant>
#include <optional>
#include <utility>
#include <vector>
#include <zip.h>

namespace xmlfixtures {

using Entries = std::vector<std::pair<QString, QByteArray>>;

// Writes a zip with the entries in order; stored (not deflated) when store is true. False on any failure.
inline bool writeZip(const QString& path, const Entries& entries, bool store = false) {
    QFile::remove(path);
    int code = 0;
    zip* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z) return false;
    std::vector<QByteArray> keep; // libzip reads the buffers at zip_close
    keep.reserve(entries.size());
    for (const auto& [name, bytes] : entries) {
        keep.push_back(bytes);
        zip_source_t* src = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        if (!src) { zip_discard(z); return false; }
        const zip_int64_t index = zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_OVERWRITE);
        if (index < 0) { zip_source_free(src); zip_discard(z); return false; }
        if (store) zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    return zip_close(z) == 0;
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray pngBytes(int width = 4, int height = 3, QColor color = Qt::red) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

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

inline QTextTable* firstTable(const QTextDocument& doc) {
    std::vector<QTextFrame*> frames{doc.rootFrame()};
    while (!frames.empty()) {
        QTextFrame* f = frames.back();
        frames.pop_back();
        if (auto* t = qobject_cast<QTextTable*>(f)) return t;
        for (QTextFrame* child : f->childFrames()) frames.push_back(child);
    }
    return nullptr;
}

inline QString cellText(QTextTable* table, int row, int column) {
    const QTextTableCell cell = table->cellAt(row, column);
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return c.selectedText();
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

// Elements nested depth levels deep inside the given wrapper text (before + nested + after).
inline QByteArray deeplyNested(const QByteArray& before, const QByteArray& element, int depth, const QByteArray& after) {
    QByteArray out = before;
    out.reserve(before.size() + after.size() + depth * (2 * element.size() + 5));
    for (int i = 0; i < depth; ++i) out += '<' + element + '>';
    for (int i = 0; i < depth; ++i) out += "</" + element + '>';
    return out + after;
}

} // namespace xmlfixtures
