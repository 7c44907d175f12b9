/*
 * Walks the JPEG marker segments after the start-of-image marker, up to the first scan or the end
 * of image, and fills a JPEGHeader from the first frame header, the JFIF APP0 density, the EXIF
 * APP1 orientation and resolution, and any Adobe APP14 marker. Every read goes through Bytes, so a
 * truncated file or a wrong segment length yields zeros or a rejection. JFIF density wins over
 * EXIF resolution, and segment order matters for this: an EXIF resolution read first is
 * overwritten by a later JFIF segment that states units.
 */
#include "JPEGHeader.h"

#include <cstdint>

#include "ExifBlock.h"

namespace {

// A bounds-checked big-endian view of JPEG bytes: reads past the end answer zero.
class Bytes {
public:
    Bytes(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}
    // Checks offset first and then compares count against m_size - offset, so offset + count is
    // never computed and cannot overflow.
    bool has(size_t offset, size_t count) const { return offset <= m_size && count <= m_size - offset; }
    unsigned u8(size_t offset) const { return has(offset, 1) ? m_data[offset] : 0; }
    unsigned u16(size_t offset) const { return has(offset, 2) ? (m_data[offset] << 8) | m_data[offset + 1] : 0; }
    bool startsWith(size_t offset, const char* text, size_t length) const {
        if (!has(offset, length)) return false;
        for (size_t i = 0; i < length; ++i)
            if (m_data[offset + i] != static_cast<unsigned char>(text[i])) return false;
        return true;
    }

private:
    const unsigned char* m_data;
    size_t m_size;
};

bool IsFrameHeader(unsigned marker) {
    // Start-of-frame markers are 0xC0 to 0xCF, except 0xC4, 0xC8 and 0xCC, which carry other
    // segments.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

void ReadJFIF(const Bytes& segment, JPEGHeader& header) {
    // Units are at byte 7 and the X and Y densities are at bytes 8 to 11. Units 2 means dots per
    // centimetre: 118 gives 299.72 dpi.
    if (!segment.startsWith(0, "JFIF\0", 5) || !segment.has(7, 5)) return;
    const unsigned units = segment.u8(7);
    const double x = segment.u16(8), y = segment.u16(10);
    // A zero density leaves DPI at 0, which means no resolution is stated.
    if (x <= 0 || y <= 0) return;
    if (units == 1) {
        header.xDPI = x;
        header.yDPI = y;
    } else if (units == 2) {
        header.xDPI = x * 2.54;
        header.yDPI = y * 2.54;
    }
}

// Orientation and resolution from an APP1 "Exif" segment; the resolution only when JFIF stated none.
void ReadExif(const QByteArray& segment, JPEGHeader& header, bool haveJFIFDensity) {
    static const QByteArray kPrefix("Exif\0\0", 6);
    if (!segment.startsWith(kPrefix)) return;
    const std::optional<ExifBlock::Summary> exif = ExifBlock::Read(ExifBlock::StripExifHeader(segment));
    if (!exif) return;
    if (exif->orientation) header.orientation = exif->orientation;
    if (haveJFIFDensity || exif->dpiX() <= 0 || exif->dpiY() <= 0) return;
    header.xDPI = exif->dpiX();
    header.yDPI = exif->dpiY();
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
        // A byte other than a marker where a marker is expected rejects the data.
        if (bytes.u8(pos) != 0xFF) return std::nullopt;
        unsigned marker = bytes.u8(pos + 1);
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        pos += 2;
        // These markers stand alone, with no length field after them.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (marker == 0xD9 || marker == 0xDA) break;                          // end of image, start of scan
        const unsigned length = bytes.u16(pos);
        // The length counts its own two bytes. A length below 2 would stop pos from advancing past
        // the segment.
        if (length < 2 || !bytes.has(pos, length)) return std::nullopt;
        const Bytes body(reinterpret_cast<const unsigned char*>(data.constData()) + pos + 2, length - 2);
        // Only the first frame header counts. Its first 6 bytes are precision, height, width and
        // components.
        if (IsFrameHeader(marker) && !haveFrame && body.has(0, 6)) {
            header.bitsPerComponent = static_cast<int>(body.u8(0));
            header.height = static_cast<int>(body.u16(1));
            header.width = static_cast<int>(body.u16(3));
            header.components = static_cast<int>(body.u8(5));
            haveFrame = true;
        } else if (marker == 0xE0) {
            ReadJFIF(body, header);
            // Derived from xDPI, so this also becomes true when an earlier EXIF segment already
            // set the resolution.
            haveJFIFDensity = header.xDPI > 0;
        } else if (marker == 0xE1) {
            ReadExif(QByteArray::fromRawData(data.constData() + pos + 2, qsizetype(length - 2)), header,
                     haveJFIFDensity);
        } else if (marker == 0xEE && body.startsWith(0, "Adobe", 5)) {
            header.adobe = true;
        }
        // Skips both the length field and the body.
        pos += length;
    }
    if (!haveFrame || header.width <= 0 || header.height <= 0) return std::nullopt;
    return header;
}
