#pragma once
// An image file opened for reading: its type, frames, per-frame size, resolution and properties, and the
// decoded pixels of a frame on request (nothing is decoded until then).
//
// Made from a file or from bytes; shared by std::shared_ptr. Used by one thread at a time.

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QSizeF>
#include <memory>
#include <optional>

#include "ImageCodec.h"
#include "RasterImage.h"

class ImageSource {
public:
    // Null when the file cannot be read or no codec reads it. The reason ("no such file", "not an image file
    // of a known type", a codec's own reason) is given in *error and recorded as the thread's failure reason.
    static std::shared_ptr<ImageSource> createWithURL(const QUrl& url, QString* error = nullptr);
    static std::shared_ptr<ImageSource> createWithData(const QByteArray& bytes, const QString& fileName = {},
                                                       QString* error = nullptr);

    // The first frame of encoded data through the codec registry: as stored, or upright. nullopt when no
    // codec reads the data or the frame cannot be decoded, with the reason in *error and recorded as the
    // thread's failure reason.
    static std::optional<RasterImage> decodeFirstFrame(const QByteArray& bytes, bool upright,
                                                       QString* error = nullptr);

    QString typeIdentifier() const;  // the codec's identifier, e.g. "public.png"
    QString codecName() const;
    int count() const;               // frames
    // The file's bytes as read (shared; they stay valid while the pointer is held), for readers that work
    // on a format's data directly (the JPEG transcoder).
    std::shared_ptr<const ImageBytes> bytes() const { return m_bytes; }

    // Per frame (index out of range: zero/empty values).
    ImageFrameInfo frameInfo(int index) const;
    // The frame's size in points: pixels × 72 / DPI, sides swapped for orientations 5..8 when upright.
    QSizeF sizeInPoints(int index, bool upright) const;
    // The properties map of a frame, with PixelWidth, PixelHeight, DPIWidth, DPIHeight, Orientation and
    // HasAlpha always present.
    QVariantMap propertiesAtIndex(int index) const;

    // The pixels of a frame, decoded at every call; upright applies the EXIF orientation. On failure the
    // reason is given in *error and recorded as the thread's failure reason.
    std::optional<RasterImage> createImageAtIndex(int index, bool upright, QString* error = nullptr);
    // True when the codec decodes reduced pictures band by band (TIFF).
    bool decodesReduced() const { return m_decoder && m_decoder->decodesReduced(); }
    // The same reduced by a whole factor where the codec can (see ImageDecoder::decodeFrameReduced).
    std::optional<RasterImage> createReducedImageAtIndex(int index, int denominator, bool upright,
                                                         QString* error = nullptr);

private:
    ImageSource() = default;
    const ImageCodec* m_codec = nullptr;
    std::shared_ptr<const ImageBytes> m_bytes;
    std::unique_ptr<ImageDecoder> m_decoder;
};

// An image file being written: images added with their properties, then the bytes.
class ImageDestination {
public:
    // Null when the layer writes no such type ("the destination cannot be made").
    static std::unique_ptr<ImageDestination> create(const QString& typeIdentifier);
    bool addImage(const RasterImage& image, const QVariantMap& properties);
    bool finalize(QByteArray* out);

private:
    std::unique_ptr<ImageEncoder> m_encoder;
};
