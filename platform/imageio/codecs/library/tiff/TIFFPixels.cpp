// Pixel decoding of one TIFF directory. Strips and tiles, contiguous or separate planes, are read band by
// band (a strip's or a tile row's height) into contiguous rows of the file's own samples, then converted row
// by row: gray and RGB and CMYK samples are kept as stored (min-is-white inverted, 1/2/4-bit scaled to 8 bits,
// 10/12/14-bit to 16 bits, signed samples offset to unsigned with zero at mid-scale),
// alpha is kept straight or premultiplied as the ExtraSamples tag says, palettes expand to RGB and CIELab
// becomes sRGB through lcms2. Subsampled YCbCr and old-style JPEG go through libtiff's RGBA reader, which
// premultiplies; its output is marked so. Every road reads one strip or one row of tiles at a time, and a
// reduced decode averages each band into the smaller image as it comes, so memory follows the output.
#include <lcms2.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "TIFFInternal.h"

namespace tiffcodec {
namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uchar, FreeDeleter>;

Buffer Allocate(qint64 size) {
    if (size <= 0 || size > kMaxImageBytes) return nullptr;
    return Buffer(static_cast<uchar*>(std::malloc(size_t(size))));
}

// The value of sample `index` of a packed row of bits-wide samples (bits < 8, most significant bit first).
inline unsigned PackedSample(const uchar* row, qint64 index, int bits) {
    const qint64 bit = index * bits;
    return (row[bit >> 3] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1);
}

// The same for samples of 9 to 15 bits, which straddle bytes; read bit by bit so that nothing past the
// sample's own bytes is touched.
inline unsigned WidePackedSample(const uchar* row, qint64 index, int bits) {
    unsigned value = 0;
    for (qint64 bit = index * bits, end = bit + bits; bit < end; ++bit)
        value = (value << 1) | ((row[bit >> 3] >> (7 - (bit & 7))) & 1u);
    return value;
}

// Converts one contiguous row of file samples into the output row.
class RowConverter {
public:
    RowConverter(TIFF* tif, const Layout& layout, int width, bool* ok) : m_l(layout), m_width(width) {
        *ok = true;
        if (layout.mode == Layout::Mode::Palette) {
            uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
            if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b) { *ok = false; return; }
            const int entries = 1 << layout.bitsPerSample;
            bool eightBit = true;  // some writers store 0..255 in the 16-bit colormap
            for (int i = 0; i < entries; ++i) eightBit = eightBit && r[i] < 256 && g[i] < 256 && b[i] < 256;
            m_palette.resize(size_t(entries) * 3);
            for (int i = 0; i < entries; ++i) {
                const uint16_t* maps[3] = {r, g, b};
                for (int c = 0; c < 3; ++c) m_palette[size_t(i) * 3 + c] = uchar(eightBit ? maps[c][i] : maps[c][i] >> 8);
            }
        }
        if (layout.mode == Layout::Mode::Lab) {
            cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
            cmsHPROFILE srgb = cmsCreate_sRGBProfile();
            if (lab && srgb)
                m_transform = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb,
                                                 layout.type == SampleType::UInt16 ? TYPE_RGB_16 : TYPE_RGB_8,
                                                 INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
            if (lab) cmsCloseProfile(lab);
            if (srgb) cmsCloseProfile(srgb);
            m_lab.resize(size_t(width) * 3);
            m_rgb.resize(size_t(width) * 3 * 2);
            *ok = m_transform != nullptr;
        }
    }
    ~RowConverter() { if (m_transform) cmsDeleteTransform(m_transform); }
    RowConverter(const RowConverter&) = delete;
    RowConverter& operator=(const RowConverter&) = delete;

    void convert(const uchar* in, uchar* out) {
        switch (m_l.mode) {
        case Layout::Mode::Palette: return palette(in, out);
        case Layout::Mode::Lab: return lab(in, out);
        default: return direct(in, out);
        }
    }

private:
    int outChannels() const { return m_l.colorSamples + (m_l.alpha == AlphaMode::None ? 0 : 1); }

    void direct(const uchar* in, uchar* out) {
        const int spp = m_l.samplesPerPixel, colors = m_l.colorSamples, channels = outChannels();
        const bool invert = m_l.minIsWhite;
        for (qint64 x = 0; x < m_width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const qint64 s = x * spp + c;  // the alpha channel is the first extra sample, right after colours
                const qint64 o = x * channels + c;
                const bool flip = invert && c < colors;
                const int bits = m_l.bitsPerSample;
                // Signed samples move to unsigned ones with zero at mid-scale: the top bit flips.
                const unsigned sign = m_l.signedSamples ? 1u << (bits - 1) : 0u;
                switch (bits) {
                case 8: {
                    const uchar v = uchar(in[s] ^ sign);
                    out[o] = flip ? uchar(255 - v) : v;
                    break;
                }
                case 16: {
                    const quint16 v = quint16(reinterpret_cast<const quint16*>(in)[s] ^ sign);
                    reinterpret_cast<quint16*>(out)[o] = flip ? quint16(65535 - v) : v;
                    break;
                }
                case 32: {
                    const float v = reinterpret_cast<const float*>(in)[s];
                    reinterpret_cast<float*>(out)[o] = flip ? 1.0f - v : v;
                    break;
                }
                default: {
                    if (bits > 8) {
                        const unsigned max = (1u << bits) - 1;
                        const unsigned raw = WidePackedSample(in, s, bits) ^ sign;
                        const quint16 v = quint16((raw * 65535u + max / 2) / max);
                        reinterpret_cast<quint16*>(out)[o] = flip ? quint16(65535 - v) : v;
                        break;
                    }
                    const unsigned v = PackedSample(in, s, bits) * 255u / ((1u << bits) - 1);
                    out[o] = flip ? uchar(255 - v) : uchar(v);
                }
                }
            }
        }
    }

    void palette(const uchar* in, uchar* out) {
        for (qint64 x = 0; x < m_width; ++x) {
            const unsigned index = m_l.bitsPerSample == 8 ? in[x * m_l.samplesPerPixel]
                                                          : PackedSample(in, x * m_l.samplesPerPixel, m_l.bitsPerSample);
            std::memcpy(out + x * 3, &m_palette[size_t(index) * 3], 3);
        }
    }

    void lab(const uchar* in, uchar* out) {
        const int spp = m_l.samplesPerPixel;
        const bool wide = m_l.bitsPerSample == 16;
        for (qint64 x = 0; x < m_width; ++x) {
            double* lab = &m_lab[size_t(x) * 3];
            if (wide) {
                const quint16* s = reinterpret_cast<const quint16*>(in) + x * spp;
                lab[0] = s[0] * 100.0 / 65535.0;
                lab[1] = m_l.iccLab ? (s[1] - 32768) / 256.0 : qint16(s[1]) / 256.0;
                lab[2] = m_l.iccLab ? (s[2] - 32768) / 256.0 : qint16(s[2]) / 256.0;
            } else {
                const uchar* s = in + x * spp;
                lab[0] = s[0] * 100.0 / 255.0;
                lab[1] = m_l.iccLab ? s[1] - 128.0 : double(qint8(s[1]));
                lab[2] = m_l.iccLab ? s[2] - 128.0 : double(qint8(s[2]));
            }
        }
        cmsDoTransform(m_transform, m_lab.data(), m_rgb.data(), cmsUInt32Number(m_width));
        const int bytes = wide ? 2 : 1;
        const int channels = outChannels();
        for (qint64 x = 0; x < m_width; ++x) {
            std::memcpy(out + x * channels * bytes, &m_rgb[size_t(x) * 3 * bytes], size_t(3 * bytes));
            if (channels == 4) std::memcpy(out + (x * channels + 3) * bytes, in + (x * spp + 3) * bytes, size_t(bytes));
        }
    }

    const Layout& m_l;
    qint64 m_width;
    std::vector<uchar> m_palette;
    cmsHTRANSFORM m_transform = nullptr;
    std::vector<double> m_lab;
    std::vector<uchar> m_rgb;
};

// Where converted rows go: straight into the image, or summed into a smaller one (area averaging by a whole
// factor), so that a reduced decode never holds the whole picture. Integer samples are summed exactly and
// rounded to the nearest; float samples are summed in double precision.
class RowSink {
public:
    RowSink(RasterImage& image, int denominator, qint64 fullWidth, qint64 fullHeight)
        : m_image(image), m_d(denominator), m_fullWidth(fullWidth), m_fullHeight(fullHeight) {
        if (m_d > 1) {
            m_row.resize(size_t(fullWidth) * size_t(image.bytesPerPixel()));
            const size_t sums = size_t(image.width) * size_t(image.channels());
            if (image.sampleType == SampleType::Float32) m_floatSums.assign(sums, 0.0);
            else m_sums.assign(sums, 0);
        }
    }
    // The buffer the converter fills for row y of the full picture.
    uchar* rowFor(qint64 y) { return m_d == 1 ? m_image.row(int(y)) : m_row.data(); }
    // Row y (just filled) is complete.
    void done(qint64 y) {
        if (m_d == 1) return;
        switch (m_image.sampleType) {
        case SampleType::UInt8: add(m_row.data(), m_sums); break;
        case SampleType::UInt16: add(reinterpret_cast<const quint16*>(m_row.data()), m_sums); break;
        case SampleType::Float32: add(reinterpret_cast<const float*>(m_row.data()), m_floatSums); break;
        }
        const bool lastOfBlock = (y + 1) % m_d == 0 || y + 1 == m_fullHeight;
        if (!lastOfBlock) return;
        const qint64 outY = y / m_d;
        const qint64 blockRows = y - outY * m_d + 1;
        uchar* out = m_image.row(int(outY));
        const int channels = m_image.channels();
        for (qint64 ox = 0; ox < m_image.width; ++ox) {
            const qint64 blockColumns = std::min<qint64>(m_d, m_fullWidth - ox * m_d);
            const std::uint64_t count = std::uint64_t(blockRows * blockColumns);
            for (int c = 0; c < channels; ++c) {
                const size_t i = size_t(ox * channels + c);
                switch (m_image.sampleType) {
                case SampleType::UInt8: out[i] = uchar((m_sums[i] + count / 2) / count); break;
                case SampleType::UInt16:
                    reinterpret_cast<quint16*>(out)[i] = quint16((m_sums[i] + count / 2) / count);
                    break;
                case SampleType::Float32:
                    reinterpret_cast<float*>(out)[i] = float(m_floatSums[i] / double(count));
                    break;
                }
            }
        }
        std::fill(m_sums.begin(), m_sums.end(), 0);
        std::fill(m_floatSums.begin(), m_floatSums.end(), 0.0);
    }

private:
    template <typename Sample, typename Sum>
    void add(const Sample* row, std::vector<Sum>& sums) const {
        const int channels = m_image.channels();
        for (qint64 x = 0; x < m_fullWidth; ++x) {
            Sum* sum = &sums[size_t(x / m_d) * size_t(channels)];
            for (int c = 0; c < channels; ++c) sum[c] += Sum(row[x * channels + c]);
        }
    }

    RasterImage& m_image;
    const int m_d;
    const qint64 m_fullWidth, m_fullHeight;
    std::vector<uchar> m_row;
    std::vector<std::uint64_t> m_sums;
    std::vector<double> m_floatSums;
};

// Reads the directory (width × height) band by band into contiguous rows and hands each row to the converter,
// whose output goes to the sink.
bool ReadRows(TIFF* tif, const Layout& l, qint64 width, qint64 height, RowSink& sink, RowConverter& converter,
              QString* error) {
    const int planes = l.separatePlanes ? l.samplesPerPixel : 1;
    const qint64 contigRow = (width * l.samplesPerPixel * l.bitsPerSample + 7) / 8;
    const int sampleBytes = l.bitsPerSample / 8;  // only used with separate planes (8 bits or more)
    const bool tiled = TIFFIsTiled(tif);
    uint32_t bandRows = 0, tileWidth = 0;
    if (tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &bandRows);
        if (tileWidth == 0 || bandRows == 0) { *error = QStringLiteral("invalid TIFF tile size"); return false; }
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &bandRows);
    }
    bandRows = uint32_t(std::clamp<qint64>(bandRows, 1, height));
    const qint64 chunkSize = tiled ? qint64(TIFFTileSize64(tif)) : qint64(TIFFVStripSize64(tif, bandRows));
    const qint64 chunkRow = tiled ? qint64(TIFFTileRowSize64(tif)) : qint64(TIFFScanlineSize64(tif));
    Buffer chunk = Allocate(chunkSize);
    const bool needBand = tiled || l.separatePlanes;
    Buffer band = needBand ? Allocate(contigRow * bandRows) : nullptr;
    if (!chunk || (needBand && !band) || chunkRow <= 0) {
        *error = QStringLiteral("cannot allocate the TIFF read buffers");
        return false;
    }
    for (qint64 y0 = 0; y0 < height; y0 += bandRows) {
        const qint64 rows = std::min<qint64>(bandRows, height - y0);
        const uchar* bandData = chunk.get();
        for (int p = 0; p < planes; ++p) {
            for (qint64 x0 = 0; x0 < (tiled ? width : 1); x0 += tiled ? tileWidth : 1) {
                const tmsize_t got = tiled
                    ? TIFFReadEncodedTile(tif, TIFFComputeTile(tif, uint32_t(x0), uint32_t(y0), 0, uint16_t(p)),
                                          chunk.get(), tmsize_t(chunkSize))
                    : TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, uint32_t(y0), uint16_t(p)), chunk.get(),
                                           tmsize_t(chunkSize));
                if (got < 0 || (!tiled && got < rows * chunkRow) || (tiled && got < chunkSize)) {
                    *error = QStringLiteral("the TIFF image data are damaged or truncated");
                    return false;
                }
                if (!needBand) continue;
                const qint64 columns = tiled ? std::min<qint64>(tileWidth, width - x0) : width;
                for (qint64 r = 0; r < rows; ++r) {
                    const uchar* src = chunk.get() + r * chunkRow;
                    uchar* dst = band.get() + r * contigRow;
                    if (!l.separatePlanes) {
                        const qint64 bitOffset = x0 * l.samplesPerPixel * l.bitsPerSample;
                        std::memcpy(dst + bitOffset / 8, src,
                                    size_t((columns * l.samplesPerPixel * l.bitsPerSample + 7) / 8));
                        continue;
                    }
                    for (qint64 x = 0; x < columns; ++x)
                        std::memcpy(dst + ((x0 + x) * l.samplesPerPixel + p) * sampleBytes, src + x * sampleBytes,
                                    size_t(sampleBytes));
                }
            }
        }
        if (needBand) bandData = band.get();
        const qint64 rowStride = needBand ? contigRow : chunkRow;
        for (qint64 r = 0; r < rows; ++r) {
            converter.convert(bandData + r * rowStride, sink.rowFor(y0 + r));
            sink.done(y0 + r);
        }
    }
    return true;
}

// libtiff's RGBA reader, a strip (or a row of tiles) at a time: each band of rows is read into an ABGR
// raster of its own and handed row by row to the sink as RGB(A) samples.
bool ReadRowsWithRGBAReader(TIFF* tif, qint64 width, qint64 height, RowSink& sink, int channels, QString* error) {
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    uint32_t bandRows = 0;
    if (TIFFIsTiled(tif)) TIFFGetField(tif, TIFFTAG_TILELENGTH, &bandRows);
    else TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &bandRows);
    bandRows = uint32_t(std::clamp<qint64>(bandRows, 1, height));
    char message[1024] = {};
    TIFFRGBAImage reader{};
    if (!TIFFRGBAImageBegin(&reader, tif, 1, message)) {
        *error = QString::fromLatin1(message);
        return false;
    }
    // Asking for the file's own orientation keeps the rows as stored; orientation is applied by the caller.
    reader.req_orientation = orientation;
    reader.col_offset = 0;
    Buffer raster = Allocate(width * bandRows * 4);
    bool ok = raster != nullptr;
    if (!ok) *error = QStringLiteral("cannot allocate the TIFF read buffers");
    const uint32_t* pixels = reinterpret_cast<const uint32_t*>(raster.get());
    for (qint64 y0 = 0; ok && y0 < height; y0 += bandRows) {
        const qint64 rows = std::min<qint64>(bandRows, height - y0);
        reader.row_offset = int(y0);
        if (!TIFFRGBAImageGet(&reader, reinterpret_cast<uint32_t*>(raster.get()), uint32_t(width), uint32_t(rows))) {
            *error = QStringLiteral("the TIFF image data are damaged or truncated");
            ok = false;
            break;
        }
        for (qint64 r = 0; r < rows; ++r) {
            uchar* out = sink.rowFor(y0 + r);
            const uint32_t* in = pixels + r * width;
            for (qint64 x = 0; x < width; ++x) {
                const uint32_t p = in[x];
                out[x * channels] = uchar(TIFFGetR(p));
                out[x * channels + 1] = uchar(TIFFGetG(p));
                out[x * channels + 2] = uchar(TIFFGetB(p));
                if (channels == 4) out[x * channels + 3] = uchar(TIFFGetA(p));
            }
            sink.done(y0 + r);
        }
    }
    TIFFRGBAImageEnd(&reader);
    return ok;
}

}  // namespace

std::optional<RasterImage> DecodeDirectory(TIFF* tif, const Layout& l, QString* error, int denominator) {
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    const int outChannels = (l.model == PixelModel::Gray ? 1 : l.model == PixelModel::RGB ? 3 : 4) +
                            (l.alpha == AlphaMode::None ? 0 : 1);
    const int sampleBytes = l.type == SampleType::UInt8 ? 1 : l.type == SampleType::UInt16 ? 2 : 4;
    // The source itself stays within the image layer's limits, decoded and in the file's own samples.
    const int fileBytesPerPixel = std::max(1, (l.samplesPerPixel * l.bitsPerSample + 7) / 8);
    if (!RasterImage::SizeIsAllowed(width, height, outChannels * sampleBytes) ||
        !RasterImage::SizeIsAllowed(width, height, fileBytesPerPixel)) {
        *error = QStringLiteral("the TIFF image is too large");
        return std::nullopt;
    }
    if (l.jpegAsRGB && !TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB)) {
        *error = QStringLiteral("cannot decode JPEG-compressed YCbCr data");
        return std::nullopt;
    }
    const int d = std::max(1, denominator);
    const int outWidth = int((qint64(width) + d - 1) / d), outHeight = int((qint64(height) + d - 1) / d);
    auto image = RasterImage::Allocate(outWidth, outHeight, l.model, l.type, l.alpha);
    if (!image) {
        *error = QStringLiteral("cannot allocate the TIFF image");
        return std::nullopt;
    }
    if (l.mode == Layout::Mode::RGBAImage) {
        RowSink sink(*image, d, width, height);
        if (!ReadRowsWithRGBAReader(tif, width, height, sink, image->channels(), error)) return std::nullopt;
        return image;
    }
    bool ready = false;
    RowConverter converter(tif, l, int(width), &ready);
    if (!ready) {
        *error = QStringLiteral("cannot set up the TIFF colour conversion");
        return std::nullopt;
    }
    RowSink sink(*image, d, width, height);
    if (!ReadRows(tif, l, width, height, sink, converter, error)) return std::nullopt;
    return image;
}

}  // namespace tiffcodec
