// Builders of the OpenEXR and DNG fixtures shared by the extra-codec tests and the every-format test.
#include <tiffio.h>

#include <QtEndian>
#include <cstring>
#include <vector>

#include "ExtraCodecTestUtil.h"
#include "TestSupport.h"

namespace extracodec {
namespace {

// OpenEXR stores every multi-byte field little-endian, so all numbers in the fixture go through
// these writers.
QByteArray LE32(qint32 v) {
    QByteArray b(4, 0);
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray LE64(quint64 v) {
    QByteArray b(8, 0);
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray Float(float v) {
    QByteArray b(4, 0);
    qToLittleEndian(v, b.data());
    return b;
}
// Converts the value to half precision with qfloat16, copies out its raw 16 bits and stores them
// little-endian, the form a HALF sample takes in the file.
QByteArray Half(float v) {
    const qfloat16 h(v);
    quint16 bits;
    std::memcpy(&bits, &h, 2);
    QByteArray b(2, 0);
    qToLittleEndian(bits, b.data());
    return b;
}
// Lays out one header attribute as name, NUL, type name, NUL, the value's byte size as a 32-bit
// integer, then the value.
QByteArray Attribute(const char* name, const char* type, const QByteArray& value) {
    return QByteArray(name) + '\0' + type + '\0' + LE32(qint32(value.size())) + value;
}

}  // namespace

QByteArray MakeEXR(int width, int height, const std::map<std::string, std::vector<float>>& channels, int x0, int y0,
                   int declaredWidth, int declaredHeight) {
    // A zero declared size means the real size. A nonzero one makes the header's data window
    // disagree with the rows and columns actually stored, while the blocks below are still sized
    // from width and height.
    const int dw = declaredWidth ? declaredWidth : width, dh = declaredHeight ? declaredHeight : height;
    QByteArray list;
    for (const auto& [name, values] : channels)  // std::map keeps the names sorted, as EXR requires
        list += QByteArray(name.c_str()) + '\0' + LE32(1) + QByteArray(4, '\0') + LE32(1) + LE32(1);
    // A lone NUL ends the channel list.
    list += '\0';
    // Box corners are inclusive: x0 = 2 with a declared width of 4 gives an xMax of 5.
    const QByteArray window = LE32(x0) + LE32(y0) + LE32(x0 + dw - 1) + LE32(y0 + dh - 1);
    // The magic bytes are followed by version field 2 with no flag bits set, which marks a
    // single-part scan-line file.
    QByteArray file = QByteArray("\x76\x2F\x31\x01", 4) + LE32(2);
    file += Attribute("channels", "chlist", list);
    file += Attribute("compression", "compression", QByteArray(1, '\0'));
    file += Attribute("dataWindow", "box2i", window);
    file += Attribute("displayWindow", "box2i", window);
    file += Attribute("lineOrder", "lineOrder", QByteArray(1, '\0'));
    file += Attribute("pixelAspectRatio", "float", Float(1));
    file += Attribute("screenWindowCenter", "v2f", Float(0) + Float(0));
    file += Attribute("screenWindowWidth", "float", Float(1));
    // A NUL after the last attribute ends the header, so the line offset table starts at the
    // current size.
    file += '\0';
    // Each uncompressed block holds one scan line: a 4-byte y, a 4-byte data size, then width half
    // samples per channel. Width 3 with two channels gives 8 + 12 = 20 bytes.
    const qsizetype blockSize = 8 + qsizetype(width) * 2 * qsizetype(channels.size());
    // The table holds one 64-bit offset per line, so the first block starts right after it and
    // each later block is blockSize further on.
    const qsizetype tableEnd = file.size() + 8 * qsizetype(height);
    for (int y = 0; y < height; ++y) file += LE64(quint64(tableEnd + y * blockSize));
    for (int y = 0; y < height; ++y) {
        // Channels are written in map order, matching the sorted header list. Values are indexed
        // row by row with the stored width, not the declared one.
        file += LE32(y0 + y) + LE32(qint32(blockSize - 8));
        for (const auto& [name, values] : channels)
            for (int x = 0; x < width; ++x) file += Half(values[size_t(y * width + x)]);
    }
    return file;
}

// Writes the DNG to path with libtiff and returns the bytes read back from it; the file stays
// there. When libtiff cannot open the path for writing, the result is empty.
QByteArray MakeDNG(const QString& path, const DNGSpec& spec) {
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tiff) return {};
    const int spp = spec.bayer ? 1 : 3;
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, spec.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, spec.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, spec.bayer ? 32803 : 34892);  // CFA / LinearRaw
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Files that declare more rows than they hold use one-row strips, so libtiff keeps no large buffer.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, spec.rowsWritten < 0 ? spec.height : 1);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, spec.orientation);
    TIFFSetField(tiff, TIFFTAG_MAKE, "Test");
    TIFFSetField(tiff, TIFFTAG_MODEL, "Fixture");
    const uint8_t version[4] = {1, 4, 0, 0};
    TIFFSetField(tiff, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tiff, TIFFTAG_DNGBACKWARDVERSION, version);
    TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, "Test Fixture");
    const float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, neutral[3] = {1, 1, 1};
    TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, matrix);
    TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    if (spec.bayer) {
        const uint16_t dimensions[2] = {2, 2};
        const uint8_t pattern[4] = {0, 1, 1, 2};
        TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, dimensions);
        TIFFSetField(tiff, TIFFTAG_CFAPATTERN, 4, pattern);
    }
    std::vector<uint16_t> row(size_t(spec.width) * spp);
    // With rowsWritten set, only that many scanlines are written, while IMAGELENGTH still claims
    // the full height.
    const int rows = spec.rowsWritten < 0 ? spec.height : spec.rowsWritten;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < spec.width; ++x)
            for (int c = 0; c < spp; ++c) {
                // For Bayer data the position inside the 2×2 tile, p = (y&1)*2 + (x&1), picks
                // colour 0 for p = 0, colour 2 for p = 3 and colour 1 otherwise, matching the
                // pattern {0, 1, 1, 2}. For linear data the colour is the channel index.
                const int color = spec.bayer ? ((y & 1) * 2 + (x & 1) == 0 ? 0 : (y & 1) * 2 + (x & 1) == 3 ? 2 : 1) : c;
                // Samples of colour 0 are lit in the left half and those of colour 1 in the right
                // half. At width 32, x 0–15 gets 50000 on colour 0 and every other sample gets
                // 3000.
                const bool lit = x < spec.width / 2 ? color == 0 : color == 1;
                row[size_t(x * spp + c)] = lit ? 50000 : 3000;
            }
        TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
    }
    TIFFClose(tiff);
    return testsupport::ReadFile(path);
}

}  // namespace extracodec
