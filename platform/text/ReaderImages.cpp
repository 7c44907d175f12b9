/*
 * Turns picture bytes from documents into QImages and places them in a QTextDocument.
 * DecodeDocumentImage checks the pixel count from the header before decoding. DocumentImageCache
 * decodes each key once within one document's total pixel budget. Callers pass the name and image
 * that get() returns to InsertDocumentImage, which inserts nothing for a null image.
 */
#include "ReaderImages.h"

#include "PrintedImageHandler.h"

#include <QBuffer>
#include <QImageReader>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

namespace textread {

QImage DecodeDocumentImage(const QByteArray& bytes) {
    if (bytes.isEmpty()) return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return QImage();
    // The product is taken in qint64 so that large dimensions such as 50000 x 50000 cannot
    // overflow int.
    if (qint64(size.width()) * size.height() > kMaxDocumentImagePixels) return QImage();
    // Asked before reading: the reader forgets it afterwards.
    const QString sourceFormat = QString::fromLatin1(reader.format()).toLower();
    QImage image;
    if (!reader.read(&image)) return QImage();
    // The printer keeps pictures from lossless sources lossless.
    image.setText(kPictureSourceFormatKey, sourceFormat);
    return image;
}

std::pair<QString, QImage> DocumentImageCache::get(const QString& key, const std::function<QByteArray()>& fetch) {
    const QString name = QStringLiteral("docimage:") + key;
    if (auto it = m_images.constFind(key); it != m_images.constEnd()) return {name, *it};
    QImage image;
    // Once the budget is used up, fetch is not called at all. A picture that would overrun the
    // budget is dropped, but a smaller later one can still fit: with 100M pixels used, a 30M
    // picture is dropped and a 15M one is kept.
    if (m_pixels < kMaxDocumentTotalPixels) {
        image = DecodeDocumentImage(fetch());
        const qint64 pixels = qint64(image.width()) * image.height();
        if (m_pixels + pixels > kMaxDocumentTotalPixels) image = QImage();
        else m_pixels += pixels;
    }
    m_images.insert(key, image); // a failed picture is remembered too, so it is not fetched again
    return {name, image};
}

void InsertDocumentImage(QTextCursor& cursor, const QString& resourceName, const QImage& image, qreal widthPt,
                         qreal heightPt) {
    if (image.isNull()) return;
    QTextDocument* doc = cursor.document();
    const QUrl url(resourceName);
    // The resource is added only once, so every insertion of the same name shares one image.
    if (!doc->resource(QTextDocument::ImageResource, url).isValid())
        doc->addResource(QTextDocument::ImageResource, url, image);
    if (widthPt <= 0 || heightPt <= 0) {
        // The picture's own size: its resolution when it records one, else 96 dpi.
        const qreal dpmX = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() : 96 / 0.0254;
        const qreal dpmY = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() : 96 / 0.0254;
        widthPt = image.width() / dpmX / 0.0254 * 72;
        heightPt = image.height() / dpmY / 0.0254 * 72;
    }
    QTextImageFormat format;
    format.setName(url.toString());
    format.setWidth(widthPt);
    format.setHeight(heightPt);
    cursor.insertImage(format);
}

} // namespace textread
