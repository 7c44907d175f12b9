#include "JPEGHeader.h"

#include <cmath>
#include <cstdint>

namespace {

class Bytes {
public:
    Bytes(const unsigned char* data, size_t size, bool bigEndian = true) : m_data(data), m_size(size), m_big(bigEndian) {}
    size_t size() const { return m_size; }
    bool has(size_t offset, size_t count) const { return offset <= m_size && count <= m_size - offset; }
    unsigned u8(size_t offset) const { return has(offset, 1) ? m_data[offset] : 0; }
    unsigned u16(size_t offset) const {
        if (!has(offset, 2)) return 0;
        return m_big ? (m_data[offset] << 8) | m_data[offset + 1] : (m_data[offset + 1] << 8) | m_data[offset];
    }
    uint32_t u32(size_t offset) const {
        if (!has(offset, 4)) return 0;
        const uint32_t hi = u16(m_big ? offset : offset + 2), lo = u16(m_big ? offset + 2 : offset);
        return (hi << 16) | lo;
    }
    bool startsWith(size_t offset, const char* text, size_t length) const {
        if (!has(offset, length)) return false;
        for (size_t i = 0; i < length; ++i)
            if (m_data[offset + i] != static_cast<unsigned char>(text[i])) return false;
        return true;
    }
    Bytes sub(size_t offset, bool bigEndian) const { return Bytes(m_data + offset, m_size - offset, bigEndian); }

private:
    const unsigned char* m_data;
    size_t m_size;
    bool m_big;
};

bool IsFrameHeader(unsigned marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

void ReadJFIF(const Bytes& segment, JPEGHeader& header) {
    if (!segment.startsWith(0, "JFIF\0", 5) || !segment.has(7, 5)) return;
    const unsigned units = segment.u8(7);
    const double x = segment.u16(8), y = segment.u16(10);
    if (x <= 0 || y <= 0) return;
    if (units == 1) {
        header.xDPI = x;
        header.yDPI = y;
    } else if (units == 2) {
        header.xDPI = x * 2.54;
        header.yDPI = y * 2.54;
    }
}

double Rational(const Bytes& tiff, uint32_t offset) {
    const double numerator = tiff.u32(offset), denominator = tiff.u32(offset + 4);
    return denominator > 0 ? numerator / denominator : 0;
}

void ReadExif(const Bytes& segment, JPEGHeader& header, bool haveJFIFDensity) {
    if (!segment.startsWith(0, "Exif\0\0", 6)) return;
    const Bytes probe = segment.sub(6, true);
    bool bigEndian;
    if (probe.startsWith(0, "MM", 2))
        bigEndian = true;
    else if (probe.startsWith(0, "II", 2))
        bigEndian = false;
    else
        return;
    const Bytes tiff = segment.sub(6, bigEndian);
    if (tiff.u16(2) != 42) return;
    const uint32_t ifd = tiff.u32(4);
    const unsigned count = tiff.u16(ifd);
    double xResolution = 0, yResolution = 0;
    unsigned unit = 2;  // inches unless stated
    for (unsigned i = 0; i < count; ++i) {
        const size_t entry = size_t(ifd) + 2 + size_t(i) * 12;
        if (!tiff.has(entry, 12)) break;
        const unsigned tag = tiff.u16(entry);
        if (tag == 0x0112) {
            const unsigned value = tiff.u16(entry + 8);
            if (value >= 1 && value <= 8) header.orientation = static_cast<int>(value);
        } else if (tag == 0x011A) {
            xResolution = Rational(tiff, tiff.u32(entry + 8));
        } else if (tag == 0x011B) {
            yResolution = Rational(tiff, tiff.u32(entry + 8));
        } else if (tag == 0x0128) {
            unit = tiff.u16(entry + 8);
        }
    }
    if (haveJFIFDensity || xResolution <= 0 || yResolution <= 0 || (unit != 2 && unit != 3)) return;
    const double scale = unit == 3 ? 2.54 : 1.0;
    header.xDPI = xResolution * scale;
    header.yDPI = yResolution * scale;
}

}  // namespace

std::optional<JPEGHeader> ReadJPEGHeader(const QByteArray& data) {
    const Bytes bytes(reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size()));
    if (bytes.u8(0) != 0xFF || bytes.u8(1) != 0xD8) return std::nullopt;
    JPEGHeader header;
    bool haveFrame = false;
    bool haveJFIFDensity = false;
    size_t pos = 2;
    while (bytes.has(pos, 2)) {
        if (bytes.u8(pos) != 0xFF) return std::nullopt;
        unsigned marker = bytes.u8(pos + 1);
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        pos += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (marker == 0xD9 || marker == 0xDA) break;                          // end of image, start of scan
        const unsigned length = bytes.u16(pos);
        if (length < 2 || !bytes.has(pos, length)) return std::nullopt;
        const Bytes body(reinterpret_cast<const unsigned char*>(data.constData()) + pos + 2, length - 2);
        if (IsFrameHeader(marker) && !haveFrame && body.has(0, 6)) {
            header.bitsPerComponent = static_cast<int>(body.u8(0));
            header.height = static_cast<int>(body.u16(1));
            header.width = static_cast<int>(body.u16(3));
            header.components = static_cast<int>(body.u8(5));
            haveFrame = true;
        } else if (marker == 0xE0) {
            ReadJFIF(body, header);
            haveJFIFDensity = header.xDPI > 0;
        } else if (marker == 0xE1) {
            ReadExif(body, header, haveJFIFDensity);
        } else if (marker == 0xEE && body.startsWith(0, "Adobe", 5)) {
            header.adobe = true;
        }
        pos += length;
    }
    if (!haveFrame || header.width <= 0 || header.height <= 0) return std::nullopt;
    return header;
}
