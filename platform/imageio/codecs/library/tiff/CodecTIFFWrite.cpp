// The TIFF writer: LZW with horizontal differencing, one directory per added image (a multi-page file when
// several are added). Gray, RGB and CMYK (separated, InkSet 1) at 8 or 16 bits, each with an optional alpha
// sample; float images are written as 16-bit. Alpha is written as the image holds it: premultiplied images
// get ExtraSamples 1 (associated alpha), straight images ExtraSamples 2 (unassociated alpha), so the
// samples are stored unchanged and read back identically. Orientation, resolution (unit inch), the ICC
// profile (tag 34675) and XMP (tag 700) come from the properties.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ImageProperties.h"
#include "LibraryCodecSupport.h"
#include "TIFFInternal.h"

namespace tiffcodec {
namespace {

// A growing memory file for libtiff (malloc'd, so that no C++ exception can start inside a callback).
struct MemoryFile {
    // A malloc'd buffer, freed by the destructor.
    uchar* data = nullptr;
    // Bytes written so far, the largest end reached by any write.
    qint64 size = 0;
    // Bytes allocated, which is always at least size.
    qint64 capacity = 0;
    // Current offset, which may pass size after a seek.
    qint64 position = 0;
    ~MemoryFile() { std::free(data); }
};

// Reads back bytes already written, with the same end-of-data rules as the reader's callback.
tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(handle);
    if (size <= 0 || f->position >= f->size) return 0;
    const tmsize_t n = std::min<qint64>(size, f->size - f->position);
    std::memcpy(buffer, f->data + f->position, size_t(n));
    f->position += n;
    return n;
}

// Grows the buffer by doubling from 64 KiB until the write fits, e.g. capacity 65536 with end
// 200000 grows to 131072 and then 262144. Writes ending past twice kMaxImageBytes, or a failed
// realloc, return -1, which libtiff reports as a write error.
tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(handle);
    if (size < 0) return -1;
    const qint64 end = f->position + size;
    if (end > kMaxImageBytes * 2) return -1;
    if (end > f->capacity) {
        qint64 capacity = std::max<qint64>(f->capacity * 2, 65536);
        while (capacity < end) capacity *= 2;
        auto* grown = static_cast<uchar*>(std::realloc(f->data, size_t(capacity)));
        if (!grown) return -1;
        f->data = grown;
        f->capacity = capacity;
    }
    // After a seek past the end, the gap between the old size and the position is zero-filled so
    // it holds no uninitialized bytes.
    if (f->position > f->size) std::memset(f->data + f->size, 0, size_t(f->position - f->size));
    std::memcpy(f->data + f->position, buffer, size_t(size));
    f->position = end;
    f->size = std::max(f->size, end);
    return size;
}

// No bounds check: the position may pass size, and the next write fills the gap.
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(handle);
    const qint64 base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->size : 0;
    f->position = base + qint64(offset);
    return toff_t(f->position);
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return toff_t(static_cast<MemoryFile*>(handle)->size); }
// Returns 0, so libtiff gets no mapping while writing.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// One page kept until finalize: the image as stored (float already converted) and its properties.
struct Page {
    RasterImage image;
    QVariantMap properties;
};

// Sets all the tags of one directory, then writes the rows top to bottom. TIFFWriteDirectory
// closes the page so the next call starts a new one. The tags must be in place before the first
// scanline.
bool WritePage(TIFF* tif, const Page& page, int index, int count) {
    const RasterImage& image = page.image;
    const QVariantMap& properties = page.properties;
    // addImage turns Float32 into UInt16, so only 8-bit and 16-bit samples reach this point.
    const int bits = image.sampleType == SampleType::UInt16 ? 16 : 8;
    const uint16_t photometric = image.model == PixelModel::Gray  ? PHOTOMETRIC_MINISBLACK
                                 : image.model == PixelModel::RGB ? PHOTOMETRIC_RGB
                                                                  : PHOTOMETRIC_SEPARATED;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(image.channels()));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    if (photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tif, TIFFTAG_INKSET, uint16_t(INKSET_CMYK));
    if (image.alpha != AlphaMode::None) {
        const uint16_t extra = image.alpha == AlphaMode::Premultiplied ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
    TIFFSetField(tif, TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_HORIZONTAL));
    // Lets libtiff choose how many rows go into each strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(librarycodecs::PropertyOrientation(properties)));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(librarycodecs::PropertyDPI(properties, ImageProperty::DPIWidth)));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(librarycodecs::PropertyDPI(properties, ImageProperty::DPIHeight)));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
    const QByteArray icc = librarycodecs::PropertyICCProfile(properties, image);
    if (!icc.isEmpty()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    const QByteArray xmp = properties.value(ImageProperty::XMPData).toByteArray();
    if (!xmp.isEmpty()) TIFFSetField(tif, TIFFTAG_XMLPACKET, uint32_t(xmp.size()), xmp.constData());
    // Page tags appear only in multi-page files, with a 0-based page index and the total page
    // count.
    if (count > 1) {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(index), uint16_t(count));
    }
    // libtiff's predictor works in place on the row it is given, so hand it a copy.
    const qsizetype rowBytes = qsizetype(image.width) * image.bytesPerPixel();
    // One scratch row, reused for every scanline.
    std::vector<uchar> row(static_cast<size_t>(rowBytes));
    for (int y = 0; y < image.height; ++y) {
        std::memcpy(row.data(), image.row(y), size_t(rowBytes));
        if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0) return false;
    }
    return TIFFWriteDirectory(tif) != 0;
}

class TIFFEncoder final : public ImageEncoder {
public:
    // Null images are refused. Only Float32 images are converted, to 16-bit with straight alpha;
    // the others, premultiplied ones included, are kept as given, and WritePage marks their alpha
    // to match.
    bool addImage(const RasterImage& image, const QVariantMap& properties) override {
        if (image.isNull()) return false;
        std::optional<RasterImage> stored = image;
        if (image.sampleType == SampleType::Float32) stored = librarycodecs::StraightIntegerImage(image, false);
        if (!stored) return false;
        m_pages.push_back({std::move(*stored), properties});
        return true;
    }

    // Writes every page into a fresh MemoryFile and returns the bytes only when all pages were
    // written, no error message was recorded, and the file is non-empty. With no pages or a null
    // out it fails at once.
    bool finalize(QByteArray* out) override {
        if (m_pages.empty() || !out) return false;
        MemoryFile file;
        ErrorSink errors;
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (!options) return false;
        TIFFOpenOptionsSetErrorHandlerExtR(options, CaptureError, &errors);
        TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
        TIFF* tif = TIFFClientOpenExt("memory", "w", &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                      MapProc, UnmapProc, options);
        TIFFOpenOptionsFree(options);
        if (!tif) return false;
        bool ok = true;
        for (size_t i = 0; ok && i < m_pages.size(); ++i) ok = WritePage(tif, m_pages[i], int(i), int(m_pages.size()));
        // Closing flushes what libtiff still buffers, so the size test and copy must come after
        // it. The MemoryFile then frees its buffer when finalize returns.
        TIFFClose(tif);
        // errors.text is checked as well, because libtiff can report an error through CaptureError
        // even when the calls above returned success.
        if (!ok || errors.text[0] || file.size <= 0) return false;
        *out = QByteArray(reinterpret_cast<const char*>(file.data), qsizetype(file.size));
        return true;
    }

private:
    std::vector<Page> m_pages;
};

}  // namespace
}  // namespace tiffcodec

std::unique_ptr<ImageEncoder> CreateTIFFEncoder() { return std::make_unique<tiffcodec::TIFFEncoder>(); }
