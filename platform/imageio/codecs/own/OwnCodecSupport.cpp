// Helpers shared by our own codecs: see OwnCodecSupport.h.
#include "OwnCodecSupport.h"

#include <cstring>

namespace owncodecs {

// Failure sticks: once m_ok is false, has() answers false, so every later read also fails and
// answers zero.
bool ByteCursor::skip(qint64 n) {
    if (!has(n)) {
        m_ok = false;
        return false;
    }
    m_pos += n;
    return true;
}

// The position may equal m_size (at the end) but not pass it; a cursor that has failed stays
// failed even on a valid seek.
bool ByteCursor::seek(qint64 position) {
    if (!m_ok || position < 0 || position > m_size) {
        m_ok = false;
        return false;
    }
    m_pos = position;
    return true;
}

quint8 ByteCursor::u8() {
    // The comma expression records the failure and answers 0.
    if (!has(1)) return m_ok = false, 0;
    return m_data[m_pos++];
}

quint16 ByteCursor::be16() {
    if (!has(2)) return m_ok = false, 0;
    const quint16 v = BE16(m_data + m_pos);
    m_pos += 2;
    return v;
}

quint32 ByteCursor::be32() {
    if (!has(4)) return m_ok = false, 0;
    const quint32 v = BE32(m_data + m_pos);
    m_pos += 4;
    return v;
}

quint64 ByteCursor::be64() {
    if (!has(8)) return m_ok = false, 0;
    const quint64 v = BE64(m_data + m_pos);
    m_pos += 8;
    return v;
}

// The loop stops when fewer than 8 bytes remain, so trailing bytes too short for a box header are
// ignored and the result is still true.
bool ReadBoxes(const uchar* data, qint64 size, std::vector<Box>* boxes, size_t maxBoxes) {
    qint64 pos = 0;
    while (size - pos >= 8) {
        qint64 length = BE32(data + pos);
        const quint32 type = BE32(data + pos + 4);
        qint64 header = 8;
        if (length == 1) {
            if (size - pos < 16) return false;
            const quint64 wide = BE64(data + pos + 8);
            // The length is compared as unsigned before the cast, so a huge 64-bit length cannot
            // turn into a negative qint64.
            if (wide > quint64(size - pos)) return false;
            length = qint64(wide);
            header = 16;
        } else if (length == 0) {
            length = size - pos;
        }
        // Example: a 32-bit length of 5 is below the 8-byte header and fails; a length of 20 at
        // pos 0 records payload offset 8, length 12, and moves pos to 20.
        if (length < header || length > size - pos || boxes->size() >= maxBoxes) return false;
        boxes->push_back({type, pos + header, length - header});
        pos += length;
    }
    return true;
}

qint64 UnpackBits(const uchar* src, qint64 srcLength, uchar* dst, qint64 dstLength) {
    qint64 in = 0;
    qint64 out = 0;
    while (out < dstLength) {
        if (in >= srcLength) return -1;
        // The control byte is read as signed. 0..127 copies n + 1 literal bytes; -1..-127 repeats
        // the next byte 1 - n times, so 0xFD (-3) gives 4 copies; -128 is skipped.
        const int n = qint8(src[in++]);
        if (n >= 0) {
            const qint64 count = n + 1;
            if (count > srcLength - in || count > dstLength - out) return -1;
            std::memcpy(dst + out, src + in, size_t(count));
            in += count;
            out += count;
        } else if (n != -128) {
            const qint64 count = 1 - n;
            if (in >= srcLength || count > dstLength - out) return -1;
            std::memset(dst + out, src[in++], size_t(count));
            out += count;
        }
    }
    // Answers the source bytes consumed, so a caller can find where the next packed block starts.
    return in;
}

namespace {

// A single-frame decoder over a decoding function.
class FunctionDecoder final : public SingleFrameDecoder {
public:
    FunctionDecoder(const ImageFrameInfo& info, DecodeFunction decode)
        : SingleFrameDecoder(info), m_decode(std::move(decode)) {}

protected:
    std::optional<RasterImage> decodeOnlyFrame(QString* error) override { return m_decode(error); }

private:
    DecodeFunction m_decode;
};

}  // namespace

std::unique_ptr<ImageDecoder> MakeSingleFrameDecoder(const ImageFrameInfo& info, DecodeFunction decode) {
    return std::make_unique<FunctionDecoder>(info, std::move(decode));
}

}  // namespace owncodecs
