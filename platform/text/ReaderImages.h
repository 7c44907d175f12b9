#pragma once
// Pictures embedded in documents (DOCX media, Word XML binData, ODF Pictures/ and binary-data), turned into
// QTextDocument image resources. Bounded: the pixel count is checked from the header before decoding.
// Sizes are in points (the text documents are laid out at 72 units per inch). Threads: no shared state.

#include <QByteArray>
#include <QImage>
#include <QHash>
#include <QString>
#include <functional>
#include <utility>

class QTextCursor;

namespace textread {

// Largest picture decoded from a document, and all distinct pictures of one document together, in pixels.
constexpr qint64 kMaxDocumentImagePixels = qint64(40) * 1000 * 1000;
constexpr qint64 kMaxDocumentTotalPixels = qint64(120) * 1000 * 1000;

// The decoded picture, or a null image when the bytes are not a picture Qt reads or are too large.
QImage DecodeDocumentImage(const QByteArray& bytes);

// Decodes each referenced picture of one document once, within the document's pixel budget. A picture shown
// many times is one resource (and one decode); pictures past the budget are left out.
class DocumentImageCache {
public:
    // The resource name and image for key; fetch supplies the bytes the first time. Null image: leave it out.
    std::pair<QString, QImage> get(const QString& key, const std::function<QByteArray()>& fetch);

private:
    QHash<QString, QImage> m_images;
    qint64 m_pixels = 0;
};

// Adds image as the resource named resourceName of the cursor's document (unless already present) and
// inserts it at the cursor. widthPt/heightPt ≤ 0 mean the picture's own size at its resolution.
void InsertDocumentImage(QTextCursor& cursor, const QString& resourceName, const QImage& image, qreal widthPt,
                         qreal heightPt);

} // namespace textread
