/*
 * Writes pages into a TIFF or BigTIFF file held by MultiPageTIFFFile: each WriteTIFFPage call tags
 * one 8-bit LZW page with its size, colour model, resolution and page number, writes its rows and
 * ends its directory, so calls made in turn build a multi-page file. libtiff warnings are silenced
 * once per process.
 */
#include "PDFTIFFPageWriter.h"

#include <tiffio.h>

#include <QFile>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

void IgnoreTIFFMessage(const char*, const char*, va_list) {}

}  // namespace

MultiPageTIFFFile::~MultiPageTIFFFile() {
    if (m_tiff) TIFFClose(m_tiff);
}

bool MultiPageTIFFFile::Open(const QString& path, bool bigTIFF) {
    static std::once_flag once;
    std::call_once(once, [] { TIFFSetWarningHandler(IgnoreTIFFMessage); });
    // A second Open on a file that is already open is refused and keeps the earlier handle.
    if (m_tiff) return false;
    m_tiff = TIFFOpen(QFile::encodeName(path).constData(), bigTIFF ? "w8" : "w");
    return m_tiff != nullptr;
}

bool MultiPageTIFFFile::Close() {
    if (!m_tiff) return false;
    // The flush result decides the answer, but the handle is closed and cleared either way, so a
    // second Close returns false.
    const bool flushed = TIFFFlush(m_tiff) == 1;
    TIFFClose(m_tiff);
    m_tiff = nullptr;
    return flushed;
}

bool WriteTIFFPage(TIFF* tiff, const RasterImage& pixels, double horizontalDPI, double verticalDPI, int pageIndex,
                   int pageCount) {
    if (!tiff || pixels.isNull() || pixels.sampleType != SampleType::UInt8 || pixels.alpha != AlphaMode::None)
        return false;
    // The page-number tag holds 16-bit values, so a count above 0xFFFF is refused, and the index
    // must lie below the count.
    if (pageIndex < 0 || pageCount > 0xFFFF || pageIndex >= pageCount) return false;
    const int samples = pixels.colorChannels();
    // Gray and RGB get their own photometric values; any other model is written as separated.
    const uint16_t photometric = pixels.model == PixelModel::Gray  ? PHOTOMETRIC_MINISBLACK
                                 : pixels.model == PixelModel::RGB ? PHOTOMETRIC_RGB
                                                                   : PHOTOMETRIC_SEPARATED;
    // The && chain stops at the first tag libtiff refuses.
    const bool tagged =
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(pixels.width)) &&
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(pixels.height)) &&
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8)) &&
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples)) &&
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG)) &&
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric) &&
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT)) &&
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(horizontalDPI)) &&
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(verticalDPI)) &&
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH)) &&
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW)) &&
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE)) &&
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(pageIndex), uint16_t(pageCount));
    if (!tagged) return false;
    // libtiff may change the row it is given (predictors), so each row goes through a copy of its own.
    const size_t rowBytes = size_t(pixels.width) * size_t(samples);
    std::vector<uint8_t> row(rowBytes);
    for (int y = 0; y < pixels.height; ++y) {
        std::memcpy(row.data(), pixels.row(y), rowBytes);
        if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) != 1) return false;
    }
    // Ending the directory closes this page, so the next call writes a new one.
    return TIFFWriteDirectory(tiff) == 1;
}
