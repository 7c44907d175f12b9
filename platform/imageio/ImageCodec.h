#pragma once
// The codec interface behind ImageSource and ImageDestination, and the registry that finds a codec for a
// file: magic bytes first, the file name's extension second (only for formats without a signature).
//
// Threads: the registry is built once and read-only afterwards. Decoders and encoders are made per file
// and used by one thread at a time; codecs keep no state between calls, so different files decode on
// different threads at once. Codecs never throw out of their functions and never let a C library exit or
// longjmp past C++ frames.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "RasterImage.h"

// The bytes of one file. Held by shared pointer so that decoders can keep them (a mapped file stays mapped).
struct ImageBytes {
    const uchar* data = nullptr;
    qsizetype size = 0;
    QString fileName;                 // the file's name (for error texts and extension tests); may be empty
    std::shared_ptr<void> keepAlive;  // owner of data
    static std::shared_ptr<const ImageBytes> fromByteArray(const QByteArray& bytes, const QString& fileName = {});
    // Maps the file (or reads it when it cannot be mapped); null when it cannot be opened or is empty.
    static std::shared_ptr<const ImageBytes> fromFile(const QString& path);
};

// What a decoder knows of a frame without decoding its pixels.
struct ImageFrameInfo {
    int width = 0;   // pixels, as stored (before orientation)
    int height = 0;
    double dpiX = 72;
    double dpiY = 72;
    bool hasAlpha = false;
    int orientation = 1;      // EXIF 1..8
    QVariantMap properties;   // ImageProperty keys; a decoder fills what its format holds
};

class ImageDecoder {
public:
    virtual ~ImageDecoder() = default;
    virtual int frameCount() const = 0;
    // Header information only; index in 0..frameCount()-1.
    virtual ImageFrameInfo frameInfo(int index) const = 0;
    // The pixels of a frame as stored (no orientation applied). nullopt with *error set on failure.
    virtual std::optional<RasterImage> decodeFrame(int index, QString* error) = 0;
    // True when decodeFrameReduced makes smaller pictures without holding the whole one.
    virtual bool decodesReduced() const { return false; }
    // The frame reduced by a whole factor (about ceil(side / denominator) pixels a side, area averaged) where
    // the format allows it; any frame the decoder cannot reduce comes whole. The default decodes whole.
    virtual std::optional<RasterImage> decodeFrameReduced(int index, int denominator, QString* error) {
        (void)denominator;
        return decodeFrame(index, error);
    }
};

// The decoder of a format that holds one frame: its header information is read when the file is opened,
// its pixels by decodeOnlyFrame. Any index but 0 answers empty information and fails with "no such frame".
class SingleFrameDecoder : public ImageDecoder {
public:
    explicit SingleFrameDecoder(ImageFrameInfo info) : m_info(std::move(info)) {}
    int frameCount() const final { return 1; }
    ImageFrameInfo frameInfo(int index) const final { return index == 0 ? m_info : ImageFrameInfo{}; }
    std::optional<RasterImage> decodeFrame(int index, QString* error) final {
        if (index == 0) return decodeOnlyFrame(error);
        if (error) *error = QStringLiteral("no such frame");
        return std::nullopt;
    }

protected:
    // The pixels of the frame as stored; nullopt with *error set on failure.
    virtual std::optional<RasterImage> decodeOnlyFrame(QString* error) = 0;
    const ImageFrameInfo m_info;
};

class ImageEncoder {
public:
    virtual ~ImageEncoder() = default;
    // Adds one image; false when this format cannot hold it (for instance a second image in a one-image
    // format) or the image is unusable.
    virtual bool addImage(const RasterImage& image, const QVariantMap& properties) = 0;
    // Encodes everything added; false when nothing was added or encoding failed.
    virtual bool finalize(QByteArray* out) = 0;
};

struct ImageCodec {
    QString name;              // short name, e.g. "jpeg"
    QString typeIdentifier;    // e.g. "public.jpeg"
    QStringList extensions;    // lower case, no dot
    // True when the first bytes (at most 64, fewer for short files) are this format's. Null for formats
    // without a signature: those are chosen by extension only.
    std::function<bool(const uchar* head, qsizetype length)> sniff;
    // Reads the headers and answers a decoder, or null with *error set. Must not decode pixels.
    std::function<std::unique_ptr<ImageDecoder>(std::shared_ptr<const ImageBytes> bytes, QString* error)> open;
    // Null for formats the layer does not write.
    std::function<std::unique_ptr<ImageEncoder>()> createEncoder;
    // The name of a codec whose signature this format shares (camera raws in TIFF containers): a file with
    // that signature and one of this codec's extensions is given to this codec.
    QString containerCodec;
};

class ImageCodecRegistry {
public:
    static const ImageCodecRegistry& instance();
    const std::vector<ImageCodec>& codecs() const { return m_codecs; }
    // The codec for these bytes: the first whose sniff accepts them (unless a codec whose container that is
    // lists the file's extension), else the first without a signature whose extensions hold the file name's
    // extension. Null when none; disabled codecs are skipped.
    const ImageCodec* codecFor(const ImageBytes& bytes) const;
    // The codec that writes a type identifier; null when none does.
    const ImageCodec* encoderFor(const QString& typeIdentifier) const;
    const ImageCodec* byName(const QString& name) const;

    // Test switch: turns a codec's reading off (true) or on again.
    static void SetReaderDisabledForTesting(const QString& name, bool disabled);

    // A registry over the given codecs only (tests of the lookup rules); instance() is the layer's own.
    explicit ImageCodecRegistry(std::vector<ImageCodec> codecs) : m_codecs(std::move(codecs)) {}

private:
    ImageCodecRegistry();
    std::vector<ImageCodec> m_codecs;
};

// Each group of codecs appends its entries; the registry calls them in this order.
void AppendCoreCodecs(std::vector<ImageCodec>& codecs);       // JPEG
void AppendLibraryCodecs(std::vector<ImageCodec>& codecs);    // PNG, TIFF, GIF, WebP
void AppendOwnCodecs(std::vector<ImageCodec>& codecs);        // PSD, TGA, SGI, MacPaint, QuickTime image, Qt formats, fax
void AppendExtraCodecs(std::vector<ImageCodec>& codecs);      // JPEG 2000, OpenEXR, camera raw, HEIF
