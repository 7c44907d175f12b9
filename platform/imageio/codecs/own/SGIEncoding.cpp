// The uncompressed four-channel SGI writer (see SGIEncoding.h).
#include "SGIEncoding.h"

#include <cstring>
#include <new>

#include "RasterImage.h"

namespace {

// The header's fixed size; the pixel planes start right after it.
constexpr qsizetype kHeaderSize = 512;

// Big-endian; only the low 16 bits are kept, which is why sides are limited to kSGIMaxSide.
void Put16(uchar* p, quint32 v) {
    p[0] = uchar((v >> 8) & 0xFF);
    p[1] = uchar(v & 0xFF);
}

void Put32(uchar* p, quint32 v) {
    p[0] = uchar(v >> 24);
    p[1] = uchar((v >> 16) & 0xFF);
    p[2] = uchar((v >> 8) & 0xFF);
    p[3] = uchar(v & 0xFF);
}

}  // namespace

QByteArray EncodeSGIRGBA(const uchar* rgba, qsizetype bytesPerRow, qint64 width, qint64 height) {
    if (!rgba || width < 1 || height < 1 || width > kSGIMaxSide || height > kSGIMaxSide) return {};
    // With sides at most 65535, width × height × 4 stays well inside qint64 before the limit
    // check.
    const qint64 total = kHeaderSize + width * height * 4;
    if (total > kMaxImageBytes) return {};
    QByteArray file;
    try {
        // The zero fill leaves every header field not written below at zero and ends the name.
        file = QByteArray(qsizetype(total), '\0');
    } catch (const std::bad_alloc&) {
        return {};
    }
    auto* out = reinterpret_cast<uchar*>(file.data());
    Put16(out + 0, 474);  // magic
    out[2] = 0;           // verbatim storage
    out[3] = 1;           // bytes per channel
    Put16(out + 4, 3);    // dimensions: several channels
    Put16(out + 6, quint32(width));
    Put16(out + 8, quint32(height));
    Put16(out + 10, 4);   // channels
    Put32(out + 12, 0);   // smallest sample
    Put32(out + 16, 255); // largest sample
    std::memcpy(out + 24, "No Name", 7);
    Put32(out + 104, 0);  // colour map: normal
    uchar* data = out + kHeaderSize;
    // Plane by plane: channel c of every pixel, bottom row first.
    for (int c = 0; c < 4; ++c) {
        for (qint64 row = 0; row < height; ++row) {
            // source[x * 4] picks channel c of pixel x.
            const uchar* source = rgba + (height - 1 - row) * bytesPerRow + c;
            for (qint64 x = 0; x < width; ++x) *data++ = source[x * 4];
        }
    }
    return file;
}
