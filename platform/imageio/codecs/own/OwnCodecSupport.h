#pragma once
// Small helpers shared by our own codecs (BMP, PSD, TGA, SGI, MacPaint, QuickTime image, fax) and the Qt bridge:
// bounds-checked byte reading, the boxes of ISO base media style containers (which the JPEG 2000 reader walks
// too), PackBits, and a decoder for formats that hold one frame.
//
// Everything here is per-call state; safe on any thread. Nothing reads outside the byte ranges it is given.

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ImageCodec.h"
#include "RasterImage.h"

namespace owncodecs {

inline quint16 BE16(const uchar* p) { return quint16((p[0] << 8) | p[1]); }
inline quint32 BE32(const uchar* p) {
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}
inline quint64 BE64(const uchar* p) { return (quint64(BE32(p)) << 32) | BE32(p + 4); }
inline quint16 LE16(const uchar* p) { return quint16(p[0] | (p[1] << 8)); }

// A cursor over a byte range. Every read checks the remaining length; a failed read sets ok to false and
// answers zero, so a parser can read a whole structure and test ok once.
class ByteCursor {
public:
    ByteCursor(const uchar* data, qint64 size) : m_data(data), m_size(size) {}
    qint64 pos() const { return m_pos; }
    qint64 remaining() const { return m_size - m_pos; }
    bool ok() const { return m_ok; }
    bool has(qint64 n) const { return m_ok && n >= 0 && n <= remaining(); }
    const uchar* here() const { return m_data + m_pos; }
    bool skip(qint64 n);
    bool seek(qint64 position);
    quint8 u8();
    quint16 be16();
    quint32 be32();
    quint64 be64();

private:
    const uchar* m_data;
    qint64 m_size;
    qint64 m_pos = 0;
    bool m_ok = true;
};

// A four-character code as the big-endian number files store it.
constexpr quint32 FourCC(const char (&s)[5]) {
    return (quint32(uchar(s[0])) << 24) | (quint32(uchar(s[1])) << 16) | (quint32(uchar(s[2])) << 8) | uchar(s[3]);
}

// One box of an ISO base media style container (JPEG 2000 boxes, QuickTime atoms): a 32-bit big-endian
// length (1: a 64-bit length follows the type; 0: up to the end), a four-character type, then the payload.
struct Box {
    quint32 type = 0;
    qint64 offset = 0;  // of the payload, from the start of the bytes read
    qint64 length = 0;  // of the payload
};
// Appends the boxes of data[0..size) in order. False when a box is shorter than its header or runs past the
// end, or when there are more than maxBoxes; the boxes before that one are kept.
bool ReadBoxes(const uchar* data, qint64 size, std::vector<Box>* boxes, size_t maxBoxes = 4096);

// PackBits (Apple/Adobe run-length): fills dst[0..dstLength) from src[0..srcLength). Answers the number of
// source bytes used, or -1 when the source ends first or a run would overflow dst.
qint64 UnpackBits(const uchar* src, qint64 srcLength, uchar* dst, qint64 dstLength);

// Sets *error (when not null) and answers nullopt / null, for one-line failure returns.
inline void SetError(QString* error, const QString& text) {
    if (error) *error = text;
}

// A decoder for formats with a single frame whose header was read by open.
using DecodeFunction = std::function<std::optional<RasterImage>(QString* error)>;
std::unique_ptr<ImageDecoder> MakeSingleFrameDecoder(const ImageFrameInfo& info, DecodeFunction decode);

// The codecs of this group (each in its own file).
ImageCodec MakeBMPCodec();
ImageCodec MakePSDCodec();
ImageCodec MakeTGACodec();
ImageCodec MakeSGICodec();
ImageCodec MakeMacPaintCodec();
ImageCodec MakeQuickTimeImageCodec();
ImageCodec MakeFaxCodec();
void AppendQtCodecs(std::vector<ImageCodec>& codecs);

}  // namespace owncodecs
