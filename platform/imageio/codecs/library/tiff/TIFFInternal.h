#pragma once
// Internals of the TIFF codec shared by its reader (CodecTIFF.cpp, TIFFPixels.cpp) and its writer
// (CodecTIFFWrite.cpp): libtiff handles over memory, with per-handle error capture (nothing is printed and
// no global handler is touched, so files can be read and written on several threads at once).

#include <tiffio.h>

#include <QString>
#include <cstdarg>
#include <memory>
#include <optional>

#include "ImageCodec.h"

namespace tiffcodec {

// What libtiff said last on a handle (errors only; warnings are dropped).
struct ErrorSink {
    char text[256] = {};
};

// Handlers for TIFFOpenOptions: an error is kept in the ErrorSink given as user data ("module: message"),
// warnings are dropped.
int CaptureError(TIFF*, void* user, const char* module, const char* format, va_list arguments);
int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list);

struct TIFFCloser {
    void operator()(TIFF* tif) const { if (tif) TIFFClose(tif); }
};
using TIFFHandle = std::unique_ptr<TIFF, TIFFCloser>;

// A read-only libtiff handle over bytes. Keeps the bytes alive while open.
class MemoryReader {
public:
    // Null handle() when the bytes are not a TIFF libtiff can open; error() says why.
    explicit MemoryReader(std::shared_ptr<const ImageBytes> bytes);
    TIFF* handle() const { return m_tif.get(); }
    QString error() const { return QString::fromLatin1(m_errors->text); }

    struct Cursor {
        const uchar* data = nullptr;
        qint64 size = 0;
        qint64 position = 0;
    };

private:
    std::shared_ptr<const ImageBytes> m_bytes;
    std::unique_ptr<Cursor> m_cursor;
    std::unique_ptr<ErrorSink> m_errors;
    TIFFHandle m_tif;
};

// How a directory's samples become a RasterImage.
struct Layout {
    enum class Mode { Direct, Palette, Lab, RGBAImage };
    Mode mode = Mode::Direct;
    PixelModel model = PixelModel::RGB;
    SampleType type = SampleType::UInt8;
    AlphaMode alpha = AlphaMode::None;
    int samplesPerPixel = 1;
    int bitsPerSample = 8;
    int colorSamples = 1;
    bool minIsWhite = false;
    bool separatePlanes = false;
    bool iccLab = false;           // ICCLab (unsigned a/b) rather than CIELab (signed a/b)
    bool jpegAsRGB = false;        // JPEG-compressed YCbCr delivered as RGB by libtiff
    QString colorModelName;        // "Gray", "RGB", "CMYK", "Lab"
    bool indexed = false;
    bool isFloat = false;
    bool signedSamples = false;    // two's complement samples, shown with zero at mid-scale
};

// The layout of the current directory, or nullopt with *why set when it cannot be decoded.
std::optional<Layout> DescribeDirectory(TIFF* tif, QString* why);

// Decodes the current directory (width × height as read from it) with the given layout; with a denominator
// above 1, the samples come reduced to ceil(width / d) × ceil(height / d) by area averaging, band by band
// (the whole picture is never held).
std::optional<RasterImage> DecodeDirectory(TIFF* tif, const Layout& layout, QString* error, int denominator = 1);

}  // namespace tiffcodec
