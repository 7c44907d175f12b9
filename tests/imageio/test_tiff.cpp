// The TIFF codec: every photometric interpretation and bit depth from files written with libtiff, every
// built-in compression and layout via tiffcp, class-F fax, metadata, multi-page files, lossless writing
// checked by tiffinfo and exiftool, damaged and oversized files, parallel decoding.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <QFile>
#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>

#include "CodecTIFF.h"
#include "ImageProperties.h"
#include "LibraryCodecFixtures.h"
#include "TestSupport.h"

using namespace libfixtures;

namespace {

// One codec, built by MakeTIFFCodec on first use and shared by every test. C++11 initialises a
// function-local static exactly once even under concurrent calls, which the multi-threaded test
// relies on.
const ImageCodec& TIFFCodec() {
    static const ImageCodec codec = MakeTIFFCodec();
    return codec;
}

// A TIFF directory to write with libtiff. data: contiguous samples, rows top first, native byte order.
struct Spec {
    int width = 4;
    int height = 2;
    // Counts the extra samples too; for example, RGB with alpha is 4.
    int spp = 3;
    int bps = 8;
    int photometric = PHOTOMETRIC_RGB;
    int sampleFormat = SAMPLEFORMAT_UINT;
    // One ExtraSamples entry for each sample beyond the colour ones. It stays empty when there are
    // none.
    std::vector<uint16_t> extra;
    int compression = COMPRESSION_NONE;
    // A value of 0 writes no Orientation tag; the same holds for resolution, unit and fillOrder
    // below.
    int orientation = 0;
    float resolution = 0;
    int unit = 0;
    QByteArray icc;
    std::vector<uint16_t> colormap;  // 3 × 2^bps entries: reds, greens, blues
    int fillOrder = 0;
    bool ycbcrFull = false;  // YCbCr without subsampling
    QByteArray data;
};

// Writes one directory. The required tags are always written, the optional ones only when their
// Spec field is set. Planar configuration is always contiguous, and all rows go in a single strip
// (RowsPerStrip = height). Returns false as soon as a scanline or the directory write fails.
bool WriteDirectory(TIFF* tif, const Spec& s) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(s.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(s.height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(s.spp));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(s.bps));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(s.photometric));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, uint16_t(s.sampleFormat));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(s.compression));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(s.height));
    // The count comes first, then the array, as libtiff's variadic form of ExtraSamples takes
    // them.
    if (!s.extra.empty()) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(s.extra.size()), s.extra.data());
    if (s.orientation) TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(s.orientation));
    if (s.resolution > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, s.resolution);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, s.resolution);
    }
    if (s.unit) TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(s.unit));
    if (!s.icc.isEmpty()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(s.icc.size()), s.icc.constData());
    // Separated images always get the CMYK ink set.
    if (s.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tif, TIFFTAG_INKSET, uint16_t(INKSET_CMYK));
    if (s.fillOrder) TIFFSetField(tif, TIFFTAG_FILLORDER, uint16_t(s.fillOrder));
    // Factors 1 × 1 mean no chroma subsampling: each pixel stores its own Cb and Cr.
    if (s.ycbcrFull) TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, uint16_t(1), uint16_t(1));
    if (!s.colormap.empty()) {
        // The colormap holds all reds, then all greens, then all blues. n is the entry count per
        // colour, e.g. 48 / 3 = 16 for a 4-bit palette.
        const size_t n = s.colormap.size() / 3;
        TIFFSetField(tif, TIFFTAG_COLORMAP, s.colormap.data(), s.colormap.data() + n, s.colormap.data() + 2 * n);
    }
    // The row length comes from the data size, so data must hold exactly height rows of equal
    // length. For example, two 12-bit pixels in one row give 3 / 1 = 3 bytes.
    const qsizetype rowBytes = s.data.size() / s.height;
    QByteArray row;
    for (int y = 0; y < s.height; ++y) {
        // Each row is copied out because TIFFWriteScanline takes a non-const buffer.
        row = s.data.mid(y * rowBytes, rowBytes);
        if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0) return false;
    }
    return TIFFWriteDirectory(tif) != 0;
}

// Writes every page into one scratch file. A page that fails stops the later ones, but the file is
// still closed and read back, so the bytes may hold fewer pages. The result is empty only when the
// file cannot be opened.
QByteArray MakeTIFF(const std::vector<Spec>& pages) {
    const QString path = ScratchFile("made.tif", {});
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif) return {};
    for (const Spec& page : pages)
        if (!WriteDirectory(tif, page)) break;
    TIFFClose(tif);
    return testsupport::ReadFile(path);
}

// Appends each value's bytes in native order; Samples<uint16_t>({0x1234}) gives two bytes.
template <typename T>
QByteArray Samples(std::initializer_list<T> values) {
    QByteArray out;
    for (T v : values) out.append(reinterpret_cast<const char*>(&v), sizeof v);
    return out;
}
// Each int is cut down to a single byte, so values must lie in 0..255.
QByteArray Bytes8(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out += char(v);
    return out;
}

// Runs tiffcp with the options on the file; the converted bytes.
QByteArray Tiffcp(const QByteArray& file, const QStringList& options) {
    const QString in = ScratchFile("in.tif", file);
    const QString out = ScratchFile("out.tif", {});
    // The previous output is removed first, so a failed run cannot hand back the file of an
    // earlier call.
    QFile::remove(out);
    const auto result = testsupport::RunTool("tiffcp", options + QStringList{in, out});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    return testsupport::ReadFile(out);
}

// Expected value of channel c at (x, y), as read through Sample.
struct PixelCheck {
    int x, y, c, value;
};

// A file to write and what the codec must report for it. tolerance is the deviation allowed per
// sample, non-zero only where a colour conversion takes place (Lab, YCbCr).
struct KindCase {
    const char* name;
    Spec spec;
    PixelModel model;
    SampleType type;
    AlphaMode alpha;
    QString colorModel;
    std::vector<PixelCheck> pixels;
    int tolerance = 0;
};

// Sets only the basic layout; every other Spec field keeps its default.
Spec Make(int width, int height, int spp, int bps, int photometric, QByteArray data) {
    Spec s;
    s.width = width;
    s.height = height;
    s.spp = spp;
    s.bps = bps;
    s.photometric = photometric;
    s.data = std::move(data);
    return s;
}

TEST(TIFFCodec, ReadsEveryKind) {
    // Min-is-white inverts: stored 0 reads 255, and stored 200 reads 255 − 200 = 55.
    Spec minIsWhite = Make(2, 1, 1, 8, PHOTOMETRIC_MINISWHITE, Bytes8({0, 200}));
    // Ten 1-bit pixels take 2 bytes. 0x80 sets pixel 0 and 0x40 sets pixel 9 (bit 6 of the second
    // byte). Under min-is-white, set bits read 0 and clear bits read 255.
    Spec bilevel = Make(10, 1, 1, 1, PHOTOMETRIC_MINISWHITE, Bytes8({0x80, 0x40}));
    // The samples 0.25 and 1.0 are checked below as 250 and 1000.
    Spec floatGray = Make(2, 1, 1, 32, PHOTOMETRIC_MINISBLACK, Samples<float>({0.25f, 1.0f}));
    floatGray.sampleFormat = SAMPLEFORMAT_IEEEFP;
    Spec straight = Make(1, 1, 4, 8, PHOTOMETRIC_RGB, Bytes8({255, 0, 0, 128}));
    straight.extra = {EXTRASAMPLE_UNASSALPHA};
    Spec associated = Make(1, 1, 4, 8, PHOTOMETRIC_RGB, Bytes8({128, 0, 0, 128}));
    associated.extra = {EXTRASAMPLE_ASSOCALPHA};
    Spec unspecified = Make(1, 1, 4, 8, PHOTOMETRIC_RGB, Bytes8({1, 2, 3, 4}));
    unspecified.extra = {EXTRASAMPLE_UNSPECIFIED};
    // Three 4-bit indices 0, 1 and 15 (0x01 holds 0 and 1; 0xF0 holds 15 and a padding nibble).
    // Red entry 1 is 65535, and green entry 15 is 32896 = 128 × 257, which reads 128 at 8 bits.
    Spec palette = Make(3, 1, 1, 4, PHOTOMETRIC_PALETTE, Bytes8({0x01, 0xF0}));
    palette.colormap.assign(48, 0);
    palette.colormap[1] = 65535;        // entry 1: red
    palette.colormap[16 + 15] = 32896;  // entry 15: green 128
    // 16-bit CMYK plus one straight alpha sample makes 5 samples, stored unchanged.
    Spec cmykAlpha = Make(1, 1, 5, 16, PHOTOMETRIC_SEPARATED, Samples<uint16_t>({100, 200, 300, 400, 65535}));
    cmykAlpha.extra = {EXTRASAMPLE_UNASSALPHA};
    // Pixel 0 has L = 255 with a = b = 0, read as white; pixel 1 has L = 0, read as black. The
    // conversion may be off by 1.
    Spec lab = Make(2, 1, 3, 8, PHOTOMETRIC_CIELAB, Bytes8({255, 0, 0, 0, 0, 0}));
    // Uncompressed YCbCr goes through libtiff's RGBA reader; rows must stay as stored (orientation 3 is
    // reported, not applied).
    Spec ycbcr = Make(1, 2, 3, 8, PHOTOMETRIC_YCBCR, Bytes8({50, 128, 128, 200, 128, 128}));
    // With neutral chroma (128, 128), each row decodes to grey at its luma: 50 on the top row and
    // 200 on the bottom, within 2.
    ycbcr.ycbcrFull = true;
    ycbcr.orientation = 3;

    // Two 12-bit samples packed across three bytes: 0xFFF and 0x800.
    Spec gray12 = Make(2, 1, 1, 12, PHOTOMETRIC_MINISBLACK, Bytes8({0xFF, 0xF8, 0x00}));
    // Signed samples are shifted by 32768 into the unsigned range: −32768 → 0, 0 → 32768, 100 →
    // 32868.
    Spec signed16 = Make(3, 1, 1, 16, PHOTOMETRIC_MINISBLACK, Samples<int16_t>({-32768, 0, 100}));
    signed16.sampleFormat = SAMPLEFORMAT_INT;
    // 0x80 is −128 and reads 0; 0x7F is 127 and reads 255.
    Spec signed8 = Make(2, 1, 1, 8, PHOTOMETRIC_MINISBLACK, Bytes8({0x80, 0x7F}));
    signed8.sampleFormat = SAMPLEFORMAT_INT;

    // Checks worth noting: 12-bit samples widen by bit replication (0x800 → 0x8000 | 0x8 = 32776),
    // 4-bit ones by × 17 (5 → 85), and an unspecified extra sample gives no alpha while the colour
    // samples stay readable.
    const std::vector<KindCase> cases = {
        {"gray 12", gray12, PixelModel::Gray, SampleType::UInt16, AlphaMode::None, "Gray",
         {{0, 0, 0, 65535}, {1, 0, 0, 32776}}},
        {"gray signed 16", signed16, PixelModel::Gray, SampleType::UInt16, AlphaMode::None, "Gray",
         {{0, 0, 0, 0}, {1, 0, 0, 32768}, {2, 0, 0, 32868}}},
        {"gray signed 8", signed8, PixelModel::Gray, SampleType::UInt8, AlphaMode::None, "Gray",
         {{0, 0, 0, 0}, {1, 0, 0, 255}}},
        {"gray 8", Make(2, 1, 1, 8, PHOTOMETRIC_MINISBLACK, Bytes8({7, 200})), PixelModel::Gray, SampleType::UInt8,
         AlphaMode::None, "Gray", {{0, 0, 0, 7}, {1, 0, 0, 200}}},
        {"min-is-white 8", minIsWhite, PixelModel::Gray, SampleType::UInt8, AlphaMode::None, "Gray",
         {{0, 0, 0, 255}, {1, 0, 0, 55}}},
        {"bilevel", bilevel, PixelModel::Gray, SampleType::UInt8, AlphaMode::None, "Gray",
         {{0, 0, 0, 0}, {1, 0, 0, 255}, {9, 0, 0, 0}, {8, 0, 0, 255}}},
        {"gray 4", Make(2, 1, 1, 4, PHOTOMETRIC_MINISBLACK, Bytes8({0xF5})), PixelModel::Gray, SampleType::UInt8,
         AlphaMode::None, "Gray", {{0, 0, 0, 255}, {1, 0, 0, 85}}},
        {"gray 16", Make(1, 1, 1, 16, PHOTOMETRIC_MINISBLACK, Samples<uint16_t>({0x1234})), PixelModel::Gray,
         SampleType::UInt16, AlphaMode::None, "Gray", {{0, 0, 0, 0x1234}}},
        {"gray float", floatGray, PixelModel::Gray, SampleType::Float32, AlphaMode::None, "Gray",
         {{0, 0, 0, 250}, {1, 0, 0, 1000}}},
        {"rgb 8", Make(2, 1, 3, 8, PHOTOMETRIC_RGB, Bytes8({1, 2, 3, 4, 5, 6})), PixelModel::RGB, SampleType::UInt8,
         AlphaMode::None, "RGB", {{1, 0, 0, 4}, {1, 0, 2, 6}}},
        {"rgb 16", Make(1, 1, 3, 16, PHOTOMETRIC_RGB, Samples<uint16_t>({1000, 2000, 60000})), PixelModel::RGB,
         SampleType::UInt16, AlphaMode::None, "RGB", {{0, 0, 0, 1000}, {0, 0, 2, 60000}}},
        {"rgba unassociated", straight, PixelModel::RGB, SampleType::UInt8, AlphaMode::Straight, "RGB",
         {{0, 0, 0, 255}, {0, 0, 3, 128}}},
        {"rgba associated", associated, PixelModel::RGB, SampleType::UInt8, AlphaMode::Premultiplied, "RGB",
         {{0, 0, 0, 128}, {0, 0, 3, 128}}},
        {"rgb + unspecified extra", unspecified, PixelModel::RGB, SampleType::UInt8, AlphaMode::None, "RGB",
         {{0, 0, 2, 3}}},
        {"palette 4", palette, PixelModel::RGB, SampleType::UInt8, AlphaMode::None, "RGB",
         {{0, 0, 0, 0}, {1, 0, 0, 255}, {1, 0, 1, 0}, {2, 0, 1, 128}}},
        {"cmyk 8", Make(1, 1, 4, 8, PHOTOMETRIC_SEPARATED, Bytes8({0, 255, 255, 10})), PixelModel::CMYK,
         SampleType::UInt8, AlphaMode::None, "CMYK", {{0, 0, 1, 255}, {0, 0, 3, 10}}},
        {"cmyk + alpha 16", cmykAlpha, PixelModel::CMYK, SampleType::UInt16, AlphaMode::Straight, "CMYK",
         {{0, 0, 0, 100}, {0, 0, 3, 400}, {0, 0, 4, 65535}}},
        {"CIELab", lab, PixelModel::RGB, SampleType::UInt8, AlphaMode::None, "Lab",
         {{0, 0, 0, 255}, {0, 0, 1, 255}, {1, 0, 0, 0}, {1, 0, 2, 0}}, 1},
        {"YCbCr", ycbcr, PixelModel::RGB, SampleType::UInt8, AlphaMode::None, "RGB",
         {{0, 0, 0, 50}, {0, 0, 2, 50}, {0, 1, 1, 200}}, 2},
    };
    // For each kind: the written file must be sniffed as TIFF, frameInfo must report the width,
    // alpha presence and ColorModel property, and the decoded image must have the expected layout
    // and samples.
    for (const KindCase& k : cases) {
        SCOPED_TRACE(k.name);
        const QByteArray file = MakeTIFF({k.spec});
        ASSERT_FALSE(file.isEmpty());
        ASSERT_TRUE(TIFFCodec().sniff(reinterpret_cast<const uchar*>(file.constData()), file.size()));
        QString error;
        auto decoder = Open(TIFFCodec(), file, &error);
        ASSERT_TRUE(decoder) << error.toStdString();
        const ImageFrameInfo info = decoder->frameInfo(0);
        EXPECT_EQ(info.width, k.spec.width);
        EXPECT_EQ(info.hasAlpha, k.alpha != AlphaMode::None);
        EXPECT_EQ(info.properties.value(ImageProperty::ColorModel).toString(), k.colorModel);
        auto image = decoder->decodeFrame(0, &error);
        ASSERT_TRUE(image) << error.toStdString();
        EXPECT_EQ(image->model, k.model);
        EXPECT_EQ(image->sampleType, k.type);
        EXPECT_EQ(image->alpha, k.alpha);
        for (const PixelCheck& p : k.pixels)
            EXPECT_NEAR(Sample(*image, p.x, p.y, p.c), p.value, k.tolerance) << p.x << "," << p.c;
    }
}

// A 37 × 23 RGB picture (not a multiple of the tile size) to pass through tiffcp.
QByteArray PatternTIFF(PixelModel model, AlphaMode alpha, RasterImage* picture) {
    *picture = Pattern(37, 23, model, SampleType::UInt8, alpha);
    // WriteDirectory splits picture->pixels evenly into 23 rows, so these rows must carry no
    // padding.
    Spec s = Make(37, 23, picture->channels(), 8, model == PixelModel::Gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB,
                  picture->pixels);
    if (alpha != AlphaMode::None) s.extra = {EXTRASAMPLE_UNASSALPHA};
    return MakeTIFF({s});
}

TEST(TIFFCodec, ReadsEveryCompressionAndLayout) {
    RasterImage rgba;
    const QByteArray base = PatternTIFF(PixelModel::RGB, AlphaMode::Straight, &rgba);
    // tiffcp options: compressions (lzw:2 adds horizontal differencing), 16 × 16 tiles, separate
    // planes, 5 rows per strip, BigTIFF (-8) and big-endian (-B). Each must decode to exactly the
    // original RGBA pixels.
    const std::vector<QStringList> lossless = {
        {"-c", "none"}, {"-c", "lzw"}, {"-c", "zip"}, {"-c", "packbits"}, {"-c", "zstd"}, {"-c", "lzma"},
        {"-c", "lzw:2"}, {"-t", "-w", "16", "-l", "16"}, {"-p", "separate"}, {"-p", "separate", "-t", "-c", "zip"},
        {"-r", "5", "-c", "lzw"}, {"-8"}, {"-B", "-c", "zip"},
    };
    for (const QStringList& options : lossless) {
        SCOPED_TRACE(options.join(' ').toStdString());
        auto image = Decode(TIFFCodec(), Tiffcp(base, options));
        ASSERT_TRUE(image);
        EXPECT_TRUE(SamePixels(rgba, *image));
    }
    // 16-bit samples in either byte order.
    const RasterImage wide = Pattern(19, 7, PixelModel::RGB, SampleType::UInt16, AlphaMode::Premultiplied);
    // Written by the codec itself, then rewritten big-endian with zip and predictor 2, and
    // little-endian tiled.
    const QByteArray wideFile = Encode(TIFFCodec(), {wide});
    for (const QStringList& options : std::vector<QStringList>{{"-B", "-c", "zip:2"}, {"-L", "-t"}}) {
        SCOPED_TRACE(options.join(' ').toStdString());
        auto image = Decode(TIFFCodec(), Tiffcp(wideFile, options));
        ASSERT_TRUE(image);
        EXPECT_TRUE(SamePixels(wide, *image));
    }
    // Lossy: JPEG (stored as YCbCr, delivered as RGB) and WebP, within a tolerance.
    // A smooth picture, as lossy codecs expect.
    RasterImage rgb = *RasterImage::Allocate(37, 23, PixelModel::RGB, SampleType::UInt8, AlphaMode::None);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) std::memcpy(rgb.row(y) + x * 3, Bytes8({x * 6, y * 10, 128}).constData(), 3);
    const QByteArray opaque = MakeTIFF({Make(37, 23, 3, 8, PHOTOMETRIC_RGB, rgb.pixels)});
    // jpeg:95 stores YCbCr at quality 95, jpeg:r:95 stores RGB, and webp uses the library's
    // default quality.
    for (const QStringList& options : std::vector<QStringList>{{"-c", "jpeg:95"}, {"-c", "jpeg:r:95"}, {"-c", "webp"}}) {
        SCOPED_TRACE(options.join(' ').toStdString());
        QString error;
        auto image = Decode(TIFFCodec(), Tiffcp(opaque, options), 0, &error);
        ASSERT_TRUE(image) << error.toStdString();
        ASSERT_EQ(image->model, PixelModel::RGB);
        double total = 0;
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x)
                for (int c = 0; c < 3; ++c) total += std::abs(Sample(*image, x, y, c) - Sample(rgb, x, y, c));
        // The mean absolute difference per sample must stay under 3 levels.
        EXPECT_LT(total / (37 * 23 * 3), 3.0);
    }
    // Bilevel compressions.
    QByteArray bits;
    // Each row's first byte shifts 0xF0 right by y % 4, so the black edge moves from row to row;
    // the other two bytes are fixed.
    for (int y = 0; y < 8; ++y) bits += Bytes8({0xF0 >> (y % 4), 0x0F, 0xAA});
    Spec bilevel = Make(24, 8, 1, 1, PHOTOMETRIC_MINISWHITE, bits);
    const QByteArray bilevelFile = MakeTIFF({bilevel});
    // The uncompressed file's own decode is the reference that each fax compression must reproduce
    // exactly.
    auto reference = Decode(TIFFCodec(), bilevelFile);
    ASSERT_TRUE(reference);
    // G3 one-dimensional, G3 two-dimensional with fill bits, and G4.
    for (const QStringList& options : std::vector<QStringList>{{"-c", "g3"}, {"-c", "g3:2d:fill"}, {"-c", "g4"}}) {
        SCOPED_TRACE(options.join(' ').toStdString());
        auto image = Decode(TIFFCodec(), Tiffcp(bilevelFile, options));
        ASSERT_TRUE(image);
        EXPECT_TRUE(SamePixels(*reference, *image));
    }
}

TEST(TIFFCodec, ReadsClassFFax) {
    // A 1728-pixel fax line: one black run of 100 pixels from x = 64, G3 1-D, LSB-first, 204 × 196 dpi.
    QByteArray rows;
    // Four identical rows of 216 bytes (1728 / 8). 0x80 >> (x % 8) sets pixel x with the leftmost
    // pixel in the high bit, so under min-is-white pixels 64..163 read black (0) and their
    // neighbours white (255).
    for (int y = 0; y < 4; ++y) {
        QByteArray row(216, '\0');
        for (int x = 64; x < 164; ++x) row[x / 8] = char(uchar(row[x / 8]) | (0x80 >> (x % 8)));
        rows += row;
    }
    Spec fax = Make(1728, 4, 1, 1, PHOTOMETRIC_MINISWHITE, rows);
    fax.compression = COMPRESSION_CCITTFAX3;
    fax.fillOrder = FILLORDER_LSB2MSB;
    fax.resolution = 204;
    fax.unit = RESUNIT_INCH;
    auto decoder = Open(TIFFCodec(), MakeTIFF({fax}));
    ASSERT_TRUE(decoder);
    // A resolution of 204 with unit inch is reported as 204 dpi.
    EXPECT_EQ(decoder->frameInfo(0).dpiX, 204);
    auto image = decoder->decodeFrame(0, nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(Sample(*image, 63, 3, 0), 255);
    EXPECT_EQ(Sample(*image, 64, 3, 0), 0);
    EXPECT_EQ(Sample(*image, 163, 3, 0), 0);
    EXPECT_EQ(Sample(*image, 164, 3, 0), 255);
}

TEST(TIFFCodec, ReadsResolutionOrientationProfileAndPages) {
    // Three pages differ in size, depth and resolution handling: centimetres with an orientation
    // and an ICC profile, unit "none", and no unit tag at all.
    Spec a = Make(2, 1, 1, 8, PHOTOMETRIC_MINISBLACK, Bytes8({1, 2}));
    a.resolution = 100;
    a.unit = RESUNIT_CENTIMETER;
    a.orientation = 6;
    a.icc = SRGBProfile();
    Spec b = Make(3, 2, 3, 8, PHOTOMETRIC_RGB, QByteArray(18, char(9)));
    b.resolution = 300;
    b.unit = RESUNIT_NONE;
    Spec c = Make(1, 1, 1, 16, PHOTOMETRIC_MINISBLACK, Samples<uint16_t>({77}));
    c.resolution = 150;
    auto decoder = Open(TIFFCodec(), MakeTIFF({a, b, c}));
    ASSERT_TRUE(decoder);
    ASSERT_EQ(decoder->frameCount(), 3);
    const ImageFrameInfo first = decoder->frameInfo(0);
    // 100 pixels per centimetre × 2.54 = 254 dpi.
    EXPECT_NEAR(first.dpiX, 254, 1e-3);
    EXPECT_EQ(first.orientation, 6);
    EXPECT_EQ(first.properties.value(ImageProperty::ICCProfile).toByteArray(), a.icc);
    // The raw ResolutionUnit value 3 (centimetre) stays available in the TIFF dictionary.
    EXPECT_EQ(first.properties.value(ImageProperty::TIFFDictionary).toMap().value("ResolutionUnit").toInt(), 3);
    EXPECT_EQ(decoder->frameInfo(1).dpiX, 72);  // unit "none"
    EXPECT_EQ(decoder->frameInfo(1).width, 3);
    EXPECT_EQ(decoder->frameInfo(2).dpiY, 150);  // no unit tag: inches
    // Pages are decoded out of order, so each decode must find its directory by index alone.
    auto page1 = decoder->decodeFrame(1, nullptr);
    auto page2 = decoder->decodeFrame(2, nullptr);
    auto page0 = decoder->decodeFrame(0, nullptr);
    ASSERT_TRUE(page0 && page1 && page2);
    EXPECT_EQ(page0->iccProfile, a.icc);
    EXPECT_EQ(Sample(*page0, 1, 0, 0), 2);
    EXPECT_EQ(Sample(*page1, 2, 1, 2), 9);
    EXPECT_EQ(Sample(*page2, 0, 0, 0), 77);
    // Index 3, past the last page, gives no image.
    EXPECT_FALSE(decoder->decodeFrame(3, nullptr));
}

TEST(TIFFCodec, WritesEveryLayoutLosslessly) {
    struct Layout {
        PixelModel model;
        SampleType type;
        AlphaMode alpha;
        const char* tiffinfo;  // a line tiffinfo prints for it
    };
    const std::vector<Layout> layouts = {
        {PixelModel::Gray, SampleType::UInt8, AlphaMode::None, "Photometric Interpretation: min-is-black"},
        {PixelModel::Gray, SampleType::UInt16, AlphaMode::Straight, "Extra Samples: 1<unassoc-alpha>"},
        {PixelModel::RGB, SampleType::UInt8, AlphaMode::None, "Photometric Interpretation: RGB color"},
        {PixelModel::RGB, SampleType::UInt8, AlphaMode::Straight, "Extra Samples: 1<unassoc-alpha>"},
        {PixelModel::RGB, SampleType::UInt8, AlphaMode::Premultiplied, "Extra Samples: 1<assoc-alpha>"},
        {PixelModel::RGB, SampleType::UInt16, AlphaMode::Premultiplied, "Bits/Sample: 16"},
        {PixelModel::CMYK, SampleType::UInt8, AlphaMode::None, "InkSet: 1"},
        {PixelModel::CMYK, SampleType::UInt8, AlphaMode::Straight, "Samples/Pixel: 5"},
        {PixelModel::CMYK, SampleType::UInt16, AlphaMode::Premultiplied, "Photometric Interpretation: separated"},
    };
    // Each layout must round-trip pixel-exact. tiffinfo must confirm LZW and print the layout's
    // line: photometric, extra samples, bit depth or ink set.
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.tiffinfo);
        const RasterImage image = Pattern(29, 11, l.model, l.type, l.alpha);
        const QByteArray file = Encode(TIFFCodec(), {image});
        ASSERT_FALSE(file.isEmpty());
        auto back = Decode(TIFFCodec(), file);
        ASSERT_TRUE(back);
        EXPECT_TRUE(SamePixels(image, *back));
        const auto info = testsupport::RunTool("tiffinfo", {ScratchFile("layout.tif", file)});
        EXPECT_EQ(info.exitCode, 0);
        EXPECT_TRUE(info.out.contains("Compression Scheme: LZW")) << info.out.toStdString();
        EXPECT_TRUE(info.out.contains(l.tiffinfo)) << info.out.toStdString();
    }
    // Float images are stored as 16-bit.
    auto back = Decode(TIFFCodec(), Encode(TIFFCodec(), {Pattern(3, 2, PixelModel::RGB, SampleType::Float32, AlphaMode::None)}));
    ASSERT_TRUE(back);
    // A Float32 picture comes back as UInt16, not as float.
    EXPECT_EQ(back->sampleType, SampleType::UInt16);
}

TEST(TIFFCodec, WritesMetadataAndPages) {
    const QByteArray icc = SRGBProfile();
    // The same properties are expected on every page written.
    const QVariantMap properties{{ImageProperty::DPIWidth, 300.0}, {ImageProperty::DPIHeight, 300.0},
                                 {ImageProperty::Orientation, 6}, {ImageProperty::ICCProfile, icc}};
    const std::vector<RasterImage> pages = {Pattern(5, 4, PixelModel::RGB, SampleType::UInt8, AlphaMode::None),
                                            Pattern(3, 7, PixelModel::Gray, SampleType::UInt16, AlphaMode::None),
                                            Pattern(2, 2, PixelModel::CMYK, SampleType::UInt8, AlphaMode::Straight)};
    const QByteArray file = Encode(TIFFCodec(), pages, properties);
    auto decoder = Open(TIFFCodec(), file);
    ASSERT_TRUE(decoder);
    ASSERT_EQ(decoder->frameCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const ImageFrameInfo info = decoder->frameInfo(i);
        EXPECT_NEAR(info.dpiX, 300, 1e-3);
        EXPECT_EQ(info.orientation, 6);
        EXPECT_EQ(info.properties.value(ImageProperty::ICCProfile).toByteArray(), icc);
        auto image = decoder->decodeFrame(i, nullptr);
        ASSERT_TRUE(image);
        EXPECT_TRUE(SamePixels(pages[size_t(i)], *image));
    }
    const QString path = ScratchFile("pages.tif", file);
    const auto info = testsupport::RunTool("tiffinfo", {path});
    // One directory per page.
    EXPECT_EQ(info.out.count("TIFF Directory at offset"), 3);
    EXPECT_TRUE(info.out.contains("Resolution: 300, 300 pixels/inch"));
    EXPECT_TRUE(info.out.contains("ICC Profile: <present>"));
    // -n prints the numeric value and -s3 the value alone, so exactly "6" followed by a newline is
    // expected.
    EXPECT_EQ(testsupport::RunTool("exiftool", {"-n", "-s3", "-Orientation", path}).out, "6\n");
}

TEST(TIFFCodec, DamagedAndOversizedFilesFailCleanly) {
    RasterImage picture;
    // The LZW copy of the 37 × 23 pattern; picture holds the pixels that no damaged variant may
    // reproduce.
    const QByteArray good = Tiffcp(PatternTIFF(PixelModel::RGB, AlphaMode::None, &picture), {"-c", "lzw"});
    // Written as 65535 × 1, then ImageLength (tag 257) patched to 65535.
    Spec huge = Make(65535, 1, 3, 8, PHOTOMETRIC_RGB, QByteArray(65535 * 3, '\0'));
    huge.compression = COMPRESSION_LZW;
    QByteArray oversized = MakeTIFF({huge});
    // Byte order of the written file; the corrupted IFD offset below is written to match it.
    const bool little = oversized.startsWith("II");
    // The first bytes 01 01 after the header are taken as the ImageLength entry (tag 257). An
    // entry is tag (2), type (2), count (4) and value (4), so at + 8 starts the value.
    const qsizetype at = oversized.indexOf(QByteArray("\x01\x01", 2), 8);
    ASSERT_GT(at, 0);
    // Both value bytes become 0xFF, so a 16-bit value reads 65535 in either byte order: 65535 ×
    // 65535 pixels.
    oversized[at + 8] = char(0xFF);
    oversized[at + 9] = char(0xFF);
    QByteArray badIFD = good;
    // The first-IFD offset becomes 0x0FFFFFF0 in little-endian order; it is reversed for
    // big-endian files, so both point far past the end of this small file.
    badIFD[4] = char(0xF0);
    badIFD[5] = char(0xFF);
    badIFD[6] = char(0xFF);
    badIFD[7] = char(0x0F);
    if (!little) std::reverse(badIFD.begin() + 4, badIFD.begin() + 8);
    QByteArray damagedData = good;
    // Bytes 16..199 are overwritten with 0xFF, corrupting the data and directory content after the
    // header.
    for (qsizetype i = 16; i < 200 && i < good.size(); ++i) damagedData[i] = char(0xFF);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"empty", {}}, {"header only", good.left(8)}, {"IFD outside the file", badIFD},
        {"truncated", good.left(good.size() / 3)}, {"damaged data", damagedData}, {"oversized", oversized},
    };
    // Either Open refuses with a message, or each page that decodes must differ from the original
    // picture; a page that fails to decode is accepted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        auto decoder = Open(TIFFCodec(), c.bytes, &error);
        if (decoder) {
            for (int i = 0; i < decoder->frameCount(); ++i) {
                auto image = decoder->decodeFrame(i, &error);
                // Damaged strips may still decode to some picture; they must not crash or decode identically.
                if (image) {
                    EXPECT_FALSE(SamePixels(picture, *image));
                }
            }
        } else {
            EXPECT_FALSE(error.isEmpty());
        }
    }
    QString error;
    // The oversized file must already be refused at Open, with "too large" in the message.
    EXPECT_FALSE(Open(TIFFCodec(), oversized, &error));
    EXPECT_TRUE(error.contains("too large")) << error.toStdString();
}

TEST(TIFFCodec, DecodesOnSeveralThreadsAtOnce) {
    const std::vector<RasterImage> pages = {Pattern(31, 17, PixelModel::RGB, SampleType::UInt16, AlphaMode::Straight),
                                            Pattern(9, 5, PixelModel::CMYK, SampleType::UInt8, AlphaMode::None)};
    const QByteArray file = Encode(TIFFCodec(), pages);
    Spec lab = Make(2, 1, 3, 8, PHOTOMETRIC_CIELAB, Bytes8({255, 0, 0, 128, 0, 0}));
    const QByteArray labFile = MakeTIFF({lab});
    auto labReference = Decode(TIFFCodec(), labFile);
    ASSERT_TRUE(labReference);
    // Each call gets a thread index t and an iteration i. (t + i) % 2 alternates the two pages, so
    // different frames and the Lab conversion run at the same time. 0 failures are expected over
    // all calls.
    EXPECT_EQ(testsupport::FailuresOnThreads(8, 10,
                                             [&](int t, int i) {
                                                 const int page = (t + i) % 2;
                                                 auto image = Decode(TIFFCodec(), file, page);
                                                 auto labImage = Decode(TIFFCodec(), labFile);
                                                 return image && SamePixels(pages[size_t(page)], *image) &&
                                                        labImage && SamePixels(*labReference, *labImage);
                                             }),
              0);
}

// A reduced decode averages whole blocks (partial blocks at the right and bottom edges) band by band.
TEST(TIFFCodec, DecodesReducedPicturesByAreaAveraging) {
    // 8-bit and 16-bit samples take the same reduced path.
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16-bit" : "8-bit");
        const RasterImage picture =
            Pattern(37, 23, PixelModel::RGB, wide ? SampleType::UInt16 : SampleType::UInt8, AlphaMode::None);
        Spec spec = Make(37, 23, 3, wide ? 16 : 8, PHOTOMETRIC_RGB, picture.pixels);
        spec.compression = COMPRESSION_LZW;
        const QByteArray file = MakeTIFF({spec});
        QString error;
        auto decoder = Open(TIFFCodec(), file, &error);
        ASSERT_TRUE(decoder) << error.toStdString();
        ASSERT_TRUE(decoder->decodesReduced());
        // Factor 4 rounds the size up: 37 → 10 and 23 → 6.
        const auto reduced = decoder->decodeFrameReduced(0, 4, &error);
        ASSERT_TRUE(reduced) << error.toStdString();
        EXPECT_EQ(reduced->width, 10);
        EXPECT_EQ(reduced->height, 6);
        EXPECT_EQ(reduced->sampleType, picture.sampleType);
        // Every output sample is the rounded mean of its block of the picture.
        for (const auto& [ox, oy] : {std::pair{0, 0}, std::pair{9, 0}, std::pair{3, 5}, std::pair{9, 5}}) {
            for (int c = 0; c < 3; ++c) {
                long sum = 0;
                int count = 0;
                for (int y = oy * 4; y < std::min(23, oy * 4 + 4); ++y)
                    for (int x = ox * 4; x < std::min(37, ox * 4 + 4); ++x, ++count) sum += Sample(picture, x, y, c);
                // 0.51 allows rounding to the nearest integer.
                EXPECT_NEAR(Sample(*reduced, ox, oy, c), double(sum) / count, 0.51) << ox << "," << oy << "," << c;
            }
        }
    }
}

// A width × height TIFF written strip by strip (rowsPerStrip rows, deflate) from a row function, so that a
// picture larger than the test's allocation limit never exists whole. fill(y, row) writes row y's samples.
QByteArray GeneratedTIFF(int width, int height, int spp, int bps, int sampleFormat, int rowsPerStrip,
                         const std::function<void(int, uchar*)>& fill) {
    const QString path = ScratchFile("generated.tif", {});
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif) return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(spp));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bps));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, uint16_t(sampleFormat));
    // Three or more samples are written as RGB, fewer as min-is-black, with no ExtraSamples tag.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(rowsPerStrip));
    // One row buffer, reused for each row. bps / 8 means only whole-byte depths fit.
    std::vector<uchar> row(size_t(width) * size_t(spp) * size_t(bps / 8));
    bool ok = true;
    // Stops at the first failed scanline; the file is then still closed, but an empty result is
    // returned.
    for (int y = 0; ok && y < height; ++y) {
        fill(y, row.data());
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(tif);
    return ok ? testsupport::ReadFile(path) : QByteArray();
}

// Float samples are read band by band like integer ones: a reduced decode of a float picture whose whole
// decode (72 MB) is above the allocation limit of the sanitizer build gives the exact block means.
TEST(TIFFCodec, DecodesLargeFloatPicturesReducedBandByBand) {
    // 3001 / 4 → 751 and 2003 / 4 → 501, rounded up. The last column of blocks holds only column
    // 3000, and the last row of blocks only rows 2000..2002.
    constexpr int kWidth = 3001, kHeight = 2003, kD = 4;
    // Varies with 5-column and 3-row groups, and offsets each channel by 0.25, so neighbouring
    // blocks have different means.
    const auto value = [](int x, int y, int c) {
        return float((x / 5) % 97) / 97.0f + float((y / 3) % 13) * 0.01f + float(c) * 0.25f;
    };
    // 16 rows per strip.
    const QByteArray file = GeneratedTIFF(kWidth, kHeight, 3, 32, SAMPLEFORMAT_IEEEFP, 16, [&](int y, uchar* row) {
        float* samples = reinterpret_cast<float*>(row);
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) samples[x * 3 + c] = value(x, y, c);
    });
    ASSERT_FALSE(file.isEmpty());
    QString error;
    auto decoder = Open(TIFFCodec(), file, &error);
    ASSERT_TRUE(decoder) << error.toStdString();
    const auto reduced = decoder->decodeFrameReduced(0, kD, &error);
    ASSERT_TRUE(reduced) << error.toStdString();
    EXPECT_EQ(reduced->width, 751);
    EXPECT_EQ(reduced->height, 501);
    EXPECT_EQ(reduced->sampleType, SampleType::Float32);
    // Whole blocks, the one-column blocks at the right edge and the three-row blocks at the bottom.
    for (const auto& [ox, oy] : {std::pair{0, 0}, std::pair{123, 77}, std::pair{750, 0}, std::pair{10, 500},
                                 std::pair{750, 500}}) {
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            int count = 0;
            for (int y = oy * kD; y < std::min(kHeight, oy * kD + kD); ++y)
                for (int x = ox * kD; x < std::min(kWidth, ox * kD + kD); ++x, ++count) sum += value(x, y, c);
            float got = 0;
            // The float is copied out of the row bytes rather than read through a cast pointer.
            std::memcpy(&got, reduced->row(oy) + (ox * 3 + c) * 4, 4);
            // EXPECT_FLOAT_EQ allows only 4 units in the last place against the double-precision
            // mean.
            EXPECT_FLOAT_EQ(got, float(sum / count)) << ox << "," << oy << "," << c;
        }
    }
}

// Subsampled YCbCr (4:2:0, deflate) in strips of stripRows rows or in 16 × 16 tiles: Y from luma(x, y),
// Cb and Cr from chroma(unit x, unit y) for each 2 × 2 unit.
QByteArray YCbCrTIFF(int width, int height, int stripRows, bool tiled, const std::function<uchar(int, int)>& luma,
                     const std::function<std::pair<uchar, uchar>(int, int)>& chroma) {
    const QString path = ScratchFile("ycbcr.tif", {});
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif) return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_YCBCR));
    // 2 × 2 subsampling: one Cb and one Cr for every four luma samples.
    TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, uint16_t(2), uint16_t(2));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE));
    // A block is a 16 × 16 tile, or a strip of stripRows rows across the full width.
    const int blockWidth = tiled ? 16 : width, blockHeight = tiled ? 16 : stripRows;
    if (tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(16));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(16));
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(stripRows));
    }
    // One block's data units, left to right and top to bottom: four Y, then Cb and Cr.
    std::vector<uchar> units;
    bool ok = true;
    for (int by = 0; ok && by < height; by += blockHeight) {
        for (int bx = 0; ok && bx < width; bx += blockWidth) {
            units.clear();
            // Tiles always cover 16 rows even past the bottom; strips use only the rows left, so
            // the last strip is shorter (e.g. 23 rows in strips of 4 end with 3).
            const int rows = tiled ? blockHeight : std::min(blockHeight, height - by);
            for (int uy = by; uy < by + rows; uy += 2) {
                // Units run across the whole block width. With 37 columns, the last unit starts at
                // column 36 and covers column 37 too.
                for (int ux = bx; ux < bx + blockWidth; ux += 2) {
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx)
                            units.push_back(luma(std::min(ux + dx, width - 1), std::min(uy + dy, height - 1)));
                    // Chroma is indexed by unit, not by pixel: unit (ux / 2, uy / 2).
                    const auto [cb, cr] = chroma(ux / 2, uy / 2);
                    units.push_back(cb);
                    units.push_back(cr);
                }
            }
            // Units are already in libtiff's packed subsampled layout, so each block is written
            // whole through the encoded-strip or encoded-tile call rather than row by row.
            ok = tiled ? TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, uint32_t(bx), uint32_t(by), 0, 0), units.data(),
                                              tmsize_t(units.size())) >= 0
                       : TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, uint32_t(by), 0), units.data(),
                                               tmsize_t(units.size())) >= 0;
        }
    }
    TIFFClose(tif);
    return ok ? testsupport::ReadFile(path) : QByteArray();
}

// libtiff's own RGBA picture of a file (rows from the top), read whole: the reference for small files.
std::vector<uint32_t> LibtiffRGBA(const QByteArray& file, int width, int height) {
    const QString path = ScratchFile("reference.tif", file);
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "r");
    // The raster is cleared when the file cannot be opened or read, so an empty vector signals
    // failure.
    std::vector<uint32_t> raster(size_t(width) * size_t(height));
    if (!tif || !TIFFReadRGBAImageOriented(tif, uint32_t(width), uint32_t(height), raster.data(), ORIENTATION_TOPLEFT, 1))
        raster.clear();
    if (tif) TIFFClose(tif);
    return raster;
}

// Subsampled YCbCr goes through libtiff's RGBA reader a strip or a row of tiles at a time: whole and reduced
// decodes give libtiff's own pixels and their block means, strip heights and tile rows that do not divide
// the picture included.
TEST(TIFFCodec, DecodesSubsampledYCbCrBandByBand) {
    constexpr int kWidth = 37, kHeight = 23;
    const auto luma = [](int x, int y) { return uchar(16 + (x * 5 + y * 9) % 220); };
    const auto chroma = [](int ux, int uy) { return std::pair{uchar(90 + ux * 7 % 80), uchar(200 - uy * 11 % 90)}; };
    // Strips of 4 and of 6 don't divide 23, a single strip taller than the picture, and 16 × 16
    // tiles, whose rows pass the bottom.
    for (const auto& [name, stripRows, tiled] : {std::tuple{"strips of 4", 4, false}, std::tuple{"strips of 6", 6, false},
                                                 std::tuple{"one strip", kHeight + 1, false}, std::tuple{"tiles", 0, true}}) {
        SCOPED_TRACE(name);
        const QByteArray file = YCbCrTIFF(kWidth, kHeight, stripRows, tiled, luma, chroma);
        ASSERT_FALSE(file.isEmpty());
        const std::vector<uint32_t> reference = LibtiffRGBA(file, kWidth, kHeight);
        ASSERT_FALSE(reference.empty());
        // Channel c of libtiff's reference pixel at (x, y): 0 red, 1 green, 2 blue.
        const auto expected = [&](int x, int y, int c) {
            const uint32_t p = reference[size_t(y) * kWidth + x];
            return int(c == 0 ? TIFFGetR(p) : c == 1 ? TIFFGetG(p) : TIFFGetB(p));
        };
        QString error;
        auto decoder = Open(TIFFCodec(), file, &error);
        ASSERT_TRUE(decoder) << error.toStdString();
        const auto whole = decoder->decodeFrame(0, &error);
        ASSERT_TRUE(whole) << error.toStdString();
        ASSERT_EQ(whole->model, PixelModel::RGB);
        ASSERT_EQ(whole->channels(), 3);
        int differences = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c) differences += Sample(*whole, x, y, c) != expected(x, y, c);
        EXPECT_EQ(differences, 0);
        const auto reduced = decoder->decodeFrameReduced(0, 4, &error);
        ASSERT_TRUE(reduced) << error.toStdString();
        ASSERT_EQ(reduced->width, 10);
        ASSERT_EQ(reduced->height, 6);
        for (int oy = 0; oy < 6; ++oy) {
            for (int ox = 0; ox < 10; ++ox) {
                for (int c = 0; c < 3; ++c) {
                    int sum = 0, count = 0;
                    for (int y = oy * 4; y < std::min(kHeight, oy * 4 + 4); ++y)
                        for (int x = ox * 4; x < std::min(kWidth, ox * 4 + 4); ++x, ++count) sum += expected(x, y, c);
                    // The integer mean rounded half up, e.g. sum 10 over count 4 gives (10 + 2) /
                    // 4 = 3.
                    EXPECT_EQ(Sample(*reduced, ox, oy, c), (sum + count / 2) / count) << ox << "," << oy << "," << c;
                }
            }
        }
    }
}

// A YCbCr picture whose whole RGBA raster (4 bytes a pixel, 69 MB) is above the sanitizer build's allocation
// limit decodes reduced in strips. Neutral chroma makes every pixel grey at its luma.
TEST(TIFFCodec, DecodesLargeYCbCrPicturesReducedBandByBand) {
    // 4800 / 8 = 600 exactly; 3602 / 8 rounds up to 451, so the bottom blocks hold only rows 3600
    // and 3601.
    constexpr int kWidth = 4800, kHeight = 3602, kD = 8;
    const auto luma = [](int x, int y) { return uchar((x / 3 + y / 5) % 251); };
    const QByteArray file =
        YCbCrTIFF(kWidth, kHeight, 16, false, luma, [](int, int) { return std::pair{uchar(128), uchar(128)}; });
    ASSERT_FALSE(file.isEmpty());
    QString error;
    auto decoder = Open(TIFFCodec(), file, &error);
    ASSERT_TRUE(decoder) << error.toStdString();
    const auto reduced = decoder->decodeFrameReduced(0, kD, &error);
    ASSERT_TRUE(reduced) << error.toStdString();
    ASSERT_EQ(reduced->width, 600);
    ASSERT_EQ(reduced->height, 451);
    for (const auto& [ox, oy] : {std::pair{0, 0}, std::pair{333, 222}, std::pair{599, 450}, std::pair{17, 450}}) {
        int sum = 0, count = 0;
        for (int y = oy * kD; y < std::min(kHeight, oy * kD + kD); ++y)
            for (int x = ox * kD; x < ox * kD + kD; ++x, ++count) sum += luma(x, y);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(Sample(*reduced, ox, oy, c), (sum + count / 2) / count) << ox << "," << oy;
    }
}

}  // namespace
