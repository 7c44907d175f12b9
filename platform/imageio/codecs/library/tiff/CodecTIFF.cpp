// TIFF through libtiff: one frame per directory (multi-page files, class-F fax files), header information
// per directory, and the codec entry. Pixel decoding is in TIFFPixels.cpp, writing in CodecTIFFWrite.cpp.
#include "CodecTIFF.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ICCProfileInfo.h"
#include "ImageProperties.h"
#include "LibraryCodecSupport.h"
#include "TIFFInternal.h"

// Declared here so that MakeTIFFCodec can set createEncoder.
std::unique_ptr<ImageEncoder> CreateTIFFEncoder();  // CodecTIFFWrite.cpp

namespace tiffcodec {

// The libtiff error handler, with an ErrorSink as user data. It formats the message into 200
// bytes, then stores "module: message" truncated to the sink's size. Each error overwrites the one
// before, so the sink keeps the last. Returning 1 tells libtiff the message was handled.
int CaptureError(TIFF*, void* user, const char* module, const char* format, va_list arguments) {
    auto* sink = static_cast<ErrorSink*>(user);
    char message[200];
    std::vsnprintf(message, sizeof message, format, arguments);
    std::snprintf(sink->text, sizeof sink->text, "%s: %s", module ? module : "libtiff", message);
    return 1;
}

// Warnings are dropped; only errors reach an ErrorSink.
int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

namespace {

// OpenTIFF stops collecting directories at this count, so a file with a very long directory chain
// gives at most 10000 frames.
constexpr int kMaxDirectories = 10000;

// Read callback over the shared bytes. Near the end it returns fewer bytes than asked, and at or
// past the end it returns 0; a seek may leave the position past the end.
tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
    auto* c = static_cast<MemoryReader::Cursor*>(handle);
    if (size <= 0 || c->position >= c->size) return 0;
    const tmsize_t n = std::min<qint64>(size, c->size - c->position);
    std::memcpy(buffer, c->data + c->position, size_t(n));
    c->position += n;
    return n;
}

// The handle is opened read-only, so every write is refused with -1.
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }

// Adds the offset to a base picked by whence, giving -1 when the sum would pass INT64_MAX. A
// position beyond the data is allowed, and ReadProc then returns 0.
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto* c = static_cast<MemoryReader::Cursor*>(handle);
    qint64 base = whence == SEEK_CUR ? c->position : whence == SEEK_END ? c->size : 0;
    if (offset > toff_t(INT64_MAX) - toff_t(std::max<qint64>(base, 0))) return toff_t(-1);
    c->position = base + qint64(offset);
    return toff_t(c->position);
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return toff_t(static_cast<MemoryReader::Cursor*>(handle)->size); }

// Hands libtiff the whole buffer as a mapping so it can read strips in place without copying
// through ReadProc.
int MapProc(thandle_t handle, void** base, toff_t* size) {
    auto* c = static_cast<MemoryReader::Cursor*>(handle);
    *base = const_cast<uchar*>(c->data);
    *size = toff_t(c->size);
    return 1;
}

// Nothing to release: the mapping is the shared buffer itself.
void UnmapProc(thandle_t, void*, toff_t) {}

}  // namespace

// The cursor and error sink are held by unique_ptr, so the pointers given to libtiff stay fixed.
// If the options cannot be allocated, m_tif stays empty and no file is opened.
MemoryReader::MemoryReader(std::shared_ptr<const ImageBytes> bytes)
    : m_bytes(std::move(bytes)), m_cursor(std::make_unique<Cursor>()), m_errors(std::make_unique<ErrorSink>()) {
    m_cursor->data = m_bytes->data;
    m_cursor->size = m_bytes->size;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return;
    // Limits every single allocation libtiff makes for this handle to kMaxImageBytes.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kMaxImageBytes));
    TIFFOpenOptionsSetErrorHandlerExtR(options, CaptureError, m_errors.get());
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
    m_tif.reset(TIFFClientOpenExt("memory", "r", m_cursor.get(), ReadProc, WriteProc, SeekProc, CloseProc,
                                  SizeProc, MapProc, UnmapProc, options));
    TIFFOpenOptionsFree(options);
}

// Turns the current directory's tags into a Layout: decoding mode, pixel model, sample type and
// alpha. Missing tags take libtiff's defaults, and the result is nullopt with a reason when the
// combination is not read.
std::optional<Layout> DescribeDirectory(TIFF* tif, QString* why) {
    auto fail = [&](const QString& text) -> std::optional<Layout> {
        if (why) *why = text;
        return std::nullopt;
    };
    Layout l;
    uint16_t spp = 1, bps = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG, compression = 1;
    uint16_t photometric = 0, extraCount = 0;
    uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    // Without a Photometric tag, three or more samples are read as RGB and fewer as gray.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    // Compressions not built into libtiff fail here, before any pixel is touched.
    if (!TIFFIsCODECConfigured(compression)) return fail(QStringLiteral("unsupported TIFF compression %1").arg(compression));
    l.samplesPerPixel = spp;
    l.bitsPerSample = bps;
    // Separate planes matter only when there is more than one sample.
    l.separatePlanes = planar == PLANARCONFIG_SEPARATE && spp > 1;
    const bool oldJPEG = compression == COMPRESSION_OJPEG;
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        l.model = PixelModel::Gray;
        l.colorSamples = 1;
        l.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
        l.colorModelName = QStringLiteral("Gray");
        break;
    case PHOTOMETRIC_RGB:
        l.colorSamples = 3;
        l.colorModelName = QStringLiteral("RGB");
        break;
    case PHOTOMETRIC_PALETTE:
        l.mode = Layout::Mode::Palette;
        l.colorSamples = 1;
        l.indexed = true;
        l.colorModelName = QStringLiteral("RGB");
        break;
    case PHOTOMETRIC_SEPARATED: {
        uint16_t inkSet = INKSET_CMYK;
        TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
        if (inkSet != INKSET_CMYK || spp < 4) return fail(QStringLiteral("only CMYK separations are read"));
        l.model = PixelModel::CMYK;
        l.colorSamples = 4;
        l.colorModelName = QStringLiteral("CMYK");
        break;
    }
    case PHOTOMETRIC_YCBCR:
        l.colorSamples = 3;
        l.colorModelName = QStringLiteral("RGB");
        // Contiguous JPEG-compressed YCbCr stays on the direct path, marked jpegAsRGB; every other
        // YCbCr goes through libtiff's RGBA reader.
        if (compression == COMPRESSION_JPEG && !l.separatePlanes) l.jpegAsRGB = true;
        else l.mode = Layout::Mode::RGBAImage;
        break;
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
        l.mode = Layout::Mode::Lab;
        l.colorSamples = 3;
        l.iccLab = photometric == PHOTOMETRIC_ICCLAB;
        l.colorModelName = QStringLiteral("Lab");
        break;
    default:
        return fail(QStringLiteral("unsupported TIFF photometric interpretation %1").arg(photometric));
    }
    // Old-style JPEG always takes the RGBA reader, whatever its photometric.
    if (oldJPEG) l.mode = Layout::Mode::RGBAImage;
    if (spp < l.colorSamples) return fail(QStringLiteral("too few samples per pixel"));
    // Only the first extra sample is looked at, and only when there are more samples than colors;
    // any other extra-sample type leaves alpha at None.
    if (spp > l.colorSamples && extraCount > 0 && extraTypes) {
        if (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA) l.alpha = AlphaMode::Premultiplied;
        else if (extraTypes[0] == EXTRASAMPLE_UNASSALPHA) l.alpha = AlphaMode::Straight;
    }
    if (l.mode == Layout::Mode::RGBAImage) {
        char message[1024] = {};
        // TIFFRGBAImageOK writes its reason into message when it refuses the directory.
        if (!TIFFRGBAImageOK(tif, message)) return fail(QString::fromLatin1(message));
        l.model = PixelModel::RGB;
        l.type = SampleType::UInt8;
        // The RGBA reader always gives 8-bit RGB, so the layout returns here and skips the format
        // and depth checks below.
        if (l.alpha != AlphaMode::None) l.alpha = AlphaMode::Premultiplied;  // libtiff's RGBA reader premultiplies
        return l;
    }
    const bool isFloat = format == SAMPLEFORMAT_IEEEFP;
    if (isFloat) {
        if (bps != 32 || l.mode != Layout::Mode::Direct) return fail(QStringLiteral("unsupported TIFF float samples"));
        l.type = SampleType::Float32;
        l.isFloat = true;
    } else if (format != SAMPLEFORMAT_UINT &&
               !(format == SAMPLEFORMAT_INT && (l.mode == Layout::Mode::Lab || l.mode == Layout::Mode::Direct))) {
        return fail(QStringLiteral("unsupported TIFF sample format %1").arg(format));
    } else if (bps == 16) {
        l.type = SampleType::UInt16;
    } else if (bps == 1 || bps == 2 || bps == 4 || bps == 8) {
        l.type = SampleType::UInt8;
    } else if (bps > 8 && bps < 16 && l.mode == Layout::Mode::Direct && !l.separatePlanes) {
        l.type = SampleType::UInt16;  // 10, 12 or 14-bit samples, scaled to 16 bits
    } else {
        return fail(QStringLiteral("unsupported TIFF bit depth %1").arg(bps));
    }
    if (format == SAMPLEFORMAT_INT && l.mode == Layout::Mode::Direct) {
        // Signed samples narrower than 8 bits are refused.
        if (bps < 8) return fail(QStringLiteral("unsupported TIFF signed samples of %1 bits").arg(bps));
        l.signedSamples = true;
    }
    if (l.separatePlanes && bps < 8) return fail(QStringLiteral("unsupported TIFF plane layout"));
    if (l.mode == Layout::Mode::Palette) {
        // Palettes above 8 bits fail; the indices become 8-bit RGB.
        if (bps > 8) return fail(QStringLiteral("unsupported TIFF palette depth"));
        l.model = PixelModel::RGB;
        l.type = SampleType::UInt8;
        l.alpha = AlphaMode::None;  // extra samples beside palette indices are ignored
    }
    if (l.mode == Layout::Mode::Lab) {
        if (bps != 8 && bps != 16) return fail(QStringLiteral("unsupported TIFF Lab depth"));
        // Lab output is RGB, which is why decodeFrameReduced clears the profile for this mode.
        l.model = PixelModel::RGB;
    }
    return l;
}

namespace {

// Converts a resolution to dots per inch, e.g. 118.11 per centimeter × 2.54 ≈ 300. A missing,
// zero, negative or NaN value, or unit None, gives 72.
double DirectoryDPI(TIFF* tif, ttag_t tag) {
    float resolution = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (!TIFFGetField(tif, tag, &resolution) || !(resolution > 0) || unit == RESUNIT_NONE) return 72.0;
    return unit == RESUNIT_CENTIMETER ? resolution * 2.54 : resolution;
}

// Reads a counted byte field such as the ICC profile or XMP and copies the bytes out of libtiff's
// directory. An absent or empty field gives an empty array.
QByteArray BlobField(TIFF* tif, ttag_t tag) {
    uint32_t count = 0;
    void* data = nullptr;
    if (!TIFFGetField(tif, tag, &count, &data) || !data || count == 0) return {};
    return QByteArray(static_cast<const char*>(data), qsizetype(count));
}

// The text is taken as Latin-1 and added only when the tag is present.
void AddStringField(TIFF* tif, ttag_t tag, const QString& key, QVariantMap& dictionary) {
    const char* text = nullptr;
    if (TIFFGetField(tif, tag, &text) && text) dictionary.insert(key, QString::fromLatin1(text));
}

// Everything read at open time for one directory. When layout is empty, problem holds the reason,
// and the frame fails only when decoded.
struct Directory {
    ImageFrameInfo info;
    std::optional<Layout> layout;
    QString problem;
};

// Works with whichever directory the handle is on. Width and height are capped at INT32_MAX to fit
// int, and RasterImage::SizeIsAllowed refuses such sizes later.
Directory ReadDirectoryInfo(TIFF* tif) {
    Directory d;
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    d.info.width = int(std::min<uint32_t>(width, INT32_MAX));
    d.info.height = int(std::min<uint32_t>(height, INT32_MAX));
    d.layout = DescribeDirectory(tif, &d.problem);
    d.info.dpiX = DirectoryDPI(tif, TIFFTAG_XRESOLUTION);
    d.info.dpiY = DirectoryDPI(tif, TIFFTAG_YRESOLUTION);
    uint16_t orientation = 1, compression = 1, photometric = 0, unit = RESUNIT_INCH, bps = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    // Orientations outside 1..8 become 1, and the dictionary below reports this checked value.
    d.info.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
    QVariantMap& p = d.info.properties;
    if (d.layout) {
        d.info.hasAlpha = d.layout->alpha != AlphaMode::None;
        p.insert(ImageProperty::ColorModel, d.layout->colorModelName);
        p.insert(ImageProperty::IsFloat, d.layout->isFloat);
        p.insert(ImageProperty::IsIndexed, d.layout->indexed);
    }
    // Depth is reported even when the layout failed, so an unreadable frame still describes
    // itself.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    p.insert(ImageProperty::Depth, int(bps));
    AddICCProfileProperties(p, BlobField(tif, TIFFTAG_ICCPROFILE));
    const QByteArray xmp = BlobField(tif, TIFFTAG_XMLPACKET);
    if (!xmp.isEmpty()) p.insert(ImageProperty::XMPData, xmp);
    QVariantMap dictionary;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    dictionary.insert(QStringLiteral("Compression"), int(compression));
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        dictionary.insert(QStringLiteral("PhotometricInterpretation"), int(photometric));
    dictionary.insert(QStringLiteral("Orientation"), d.info.orientation);
    dictionary.insert(QStringLiteral("ResolutionUnit"), int(unit));
    float resolution = 0;
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &resolution)) dictionary.insert(QStringLiteral("XResolution"), double(resolution));
    if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &resolution)) dictionary.insert(QStringLiteral("YResolution"), double(resolution));
    AddStringField(tif, TIFFTAG_SOFTWARE, QStringLiteral("Software"), dictionary);
    AddStringField(tif, TIFFTAG_DATETIME, QStringLiteral("DateTime"), dictionary);
    AddStringField(tif, TIFFTAG_ARTIST, QStringLiteral("Artist"), dictionary);
    AddStringField(tif, TIFFTAG_IMAGEDESCRIPTION, QStringLiteral("ImageDescription"), dictionary);
    AddStringField(tif, TIFFTAG_MAKE, QStringLiteral("Make"), dictionary);
    AddStringField(tif, TIFFTAG_MODEL, QStringLiteral("Model"), dictionary);
    p.insert(ImageProperty::TIFFDictionary, dictionary);
    return d;
}

// Bytes per decoded pixel. For example, CMYK at 16 bits with alpha gives (4 + 1) × 2 = 10. Palette
// and Lab layouts count as RGB, because their model was set to RGB.
int OutputBytesPerPixel(const Layout& l) {
    const int channels = (l.model == PixelModel::Gray ? 1 : l.model == PixelModel::RGB ? 3 : 4) +
                         (l.alpha == AlphaMode::None ? 0 : 1);
    return channels * (l.type == SampleType::UInt8 ? 1 : l.type == SampleType::UInt16 ? 2 : 4);
}

// Keeps the per-directory info read at open time and decodes pixels on demand, each call opening
// its own libtiff handle on the shared bytes.
class TIFFDecoder final : public ImageDecoder {
public:
    TIFFDecoder(std::shared_ptr<const ImageBytes> bytes, std::vector<Directory> directories)
        : m_bytes(std::move(bytes)), m_directories(std::move(directories)) {}

    int frameCount() const override { return int(m_directories.size()); }
    ImageFrameInfo frameInfo(int index) const override {
        // An out-of-range index gives an empty ImageFrameInfo instead of failing.
        return index >= 0 && index < frameCount() ? m_directories[size_t(index)].info : ImageFrameInfo{};
    }

    std::optional<RasterImage> decodeFrame(int index, QString* error) override {
        return decodeFrameReduced(index, 1, error);
    }
    bool decodesReduced() const override { return true; }

    std::optional<RasterImage> decodeFrameReduced(int index, int denominator, QString* error) override {
        auto fail = [&](const QString& why) -> std::optional<RasterImage> {
            if (error) *error = why;
            return std::nullopt;
        };
        if (index < 0 || index >= frameCount()) return fail(QStringLiteral("no such frame"));
        const Directory& d = m_directories[size_t(index)];
        if (!d.layout) return fail(d.problem);
        // Rounds up, e.g. width 1001 with denominator 4 gives 251, so the reduced image covers
        // every source pixel.
        const qint64 reducedWidth = (qint64(d.info.width) + denominator - 1) / std::max(1, denominator);
        const qint64 reducedHeight = (qint64(d.info.height) + denominator - 1) / std::max(1, denominator);
        if (!RasterImage::SizeIsAllowed(reducedWidth, reducedHeight, OutputBytesPerPixel(*d.layout)))
            return fail(QStringLiteral("the TIFF image is too large (%1 × %2)").arg(d.info.width).arg(d.info.height));
        // A handle per call: libtiff keeps decoding state in it.
        MemoryReader reader(m_bytes);
        // Directories were collected in file order from index 0, so the frame index is also the
        // libtiff directory number.
        if (!reader.handle() || !TIFFSetDirectory(reader.handle(), tdir_t(index)))
            return fail(QStringLiteral("cannot read the TIFF directory: %1").arg(reader.error()));
        QString why;
        auto image = DecodeDirectory(reader.handle(), *d.layout, &why, denominator);
        // A reason from DecodeDirectory comes first; otherwise the message libtiff reported is
        // used.
        if (!image) return fail(why.isEmpty() ? reader.error() : why);
        image->iccProfile = d.info.properties.value(ImageProperty::ICCProfile).toByteArray();
        if (d.layout->mode == Layout::Mode::Lab) image->iccProfile.clear();  // converted to sRGB
        return image;
    }

private:
    std::shared_ptr<const ImageBytes> m_bytes;
    std::vector<Directory> m_directories;
};

// "II" (little-endian) or "MM" (big-endian), followed by 42 for classic TIFF or 43 for BigTIFF in
// that byte order.
bool SniffTIFF(const uchar* head, qsizetype length) {
    if (length < 4) return false;
    return (head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0) ||
           (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43));
}

// Reads the info of every directory with a single handle, up to kMaxDirectories. Only the first
// directory must be readable and within size limits; later ones are checked when they are decoded.
std::unique_ptr<ImageDecoder> OpenTIFF(std::shared_ptr<const ImageBytes> bytes, QString* error) {
    MemoryReader reader(bytes);
    TIFF* tif = reader.handle();
    if (!tif) {
        if (error) *error = QStringLiteral("cannot open the TIFF file: %1").arg(reader.error());
        return nullptr;
    }
    std::vector<Directory> directories;
    // TIFFClientOpenExt has already loaded the first directory, so it is recorded before
    // TIFFReadDirectory moves on. This also keeps directories non-empty for front().
    do {
        directories.push_back(ReadDirectoryInfo(tif));
    } while (int(directories.size()) < kMaxDirectories && TIFFReadDirectory(tif));
    const Directory& first = directories.front();
    if (!first.layout || !RasterImage::SizeIsAllowed(first.info.width, first.info.height,
                                                     OutputBytesPerPixel(*first.layout))) {
        if (error)
            *error = first.layout ? QStringLiteral("the TIFF image is too large (%1 × %2)")
                                        .arg(first.info.width).arg(first.info.height)
                                  : first.problem;
        return nullptr;
    }
    return std::make_unique<TIFFDecoder>(std::move(bytes), std::move(directories));
}

}  // namespace
}  // namespace tiffcodec

// Sets sniff, open and createEncoder, so this entry both reads and writes TIFF.
ImageCodec MakeTIFFCodec() {
    ImageCodec codec;
    codec.name = QStringLiteral("tiff");
    codec.typeIdentifier = QStringLiteral("public.tiff");
    codec.extensions = {QStringLiteral("tif"), QStringLiteral("tiff")};
    codec.sniff = tiffcodec::SniffTIFF;
    codec.open = tiffcodec::OpenTIFF;
    codec.createEncoder = CreateTIFFEncoder;
    return codec;
}
