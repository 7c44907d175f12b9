// PNG through libpng: every bit depth and colour type, palette + tRNS, Adam7, iCCP, gAMA, pHYs, eXIf and XMP
// (iTXt "XML:com.adobe.xmp"); an APNG gives its default image (libpng skips the animation chunks).
// Writes 8/16-bit gray, gray + alpha, RGB and RGBA with pHYs, iCCP, eXIf and XMP.
//
// libpng reports errors by longjmp. Every libpng call therefore happens inside the C-style functions
// ReadPNGHeaderC, DecodePNGC and EncodePNGC: they hold only plain data, and the setjmp target is in the same
// function, so the jump never crosses a C++ frame with live destructors. Their inputs and outputs are plain
// structs owned by the C++ callers.
#include "CodecPNG.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ICCProfileInfo.h"
#include "ImageProperties.h"
#include "LibraryCodecSupport.h"

namespace {

// iTXt keyword that marks XMP. Reading keeps the first chunk with this key; writing stores XMP
// under it.
constexpr const char* kXMPKeyword = "XML:com.adobe.xmp";
// 64 MiB (64 << 20).
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t(64) << 20;  // iCCP, eXIf, text chunks

// ---- plain data exchanged with the C-style functions -------------------------------------------------

struct PngReadInput {
    const uchar* data;
    size_t size;
    // Advanced by PngRead; a read past size raises a libpng error instead of returning short.
    size_t position;
    // The largest single block libpng may take while reading: damaged data can make it ask for gigabytes
    // before anything checks them. Reading the header needs no more than a chunk; decoding, rows.
    size_t maxAllocation;
};

// What libpng may allocate at once: a chunk's data (with room for its bookkeeping), or, when decoding rows
// of rowBytes, a few of them.
size_t PngAllocationLimit(size_t rowBytes = 0) {
    // With no rows, the limit is 64 MiB + 1 MiB. With rowBytes of 50 MiB, 2 × 50 MiB exceeds 64
    // MiB, so the limit is 101 MiB.
    return std::max<size_t>(kMaxChunkBytes, 2 * rowBytes) + (size_t(1) << 20);
}

// Fixed buffer, so that PngError can report text without building a C++ object that a longjmp
// would skip.
struct PngErrorText {
    char text[256];
};

// Filled by ReadHeaderFields. resX, resY and resUnit are meaningful only when hasPHYs is set.
struct PngHeader {
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colorType;
    int interlace;
    int hasTRNS;
    int hasPHYs;
    png_uint_32 resX;
    png_uint_32 resY;
    int resUnit;
};

// Metadata blobs, malloc'd by ReadPNGHeaderC, freed by FreePngBlobs.
struct PngBlobs {
    // Each pointer is null when its chunk is absent or its copy failed, and its size is then 0.
    uchar* icc;
    size_t iccSize;
    uchar* exif;
    size_t exifSize;
    char* xmp;
    size_t xmpSize;
};

// Growable malloc buffer filled by PngWrite. The caller frees data whether encoding succeeded or
// not.
struct PngWriteOutput {
    uchar* data;
    size_t size;
    size_t capacity;
    int failed;
};

// All pointers are borrowed from the encoder's image and QByteArrays, and must stay valid for the
// whole EncodePNGC call.
struct PngWriteJob {
    png_uint_32 width;
    png_uint_32 height;
    int colorType;
    int bitDepth;
    uchar** rows;
    double dpiX;
    double dpiY;
    const uchar* icc;
    size_t iccSize;
    const uchar* exif;
    size_t exifSize;
    const char* xmp;
    size_t xmpSize;
    int compressionLevel;  // zlib level 0..9, -1 = libpng's default
    int filters;           // PNG_FILTER_* mask, 0 = libpng's default choice
};

// Resetting to zero makes a second call harmless, since free(nullptr) does nothing.
void FreePngBlobs(PngBlobs* blobs) {
    std::free(blobs->icc);
    std::free(blobs->exif);
    std::free(blobs->xmp);
    *blobs = PngBlobs{};
}

// Returns null for size 0 or a failed malloc; callers then record a size of 0.
uchar* CopyToMalloc(const void* source, size_t size) {
    if (size == 0) return nullptr;
    auto* copy = static_cast<uchar*>(std::malloc(size));
    if (copy) std::memcpy(copy, source, size);
    return copy;
}

// ---- libpng callbacks (no C++ objects, may jump) -------------------------------------------------------

void PngError(png_structp png, png_const_charp message) {
    // The error pointer is the caller's PngErrorText. The message is cut to 255 characters, and
    // png_longjmp never returns: control resumes at the setjmp in the C-style function.
    auto* error = static_cast<PngErrorText*>(png_get_error_ptr(png));
    if (error) {
        std::strncpy(error->text, message ? message : "libpng error", sizeof error->text - 1);
        error->text[sizeof error->text - 1] = '\0';
    }
    png_longjmp(png, 1);
}

// Warnings are dropped, including the ancillary chunks discarded under PNG_CRC_WARN_DISCARD.
void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* input = static_cast<PngReadInput*>(png_get_io_ptr(png));
    // Written as a subtraction, so that position + length cannot overflow; position never exceeds
    // size.
    if (length > input->size - input->position) png_error(png, "the PNG data are truncated");
    std::memcpy(out, input->data + input->position, length);
    input->position += length;
}

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<PngWriteOutput*>(png_get_io_ptr(png));
    // The buffer starts at 64 KiB and doubles. With size 60000, capacity 65536 and length 10000,
    // capacity becomes 131072.
    if (length > out->capacity - out->size) {
        size_t capacity = out->capacity ? out->capacity : 65536;
        while (capacity - out->size < length) capacity *= 2;
        auto* grown = static_cast<uchar*>(std::realloc(out->data, capacity));
        // On failure the old block stays in out->data, where the caller frees it.
        if (!grown) png_error(png, "out of memory writing the PNG");
        out->data = grown;
        out->capacity = capacity;
    }
    std::memcpy(out->data + out->size, data, length);
    out->size += length;
}

void PngFlush(png_structp) {}

// The memory pointer is the PngReadInput, so maxAllocation caps each request; with no input there
// is no cap.
png_voidp PngMalloc(png_structp png, png_alloc_size_t size) {
    const auto* input = static_cast<const PngReadInput*>(png_get_mem_ptr(png));
    if (input && size > input->maxAllocation) return nullptr;  // libpng reports it, or skips the chunk
    return std::malloc(size);
}

void PngFree(png_structp, png_voidp block) { std::free(block); }

png_structp CreateReadStruct(PngErrorText* error, PngReadInput* input) {
    // The same PngReadInput serves as both the I/O pointer and the memory pointer.
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, error, PngError, PngWarning, input, PngMalloc,
                                               PngFree);
    if (!png) return nullptr;
    png_set_read_fn(png, input, PngRead);
    // No side can exceed the pixel cap; the area is checked on the header before anything is allocated.
    png_set_user_limits(png, png_uint_32(kMaxImagePixels), png_uint_32(kMaxImagePixels));
    // Caps each ancillary chunk libpng buffers, separately from PngMalloc's per-call limit.
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    // Limits how many ancillary chunks libpng keeps, so a flood of small chunks cannot pile up.
    png_set_chunk_cache_max(png, 1000);
    // A CRC error in a critical chunk stays fatal; an ancillary chunk with a bad CRC is warned
    // about and discarded.
    png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_WARN_DISCARD);
    return png;
}

void ReadHeaderFields(png_structp png, png_infop info, PngHeader* header) {
    png_get_IHDR(png, info, &header->width, &header->height, &header->bitDepth, &header->colorType,
                 &header->interlace, nullptr, nullptr);
    header->hasTRNS = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    header->hasPHYs = png_get_pHYs(png, info, &header->resX, &header->resY, &header->resUnit) != 0;
}

// ---- C-style functions: the only places that call libpng ----------------------------------------------

int ReadPNGHeaderC(PngReadInput* input, PngHeader* header, PngBlobs* blobs, PngErrorText* error) {
    // png_read_info stops before the image data. The blobs are copied out because libpng's
    // pointers die with the read struct.
    png_structp png = CreateReadStruct(error, input);
    if (!png) return 0;
    png_infop info = png_create_info_struct(png);
    // setjmp returns nonzero when PngError jumps here. Any partly filled blobs are freed, so the
    // caller gets nothing on failure.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        FreePngBlobs(blobs);
        return 0;
    }
    png_read_info(png, info);
    ReadHeaderFields(png, info, header);
    png_charp iccName = nullptr;
    int compression = 0;
    png_bytep icc = nullptr;
    png_uint_32 iccSize = 0;
    if (png_get_iCCP(png, info, &iccName, &compression, &icc, &iccSize) && icc) {
        blobs->icc = CopyToMalloc(icc, iccSize);
        blobs->iccSize = blobs->icc ? iccSize : 0;
    }
    png_bytep exif = nullptr;
    png_uint_32 exifSize = 0;
    if (png_get_eXIf_1(png, info, &exifSize, &exif) && exif) {
        blobs->exif = CopyToMalloc(exif, exifSize);
        blobs->exifSize = blobs->exif ? exifSize : 0;
    }
    png_textp texts = nullptr;
    const int textCount = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < textCount; ++i) {
        // Only the first XMP chunk counts. iTXt reports itxt_length; tEXt and zTXt report
        // text_length.
        if (!texts[i].key || std::strcmp(texts[i].key, kXMPKeyword) != 0 || blobs->xmp) continue;
        const size_t length = texts[i].itxt_length ? texts[i].itxt_length : texts[i].text_length;
        blobs->xmp = reinterpret_cast<char*>(CopyToMalloc(texts[i].text, length));
        blobs->xmpSize = blobs->xmp ? length : 0;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return 1;
}

// Decodes into rows laid out as the header predicts (8-bit, or native-endian 16-bit; palette, low bit
// depths and tRNS expanded). rowBytes is the length of each row the caller allocated.
int DecodePNGC(PngReadInput* input, const PngHeader* expected, uchar** rows, size_t rowBytes,
               PngErrorText* error) {
    // Reparses from the start with a fresh cursor. The header must match the one the caller sized
    // its rows from, or the decode errors out.
    png_structp png = CreateReadStruct(error, input);
    if (!png) return 0;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return 0;
    }
    png_read_info(png, info);
    PngHeader header{};
    ReadHeaderFields(png, info, &header);
    if (header.width != expected->width || header.height != expected->height ||
        header.colorType != expected->colorType || header.bitDepth != expected->bitDepth)
        png_error(png, "the PNG header changed");
    // Palette becomes RGB, gray below 8 bits becomes 8, and tRNS becomes an alpha channel,
    // matching LayoutFor adding alpha for hasTRNS.
    png_set_expand(png);
    // A file gamma without an sRGB or ICC chunk: the samples are brought to sRGB's gamma, as viewers that
    // use libpng's gamma handling show them.
    double fileGamma = 0;
    if (!png_get_valid(png, info, PNG_INFO_sRGB) && !png_get_valid(png, info, PNG_INFO_iCCP) &&
        png_get_gAMA(png, info, &fileGamma) && fileGamma > 0)
        png_set_gamma(png, PNG_DEFAULT_sRGB, fileGamma);
    if (header.bitDepth == 16) {
        const quint16 probe = 1;
        // PNG stores 16-bit samples big-endian, so on a little-endian host the bytes are swapped
        // into native order.
        if (*reinterpret_cast<const uchar*>(&probe) == 1) png_set_swap(png);
    }
    // Lets png_read_image undo Adam7 and fill every row completely.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // For example, 16-bit RGB at width 10 must come to 60 bytes, or decoding stops before any row
    // is written.
    if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "unexpected PNG row layout");
    png_read_image(png, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return 1;
}

int EncodePNGC(const PngWriteJob* job, PngWriteOutput* out, PngErrorText* error) {
    // Uses libpng's own allocator, so PngMalloc's limit does not apply when writing.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, PngError, PngWarning);
    if (!png) return 0;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return 0;
    }
    png_set_benign_errors(png, 1);  // an unusable ICC profile is dropped with a warning
    png_set_write_fn(png, out, PngWrite, PngFlush);
    // -1 leaves libpng's level.
    if (job->compressionLevel >= 0) png_set_compression_level(png, job->compressionLevel);
    if (job->filters != 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, job->filters);
    // Written without interlacing, whatever the source was.
    png_set_IHDR(png, info, job->width, job->height, job->bitDepth, job->colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Converts dots per inch to pixels per metre, rounded: 72 dpi gives 72 / 0.0254 ≈ 2834.6, and
    // adding 0.5 truncates to 2835.
    png_set_pHYs(png, info, png_uint_32(job->dpiX / 0.0254 + 0.5), png_uint_32(job->dpiY / 0.0254 + 0.5),
                 PNG_RESOLUTION_METER);
    if (job->icc && job->iccSize)
        png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE, job->icc, png_uint_32(job->iccSize));
    if (job->exif && job->exifSize) png_set_eXIf_1(png, info, png_uint_32(job->exifSize), const_cast<uchar*>(job->exif));
    png_text xmp{};
    if (job->xmp && job->xmpSize) {
        xmp.compression = PNG_ITXT_COMPRESSION_NONE;
        xmp.key = const_cast<char*>(kXMPKeyword);
        xmp.text = const_cast<char*>(job->xmp);
        xmp.itxt_length = job->xmpSize;
        png_set_text(png, info, &xmp, 1);
    }
    png_write_info(png, info);
    if (job->bitDepth == 16) {
        const quint16 probe = 1;
        // Set after png_write_info so that native 16-bit rows are written big-endian.
        if (*reinterpret_cast<const uchar*>(&probe) == 1) png_set_swap(png);
    }
    png_write_image(png, job->rows);
    png_write_end(png, nullptr);  // with the info, libpng would write eXIf a second time after IDAT
    png_destroy_write_struct(&png, &info);
    return 1;
}

// ---- C++ side ----------------------------------------------------------------------------------------

bool SniffPNG(const uchar* head, qsizetype length) {
    static const uchar signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The fixed eight-byte PNG signature.
    return length >= 8 && std::memcmp(head, signature, 8) == 0;
}

struct OutputLayout {
    PixelModel model;
    SampleType type;
    AlphaMode alpha;
};

// The palette type carries the colour bit, so it decodes to RGB. For example, a 4-bit palette with
// tRNS gives RGB, UInt8, Straight.
OutputLayout LayoutFor(const PngHeader& h) {
    const bool color = (h.colorType & PNG_COLOR_MASK_COLOR) != 0;
    const bool alpha = (h.colorType & PNG_COLOR_MASK_ALPHA) != 0 || h.hasTRNS;
    return {color ? PixelModel::RGB : PixelModel::Gray,
            h.bitDepth == 16 ? SampleType::UInt16 : SampleType::UInt8,
            alpha ? AlphaMode::Straight : AlphaMode::None};
}

int BytesPerPixel(const OutputLayout& layout) {
    // Gray + alpha at 16 bits gives 2 channels × 2 bytes = 4.
    const int channels = (layout.model == PixelModel::RGB ? 3 : 1) + (layout.alpha == AlphaMode::None ? 0 : 1);
    return channels * (layout.type == SampleType::UInt16 ? 2 : 1);
}

class PNGDecoder final : public SingleFrameDecoder {
public:
    PNGDecoder(std::shared_ptr<const ImageBytes> bytes, const PngHeader& header, ImageFrameInfo info)
        : SingleFrameDecoder(std::move(info)), m_bytes(std::move(bytes)), m_header(header) {}

protected:
    std::optional<RasterImage> decodeOnlyFrame(QString* error) override {
        auto fail = [&](const QString& why) -> std::optional<RasterImage> {
            if (error) *error = why;
            return std::nullopt;
        };
        // The layout must agree with what DecodePNGC's transforms produce; the row-byte check in
        // DecodePNGC enforces this.
        const OutputLayout layout = LayoutFor(m_header);
        auto image = RasterImage::Allocate(int(m_header.width), int(m_header.height), layout.model, layout.type,
                                           layout.alpha);
        if (!image) return fail(QStringLiteral("the PNG image is too large"));
        std::vector<uchar*> rows(size_t(image->height));
        for (int y = 0; y < image->height; ++y) rows[size_t(y)] = image->row(y);
        PngReadInput input{m_bytes->data, size_t(m_bytes->size), 0,
                           PngAllocationLimit(size_t(image->bytesPerRow))};
        PngErrorText text{};
        if (!DecodePNGC(&input, &m_header, rows.data(), size_t(image->bytesPerRow), &text))
            return fail(QStringLiteral("cannot decode the PNG image: %1").arg(QString::fromLatin1(text.text)));
        // The profile comes from the frame properties that OpenPNG filled through
        // AddICCProfileProperties.
        image->iccProfile = m_info.properties.value(ImageProperty::ICCProfile).toByteArray();
        return image;
    }

private:
    std::shared_ptr<const ImageBytes> m_bytes;
    PngHeader m_header;
};

std::unique_ptr<ImageDecoder> OpenPNG(std::shared_ptr<const ImageBytes> bytes, QString* error) {
    PngReadInput input{bytes->data, size_t(bytes->size), 0, PngAllocationLimit()};
    PngHeader header{};
    PngBlobs blobs{};
    PngErrorText text{};
    if (!ReadPNGHeaderC(&input, &header, &blobs, &text)) {
        if (error) *error = QStringLiteral("cannot read the PNG header: %1").arg(QString::fromLatin1(text.text));
        return nullptr;
    }
    // The blobs are copied into QByteArrays before FreePngBlobs releases them; a null pointer with
    // size 0 gives an empty array.
    const QByteArray icc(reinterpret_cast<const char*>(blobs.icc), qsizetype(blobs.iccSize));
    const QByteArray exif(reinterpret_cast<const char*>(blobs.exif), qsizetype(blobs.exifSize));
    const QByteArray xmp(blobs.xmp, qsizetype(blobs.xmpSize));
    FreePngBlobs(&blobs);
    const OutputLayout layout = LayoutFor(header);
    // Rejects oversized images before any pixel memory exists, using the decoded bytes per pixel.
    if (!RasterImage::SizeIsAllowed(header.width, header.height, BytesPerPixel(layout))) {
        if (error) *error = QStringLiteral("the PNG image is too large (%1 × %2)").arg(header.width).arg(header.height);
        return nullptr;
    }
    ImageFrameInfo info;
    info.width = int(header.width);
    info.height = int(header.height);
    // DPI is set only for metre units: 2835 pixels per metre × 0.0254 ≈ 72.01.
    if (header.hasPHYs && header.resUnit == PNG_RESOLUTION_METER && header.resX > 0 && header.resY > 0) {
        info.dpiX = header.resX * 0.0254;
        info.dpiY = header.resY * 0.0254;
    }
    info.hasAlpha = layout.alpha != AlphaMode::None;
    QVariantMap& p = info.properties;
    // The orientation is taken only when ReadExif returned a non-empty blob.
    const librarycodecs::ExifInfo exifInfo = librarycodecs::ReadExif(exif);
    if (!exifInfo.blob.isEmpty()) {
        p.insert(ImageProperty::ExifData, exifInfo.blob);
        if (exifInfo.orientation) info.orientation = exifInfo.orientation;
    }
    AddICCProfileProperties(p, icc);
    if (!xmp.isEmpty()) p.insert(ImageProperty::XMPData, xmp);
    p.insert(ImageProperty::Depth, header.bitDepth);
    p.insert(ImageProperty::ColorModel, layout.model == PixelModel::RGB ? QStringLiteral("RGB") : QStringLiteral("Gray"));
    // A palette image is reported as indexed even though it decodes to RGB.
    p.insert(ImageProperty::IsIndexed, header.colorType == PNG_COLOR_TYPE_PALETTE);
    QVariantMap png;
    png.insert(QStringLiteral("InterlaceType"), header.interlace);
    // Raw pixels-per-metre values, kept alongside the derived DPI.
    if (header.hasPHYs && header.resUnit == PNG_RESOLUTION_METER) {
        png.insert(QStringLiteral("XPixelsPerMeter"), uint(header.resX));
        png.insert(QStringLiteral("YPixelsPerMeter"), uint(header.resY));
    }
    p.insert(ImageProperty::PNGDictionary, png);
    return std::make_unique<PNGDecoder>(std::move(bytes), header, std::move(info));
}

class PNGEncoder final : public ImageEncoder {
public:
    bool addImage(const RasterImage& image, const QVariantMap& properties) override {
        // Holds one image only: a second call, or a null image, returns false.
        if (m_image || image.isNull()) return false;
        auto straight = librarycodecs::StraightIntegerImage(image, true);
        if (!straight) return false;
        m_image = std::move(*straight);
        m_properties = properties;
        m_dropProfile = image.model == PixelModel::CMYK;  // written as RGB, so a CMYK profile no longer fits
        return true;
    }

    bool finalize(QByteArray* out) override {
        if (!m_image || !out) return false;
        const RasterImage& image = *m_image;
        const bool alpha = image.alpha != AlphaMode::None;
        const bool color = image.model == PixelModel::RGB;
        std::vector<uchar*> rows(size_t(image.height));
        // Row pointers into m_image, which stays alive until finalize returns.
        for (int y = 0; y < image.height; ++y) rows[size_t(y)] = const_cast<uchar*>(image.row(y));
        QByteArray icc = librarycodecs::PropertyICCProfile(m_properties, image);
        if (m_dropProfile) icc.clear();
        const QByteArray exif = librarycodecs::ExifForWriting(m_properties);
        const QByteArray xmp = m_properties.value(ImageProperty::XMPData).toByteArray();
        PngWriteJob job{};
        job.width = png_uint_32(image.width);
        job.height = png_uint_32(image.height);
        job.colorType = color ? (alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB)
                              : (alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY);
        job.bitDepth = image.sampleType == SampleType::UInt16 ? 16 : 8;
        job.rows = rows.data();
        job.dpiX = librarycodecs::PropertyDPI(m_properties, ImageProperty::DPIWidth);
        job.dpiY = librarycodecs::PropertyDPI(m_properties, ImageProperty::DPIHeight);
        job.icc = reinterpret_cast<const uchar*>(icc.constData());
        job.iccSize = size_t(icc.size());
        job.exif = reinterpret_cast<const uchar*>(exif.constData());
        job.exifSize = size_t(exif.size());
        job.xmp = xmp.constData();
        job.xmpSize = size_t(xmp.size());
        // Writing options in "{PNG}": "CompressionLevel" (zlib's 0..9) and "Filter" ("none", "sub", "up",
        // "paeth" for every row), speed over size; libpng's defaults otherwise.
        const QVariantMap png = m_properties.value(ImageProperty::PNGDictionary).toMap();
        bool levelGiven = false;
        const int level = png.value(QStringLiteral("CompressionLevel")).toInt(&levelGiven);
        // A non-number or an out-of-range value such as 12 leaves libpng's default (-1).
        job.compressionLevel = levelGiven && level >= 0 && level <= 9 ? level : -1;
        const QString filter = png.value(QStringLiteral("Filter")).toString();
        // An empty or unknown name gives 0, which leaves libpng's own filter choice.
        job.filters = filter == QLatin1String("none")    ? PNG_FILTER_NONE
                      : filter == QLatin1String("sub")   ? PNG_FILTER_SUB
                      : filter == QLatin1String("up")    ? PNG_FILTER_UP
                      : filter == QLatin1String("paeth") ? PNG_FILTER_PAETH
                                                          : 0;
        PngWriteOutput output{};
        PngErrorText text{};
        const bool ok = EncodePNGC(&job, &output, &text) != 0;
        // The output is copied only on success, but the malloc buffer is freed either way,
        // including a partial one.
        if (ok) *out = QByteArray(reinterpret_cast<const char*>(output.data), qsizetype(output.size));
        std::free(output.data);
        return ok;
    }

private:
    std::optional<RasterImage> m_image;
    QVariantMap m_properties;
    bool m_dropProfile = false;
};

}  // namespace

ImageCodec MakePNGCodec() {
    ImageCodec codec;
    codec.name = QStringLiteral("png");
    codec.typeIdentifier = QStringLiteral("public.png");
    // "apng" files map to the same codec, which reads only their default image.
    codec.extensions = {QStringLiteral("png"), QStringLiteral("apng")};
    codec.sniff = SniffPNG;
    codec.open = OpenPNG;
    // An encoder is set, unlike the read-only codecs.
    codec.createEncoder = [] { return std::make_unique<PNGEncoder>(); };
    return codec;
}
