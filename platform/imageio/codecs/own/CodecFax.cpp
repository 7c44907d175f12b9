// Headerless raw CCITT Group 3 fax files (.g3, .fax without a TIFF header; TIFF Class F files are read by
// the TIFF codec). As fax2tiff does, the data is wrapped in an in-memory TIFF with libtiff (width 1728,
// 1-D Group 3, photometric min-is-white) and decoded row by row. The row count is not stored anywhere, so
// open decodes the page: rows are read until the data ends, rows that libtiff reports errors or warnings
// for count as bad, trailing bad rows (the return-to-control EOLs) are dropped, and a page with no good
// rows or more bad rows than good ones cannot be read (decoding stops once bad rows outnumber good ones by
// 256). Both bit orders are tried (LSB first, fax2tiff's default, wins ties). Resolution 204 × 196 dpi
// (fax2tiff's defaults).
//
// libtiff's errors go to per-handle handlers (TIFFOpenOptions); no global state is touched. Decoded rows
// stay packed (216 bytes per row) and are limited to the layer's pixel limit. Safe on several threads.
#include <QVariantMap>
#include <cstdarg>
#include <cstring>
#include <tiffio.h>

#include "ImageProperties.h"
#include "OwnCodecSupport.h"

namespace owncodecs {
namespace {

constexpr int kFaxWidth = 1728;
constexpr int kFaxRowBytes = kFaxWidth / 8;
constexpr qint64 kMaxFaxInput = qint64(64) << 20;

// A growable in-memory file for TIFFClientOpen.
struct MemoryFile {
    QByteArray bytes;
    qint64 pos = 0;
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    const qint64 n = qBound<qint64>(0, qint64(f->bytes.size()) - f->pos, qint64(size));
    if (n > 0) std::memcpy(buf, f->bytes.constData() + f->pos, size_t(n));
    f->pos += n;
    return tmsize_t(n);
}

tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    if (size < 0) return -1;
    if (f->pos + size > f->bytes.size()) f->bytes.resize(f->pos + size);
    std::memcpy(f->bytes.data() + f->pos, buf, size_t(size));
    f->pos += size;
    return size;
}

toff_t MemSeek(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    qint64 base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->bytes.size() : 0;
    const qint64 target = base + qint64(offset);
    if (target < 0 || target > (qint64(1) << 31)) return toff_t(-1);
    f->pos = target;
    return toff_t(target);
}

int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return toff_t(static_cast<MemoryFile*>(h)->bytes.size()); }
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

int CountMessage(TIFF*, void* counter, const char*, const char*, va_list) {
    ++*static_cast<int*>(counter);
    return 1;  // handled: nothing reaches libtiff's global handlers
}

TIFF* OpenMemory(MemoryFile* file, const char* mode, int* messages) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, CountMessage, messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, CountMessage, messages);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(64) << 20);
    TIFF* tif = TIFFClientOpenExt("fax", mode, file, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap,
                                  MemUnmap, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

// The raw data as the single strip of a TIFF of `rows` rows.
bool WrapInTIFF(const ImageBytes& bytes, int fillOrder, int rows, QByteArray* tiff) {
    MemoryFile file;
    int messages = 0;
    TIFF* tif = OpenMemory(&file, "w", &messages);
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(kFaxWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(rows));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, fillOrder);
    TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, uint32_t(0));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(rows));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    bool ok = TIFFWriteRawStrip(tif, 0, const_cast<uchar*>(bytes.data), tmsize_t(bytes.size)) == bytes.size;
    ok = TIFFWriteDirectory(tif) && ok;
    TIFFClose(tif);
    *tiff = std::move(file.bytes);
    return ok;
}

struct FaxPage {
    QByteArray rows;  // packed, 1 = black
    int height = 0;
    int badRows = 0;
};

FaxPage DecodePage(const ImageBytes& bytes, int fillOrder) {
    FaxPage page;
    // A 1-D row takes at least 17 bits (white 1728 make-up and a zero terminator), more with its EOL.
    const qint64 maxRows = qMin<qint64>(bytes.size * 8 / 17 + 1, kMaxImagePixels / kFaxWidth);
    MemoryFile file;
    if (!WrapInTIFF(bytes, fillOrder, int(maxRows), &file.bytes)) return page;
    int messages = 0;
    TIFF* tif = OpenMemory(&file, "r", &messages);
    if (!tif) return page;
    uchar row[kFaxRowBytes];
    int good = 0;
    int bad = 0;
    int lastGood = -1;
    for (int y = 0; y < maxRows; ++y) {
        const int before = messages;
        if (TIFFReadScanline(tif, row, uint32_t(y), 0) < 0) break;
        if (messages == before) {
            ++good;
            lastGood = y;
        } else if (++bad > good + 256) {
            break;  // noise, not a page: stop long before the row limit
        }
        page.rows.append(reinterpret_cast<const char*>(row), kFaxRowBytes);
    }
    TIFFClose(tif);
    page.height = lastGood + 1;
    page.rows.truncate(qsizetype(page.height) * kFaxRowBytes);
    page.badRows = page.height - good;  // bad rows between good ones; trailing ones are dropped
    return page;
}

std::unique_ptr<ImageDecoder> OpenFax(std::shared_ptr<const ImageBytes> bytes, QString* error) {
    if (bytes->size >= 4 && (std::memcmp(bytes->data, "II*\0", 4) == 0 || std::memcmp(bytes->data, "MM\0*", 4) == 0))
        return SetError(error, QStringLiteral("a TIFF fax file is read by the TIFF codec")), nullptr;
    if (bytes->size < 4 || bytes->size > kMaxFaxInput)
        return SetError(error, QStringLiteral("not a readable fax file")), nullptr;
    FaxPage lsb = DecodePage(*bytes, FILLORDER_LSB2MSB);
    FaxPage msb = DecodePage(*bytes, FILLORDER_MSB2LSB);
    auto page = std::make_shared<FaxPage>(msb.height - msb.badRows > lsb.height - lsb.badRows ? std::move(msb)
                                                                                              : std::move(lsb));
    const int good = page->height - page->badRows;
    if (good < 1 || page->badRows > good)
        return SetError(error, QStringLiteral("the fax data cannot be decoded")), nullptr;

    ImageFrameInfo info;
    info.width = kFaxWidth;
    info.height = page->height;
    info.dpiX = 204;
    info.dpiY = 196;
    info.properties[ImageProperty::Depth] = 1;
    info.properties[ImageProperty::ColorModel] = QStringLiteral("Gray");
    return MakeSingleFrameDecoder(info, [page](QString* e) -> std::optional<RasterImage> {
        std::optional<RasterImage> out =
            RasterImage::Allocate(kFaxWidth, page->height, PixelModel::Gray, SampleType::UInt8, AlphaMode::None);
        if (!out) return SetError(e, QStringLiteral("image too large")), std::nullopt;
        for (int y = 0; y < page->height; ++y) {
            const uchar* src = reinterpret_cast<const uchar*>(page->rows.constData()) + qsizetype(y) * kFaxRowBytes;
            uchar* dst = out->row(y);
            for (int x = 0; x < kFaxWidth; ++x) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
        }
        return out;
    });
}

}  // namespace

ImageCodec MakeFaxCodec() {
    ImageCodec codec;
    codec.name = QStringLiteral("fax");
    codec.typeIdentifier = QStringLiteral("public.fax");
    codec.extensions = {QStringLiteral("g3"), QStringLiteral("fax")};
    codec.open = OpenFax;  // no signature: chosen by extension (TIFF fax files are sniffed as TIFF)
    return codec;
}

}  // namespace owncodecs
