// Our own codecs (PSD/PSB, TGA, SGI, MacPaint, QuickTime image, raw G3 fax) through ImageSource: fixtures
// written byte by byte, checked for size, DPI, alpha and pixel values; hostile and oversized inputs fail.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstring>

#include "ImageProperties.h"
#include "ImageSource.h"
#include "OwnCodecFixtures.h"
#include "TestSupport.h"

using namespace ownfixtures;

namespace {

std::shared_ptr<ImageSource> Open(const QByteArray& bytes, const QString& name, QString* error = nullptr) {
    return ImageSource::createWithData(bytes, name, error);
}

// Decodes only frame 0 and returns nullopt when the source does not open, so callers treat open
// and decode failures alike.
std::optional<RasterImage> Decode(const QByteArray& bytes, const QString& name, QString* error = nullptr) {
    auto source = Open(bytes, name, error);
    if (!source) return std::nullopt;
    return source->createImageAtIndex(0, false, error);
}

// The samples of pixel (x, y) as integers (16-bit samples in native order, floats × 1000).
std::vector<int> Pixel(const RasterImage& image, int x, int y) {
    std::vector<int> v;
    // The row starts at row(y), and the pixel's bytes begin x × bytesPerPixel into it.
    const uchar* p = image.row(y) + qsizetype(x) * image.bytesPerPixel();
    for (int c = 0; c < image.channels(); ++c) {
        if (image.sampleType == SampleType::UInt8) {
            v.push_back(p[c]);
        } else if (image.sampleType == SampleType::UInt16) {
            quint16 s;
            std::memcpy(&s, p + 2 * c, 2);
            v.push_back(s);
        } else {
            float f;
            std::memcpy(&f, p + 4 * c, 4);
            v.push_back(int(f * 1000 + 0.5f));
        }
    }
    return v;
}

// Writes each value high byte first: for example, 0x1234 becomes 0x12 0x34. Only the low 16 bits
// of a value survive.
QByteArray BE16s(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values) b.append(char(v >> 8)).append(char(v & 0xFF));
    return b;
}

// Writes each float's IEEE bit pattern high byte first, shifting by 24, 16, 8 and 0.
QByteArray BEFloats(std::initializer_list<float> values) {
    QByteArray b;
    for (float f : values) {
        quint32 bits;
        std::memcpy(&bits, &f, 4);
        for (int s = 24; s >= 0; s -= 8) b.append(char((bits >> s) & 0xFF));
    }
    return b;
}

// Holds what CheckImage compares: the frame size, the decoded model and sample type, whether alpha
// is present, the DPI, and the exact samples at the listed pixels as Pixel returns them.
struct Expect {
    int width, height;
    PixelModel model;
    SampleType type;
    bool alpha;
    double dpi;
    std::vector<std::pair<std::pair<int, int>, std::vector<int>>> pixels;  // (x, y) → samples
    double dpiY = 0;  // 0: as dpi
};

// Checks the frame info that is reported before decoding and then the decoded image, so both paths
// must agree. The ASSERTs end the check early if the source does not open, does not have exactly
// one frame, or fails to decode.
void CheckImage(const QByteArray& bytes, const QString& name, const QString& codec, const Expect& e) {
    SCOPED_TRACE(name.toStdString());
    QString error;
    auto source = Open(bytes, name, &error);
    ASSERT_TRUE(source) << error.toStdString();
    EXPECT_EQ(source->codecName(), codec);
    ASSERT_EQ(source->count(), 1);
    const ImageFrameInfo info = source->frameInfo(0);
    EXPECT_EQ(info.width, e.width);
    EXPECT_EQ(info.height, e.height);
    EXPECT_NEAR(info.dpiX, e.dpi, 0.01);
    EXPECT_NEAR(info.dpiY, e.dpiY > 0 ? e.dpiY : e.dpi, 0.01);
    EXPECT_EQ(info.hasAlpha, e.alpha);
    auto image = source->createImageAtIndex(0, false, &error);
    ASSERT_TRUE(image) << error.toStdString();
    EXPECT_EQ(image->width, e.width);
    EXPECT_EQ(image->height, e.height);
    EXPECT_EQ(image->model, e.model);
    EXPECT_EQ(image->sampleType, e.type);
    EXPECT_EQ(image->alpha != AlphaMode::None, e.alpha);
    for (const auto& [at, samples] : e.pixels) EXPECT_EQ(Pixel(*image, at.first, at.second), samples) << at.first << "," << at.second;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------- PSD

TEST(PSDCodec, ReadsEveryColourModeAndDepth) {
    struct Case {
        const char* label;
        PSDSpec spec;
        Expect expect;
    };
    // Each block edits one PSDSpec step by step and pushes a copy after each edit, so later cases
    // inherit earlier settings. For example, the spot-channel case keeps the 300 dpi, PackBits and
    // four planes of the cases before it.
    std::vector<Case> cases;
    {
        PSDSpec s;  // RGB 8-bit raw, 300 dpi
        // Each plane holds one channel, row after row. With the default 3 × 2 size, pixel (0,0)
        // takes the first byte of every plane (1, 0x10, 0xA0), and (2,1) takes the sixth (6, 0x60,
        // 0xF0).
        s.planes = {QByteArray("\x01\x02\x03\x04\x05\x06", 6), QByteArray("\x10\x20\x30\x40\x50\x60", 6),
                    QByteArray("\xA0\xB0\xC0\xD0\xE0\xF0", 6)};
        s.resources = {{0x03ED, PSDResolution(300, 300)}};
        cases.push_back({"rgb8", s, {3, 2, PixelModel::RGB, SampleType::UInt8, false, 300,
                                     {{{0, 0}, {1, 0x10, 0xA0}}, {{2, 1}, {6, 0x60, 0xF0}}}}});
        s.compression = 1;
        s.planes.push_back(QByteArray("\xFF\x80\x00\xFF\xFF\xFF", 6));  // no layer section: transparency
        // Alpha comes from the fourth plane: its second byte gives (1,0) an alpha of 0x80, and its
        // third byte gives (2,0) an alpha of 0.
        cases.push_back({"rgba8 packbits", s, {3, 2, PixelModel::RGB, SampleType::UInt8, true, 300,
                                               {{{1, 0}, {2, 0x20, 0xB0, 0x80}}, {{2, 0}, {3, 0x30, 0xC0, 0}}}}});
        s.layerSection = QByteArray("\0\0\0\2\0\1", 6);  // one layer: the fourth channel is a saved selection
        // Only three samples are expected here, because the fourth plane is not read as alpha once
        // a layer is declared.
        cases.push_back({"rgb + spot channel", s, {3, 2, PixelModel::RGB, SampleType::UInt8, false, 300,
                                                   {{{2, 0}, {3, 0x30, 0xC0}}}}});
        s.layerSection = QByteArray("\0\0\0\2\xFF\xFF", 6);  // negative count: merged transparency
        cases.push_back({"rgba negative layer count", s, {3, 2, PixelModel::RGB, SampleType::UInt8, true, 300,
                                                          {{{2, 0}, {3, 0x30, 0xC0, 0}}}}});
    }
    {
        PSDSpec s;  // 16-bit gray, PackBits, PSB (4-byte row counts)
        s.version = 2;
        s.compression = 1;
        s.width = 2;
        s.depth = 16;
        s.mode = 1;
        // Two rows of two 16-bit samples: 0 and 65535, then 0x1234 twice. Pixel (1,1) therefore
        // reads 0x1234 through Pixel's native-order memcpy.
        s.planes = {BE16s({0, 65535, 0x1234, 0x1234})};
        cases.push_back({"gray16 psb", s, {2, 2, PixelModel::Gray, SampleType::UInt16, false, 72,
                                           {{{0, 0}, {0}}, {{1, 0}, {65535}}, {{1, 1}, {0x1234}}}}});
        // Back to a PSD that is still 16-bit and PackBits, now with 20 zero bytes of colour mode
        // data. The image must still come out as plain gray.
        s.version = 1;
        s.mode = 8;  // duotone reads as gray
        s.colorData = QByteArray(20, '\0');
        cases.push_back({"duotone", s, {2, 2, PixelModel::Gray, SampleType::UInt16, false, 72, {{{1, 0}, {65535}}}}});
    }
    {
        PSDSpec s;  // 32-bit float gray
        s.width = 2;
        s.height = 1;
        s.depth = 32;
        s.mode = 1;
        // Float samples are kept as stored, so 1.5 is not clamped and reads back as 1500.
        s.planes = {BEFloats({0.25f, 1.5f})};
        cases.push_back({"gray32", s, {2, 1, PixelModel::Gray, SampleType::Float32, false, 72,
                                       {{{0, 0}, {250}}, {{1, 0}, {1500}}}}});
    }
    {
        PSDSpec s;  // bitmap: 1 = black, rows padded to bytes
        s.width = 10;
        s.depth = 1;
        s.mode = 0;
        // Rows of 10 one-bit pixels take two bytes each. Row 0 is 0x80 0x40, so bits 0 and 9 are
        // set and read as black (0), while pixels 1 and 7 are white (255). Row 1 is all set bits,
        // so pixel (9,1) is black too.
        s.planes = {QByteArray("\x80\x40\xFF\xC0", 4)};
        cases.push_back({"bitmap", s, {10, 2, PixelModel::Gray, SampleType::UInt8, false, 72,
                                       {{{0, 0}, {0}}, {{1, 0}, {255}}, {{9, 0}, {0}}, {{9, 1}, {0}}, {{7, 0}, {255}}}}});
    }
    {
        PSDSpec s;  // indexed with a transparent index
        s.mode = 2;
        s.width = 2;
        s.height = 1;
        // The palette is planar (256 reds, then 256 greens, then 256 blues), so entry 5 sits at
        // bytes 5, 261 and 517.
        QByteArray palette(768, '\0');
        palette[5] = char(200);        // red of index 5
        palette[256 + 5] = char(100);  // green
        palette[512 + 5] = char(50);   // blue
        s.colorData = palette;
        s.planes = {QByteArray("\x05\x07", 2)};
        // This resource holds 7, big-endian, as the transparent index. Pixel 1 (index 7) decodes
        // to all zeros with alpha 0, while pixel 0 (index 5) is opaque (200, 100, 50, 255). The
        // output is RGB with alpha rather than indexed.
        s.resources = {{0x0417, QByteArray("\0\7", 2)}};
        cases.push_back({"indexed", s, {2, 1, PixelModel::RGB, SampleType::UInt8, true, 72,
                                        {{{0, 0}, {200, 100, 50, 255}}, {{1, 0}, {0, 0, 0, 0}}}}});
    }
    {
        PSDSpec s;  // CMYK stores 255 - ink
        s.mode = 4;
        s.width = 1;
        s.height = 1;
        // The stored bytes 0xFF, 0, 0, 0xF0 decode as 255 minus each: 0, 255, 255, 15.
        s.planes = {QByteArray("\xFF", 1), QByteArray("\x00", 1), QByteArray("\x00", 1), QByteArray("\xF0", 1)};
        cases.push_back({"cmyk", s, {1, 1, PixelModel::CMYK, SampleType::UInt8, false, 72, {{{0, 0}, {0, 255, 255, 15}}}}});
    }
    {
        PSDSpec s;  // Lab → sRGB: white, black, a saturated red
        s.mode = 9;
        s.width = 3;
        s.height = 1;
        s.planes = {QByteArray("\xFF\x00\x88", 3), QByteArray("\x80\x80\xD0", 3), QByteArray("\x80\x80\xC3", 3)};
        // No samples are listed, because the Lab to sRGB result is only approximate. The checks
        // after the loop use tolerances instead.
        cases.push_back({"lab", s, {3, 1, PixelModel::RGB, SampleType::UInt8, false, 72, {}}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CheckImage(MakePSD(c.spec), QStringLiteral("x.psd"), QStringLiteral("psd"), c.expect);
    }
    // Lab white and black within rounding, and the red well above green and blue.
    auto lab = Decode(MakePSD(cases.back().spec), QStringLiteral("x.psd"));
    ASSERT_TRUE(lab);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(Pixel(*lab, 0, 0)[size_t(c)], 255, 2);
        EXPECT_NEAR(Pixel(*lab, 1, 0)[size_t(c)], 0, 2);
    }
    const std::vector<int> red = Pixel(*lab, 2, 0);
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[1], 80);
    EXPECT_LT(red[2], 80);
}

TEST(PSDCodec, ProfileExifAndColourModelProperties) {
    const QByteArray icc = SRGBProfile();
    ASSERT_FALSE(icc.isEmpty());
    PSDSpec s;
    s.mode = 4;
    s.width = 1;
    s.height = 1;
    s.planes = {QByteArray("\x00", 1), QByteArray("\x00", 1), QByteArray("\x00", 1), QByteArray("\x00", 1)};
    // A minimal big-endian TIFF header. The resource carries it behind a six-byte Exif prefix, and
    // ExifData must return it without that prefix.
    const QByteArray exif("MM\0*\0\0\0\x08\0\0", 10);
    s.resources = {{0x040F, icc}, {0x0422, QByteArray("Exif\0\0", 6) + exif}, {0x0424, QByteArray("<x/>")}};
    auto source = Open(MakePSD(s), QStringLiteral("p.psd"));
    ASSERT_TRUE(source);
    const QVariantMap properties = source->frameInfo(0).properties;
    EXPECT_EQ(properties.value(ImageProperty::ICCProfile).toByteArray(), icc);
    // Checks only that some name was derived from the profile, not its text.
    EXPECT_FALSE(properties.value(ImageProperty::ProfileName).toString().isEmpty());
    EXPECT_EQ(properties.value(ImageProperty::ExifData).toByteArray(), exif);
    EXPECT_EQ(properties.value(ImageProperty::XMPData).toByteArray(), QByteArray("<x/>"));
    EXPECT_EQ(properties.value(ImageProperty::ColorModel).toString(), QStringLiteral("CMYK"));
    auto image = source->createImageAtIndex(0, false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->iccProfile, icc);
    EXPECT_EQ(Pixel(*image, 0, 0), (std::vector<int>{255, 255, 255, 255}));  // stored 0 = full ink
}

TEST(PSDCodec, HostileFilesFail) {
    PSDSpec good;
    good.compression = 1;
    good.planes = {QByteArray("abcabc"), QByteArray("defdef"), QByteArray("ghighi")};
    // The valid file must decode, so each failure below comes from the single change made to it.
    const QByteArray valid = MakePSD(good);
    ASSERT_TRUE(Decode(valid, QStringLiteral("a.psd")));

    std::vector<std::pair<const char*, QByteArray>> bad;
    // These cuts fall in the header, the early sections and the image data; the last one drops
    // only the final byte.
    for (int cut : {10, 26, 30, 40, int(valid.size()) - 1}) bad.emplace_back("truncated", valid.left(cut));
    QByteArray wrongCount = valid;
    // For a 3 × 2 RGB image each "abc" row packs into 4 bytes. The file therefore ends with 24
    // bytes of rows, preceded by the 12 bytes of 2-byte row counts (three channels × two rows).
    // Setting the high byte of the first count to 0x7F claims far more data than the file holds.
    wrongCount[int(valid.size()) - 24 - 12] = char(0x7F);  // the first row count (of 12 bytes) past the end
    bad.emplace_back("row count", wrongCount);
    PSDSpec zip = good;
    // Compression 2 must be refused with an error rather than produce pixels.
    zip.compression = 2;
    bad.emplace_back("zip", MakePSD(zip));
    PSDSpec huge = good;
    huge.width = huge.height = 65535;
    bad.emplace_back("65535 psd", MakePSD(huge));  // over the PSD side limit
    huge.version = 2;
    bad.emplace_back("65535 psb", MakePSD(huge));  // over the pixel limit
    huge.width = huge.height = 16000;
    // The planes still hold data for a 3 × 2 image, so a 16000 × 16000 read runs out of data and
    // must fail.
    bad.emplace_back("16000 psb without data", MakePSD(huge));
    PSDSpec fewChannels = good;
    fewChannels.planes.resize(2);
    bad.emplace_back("channels", MakePSD(fewChannels));
    PSDSpec depth = good;
    depth.depth = 7;
    bad.emplace_back("depth", MakePSD(depth));
    for (const auto& [label, bytes] : bad) {
        SCOPED_TRACE(label);
        QString error;
        EXPECT_FALSE(Decode(bytes, QStringLiteral("a.psd"), &error));
        // Every refusal must also leave a message.
        EXPECT_FALSE(error.isEmpty());
    }
}

// ---------------------------------------------------------------------------------------------------- TGA

TEST(TGACodec, ReadsEveryImageTypeAndOrigin) {
    struct Case {
        const char* label;
        TGASpec spec;
        Expect expect;
    };
    std::vector<Case> cases;
    {
        TGASpec t;  // bottom-left origin: the first stored row is the bottom one
        t.data = QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C", 12);
        t.id = "hello";
        // Pixels are stored BGR, so bytes 01 02 03 read as (3, 2, 1). Because the first stored row
        // is the bottom one, they land at (0,1), and the last stored pixel, 0A 0B 0C, lands at
        // (1,0) as (12, 11, 10). The image ID is skipped.
        cases.push_back({"rgb24 bottom-up", t, {2, 2, PixelModel::RGB, SampleType::UInt8, false, 72,
                                                {{{0, 1}, {3, 2, 1}}, {{1, 0}, {12, 11, 10}}}}});
        t.descriptor = 0x30;  // top-down, right-to-left
        // With the origin at the top right, the first stored pixel becomes (1,0) and the last
        // becomes (0,1).
        cases.push_back({"rgb24 top-right", t, {2, 2, PixelModel::RGB, SampleType::UInt8, false, 72,
                                                {{{1, 0}, {3, 2, 1}}, {{0, 1}, {12, 11, 10}}}}});
    }
    {
        TGASpec t;
        t.pixelBits = 32;
        // 0x20 puts the origin at the top and 8 is the count of alpha bits. The BGRA bytes 10 20
        // 30 40 give (0x30, 0x20, 0x10, 0x40).
        t.descriptor = 0x28;
        t.width = 1;
        t.height = 1;
        t.data = QByteArray("\x10\x20\x30\x40", 4);
        cases.push_back({"rgba32", t, {1, 1, PixelModel::RGB, SampleType::UInt8, true, 72, {{{0, 0}, {0x30, 0x20, 0x10, 0x40}}}}});
        t.descriptor = 0x20;  // no attribute bits: the fourth byte is not alpha
        cases.push_back({"rgbx32", t, {1, 1, PixelModel::RGB, SampleType::UInt8, false, 72, {{{0, 0}, {0x30, 0x20, 0x10}}}}});
    }
    {
        TGASpec t;
        t.imageType = 10;
        t.width = 3;
        t.descriptor = 0x20;
        // A run of 4 crossing the row end, then 2 raw pixels.
        t.data = QByteArray("\x83\x01\x02\x03\x01\x04\x05\x06\x07\x08\x09", 11);
        cases.push_back({"rle24 across rows", t, {3, 2, PixelModel::RGB, SampleType::UInt8, false, 72,
                                                  {{{0, 1}, {3, 2, 1}}, {{1, 1}, {6, 5, 4}}, {{2, 1}, {9, 8, 7}}}}});
    }
    {
        TGASpec t;  // 16-bit with 1 alpha bit: ARRRRRGGGGGBBBBB little-endian
        t.width = 2;
        t.height = 1;
        t.pixelBits = 16;
        t.descriptor = 0x21;
        // The little-endian words are 0x801F (alpha bit set, blue 31) and 0x03E0 (green 31, alpha
        // bit clear). A 5-bit value of 31 scales to 255.
        t.data = QByteArray("\x1F\x80\xE0\x03", 4);  // opaque blue, transparent green
        cases.push_back({"rgb16 alpha", t, {2, 1, PixelModel::RGB, SampleType::UInt8, true, 72,
                                            {{{0, 0}, {0, 0, 255, 255}}, {{1, 0}, {0, 255, 0, 0}}}}});
        // At 15 bits with no attribute bits the top bit is ignored, so no alpha is reported.
        t.pixelBits = 15;
        t.descriptor = 0x20;
        cases.push_back({"rgb15", t, {2, 1, PixelModel::RGB, SampleType::UInt8, false, 72, {{{1, 0}, {0, 255, 0}}}}});
    }
    {
        TGASpec t;  // colour-mapped, first entry index 2
        t.imageType = 1;
        t.pixelBits = 8;
        t.width = 3;
        t.height = 1;
        t.mapEntryBits = 24;
        // Indices are offset by mapFirst: index 2 takes the first 3-byte BGR entry (0x30, 0x20,
        // 0x10), and index 3 takes the second.
        t.mapFirst = 2;
        t.colorMap = QByteArray("\x10\x20\x30\x40\x50\x60", 6);
        t.data = QByteArray("\x02\x03\x09", 3);  // index 9 is outside the map: black
        cases.push_back({"mapped", t, {3, 1, PixelModel::RGB, SampleType::UInt8, false, 72,
                                       {{{0, 0}, {0x30, 0x20, 0x10}}, {{1, 0}, {0x60, 0x50, 0x40}}, {{2, 0}, {0, 0, 0}}}}});
        t.imageType = 9;
        // Run packet 0x82 repeats index 3 three times, so every pixel takes the second entry.
        t.data = QByteArray("\x82\x03", 2);
        cases.push_back({"mapped rle", t, {3, 1, PixelModel::RGB, SampleType::UInt8, false, 72, {{{2, 0}, {0x60, 0x50, 0x40}}}}});
    }
    {
        TGASpec t;
        t.imageType = 3;
        t.pixelBits = 8;
        t.descriptor = 0x20;
        // In this top-down 2 × 2 image, (1,0) is the second byte and (1,1) the fourth.
        t.data = QByteArray("\x00\x40\x80\xFF", 4);
        cases.push_back({"gray", t, {2, 2, PixelModel::Gray, SampleType::UInt8, false, 72, {{{1, 0}, {0x40}}, {{1, 1}, {0xFF}}}}});
        t.imageType = 11;
        t.pixelBits = 16;
        t.descriptor = 0x28;
        // Each 16-bit pixel is gray followed by alpha. Run packet 0x83 repeats (0x40, 0x80) over
        // all four pixels.
        t.data = QByteArray("\x83\x40\x80", 3);
        cases.push_back({"gray alpha rle", t, {2, 2, PixelModel::Gray, SampleType::UInt8, true, 72, {{{1, 1}, {0x40, 0x80}}}}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CheckImage(MakeTGA(c.spec), QStringLiteral("x.tga"), QStringLiteral("tga"), c.expect);
    }
    // Chosen by extension only: every TGA extension, and nothing without one.
    for (const char* name : {"a.ICB", "a.vda", "a.vst"})
        EXPECT_TRUE(Open(MakeTGA(cases[0].spec), QString::fromLatin1(name))) << name;
    EXPECT_FALSE(Open(MakeTGA(cases[0].spec), QStringLiteral("a")));
}

TEST(TGACodec, StrictHeaderAndHostileData) {
    TGASpec good;
    // Twelve bytes fill the default 2 × 2, 24-bit image. with copies this spec and applies one
    // change, so each bad file differs from a valid one by that change alone.
    good.data = QByteArray(12, '\x11');
    std::vector<std::pair<const char*, QByteArray>> bad;
    const auto with = [&](auto change) {
        TGASpec t = good;
        change(t);
        return MakeTGA(t);
    };
    bad.emplace_back("type 4", with([](TGASpec& t) { t.imageType = 4; }));
    bad.emplace_back("depth 12", with([](TGASpec& t) { t.pixelBits = 12; }));
    bad.emplace_back("interleave bits", with([](TGASpec& t) { t.descriptor = 0x40; }));
    bad.emplace_back("alpha bits on 24", with([](TGASpec& t) { t.descriptor = 8; }));
    bad.emplace_back("mapped without map", with([](TGASpec& t) { t.imageType = 1; t.pixelBits = 8; }));
    bad.emplace_back("width 0", with([](TGASpec& t) { t.width = 0; }));
    // Keeps the 18-byte header and only 7 of the 12 pixel bytes.
    bad.emplace_back("truncated raw", MakeTGA(good).left(25));
    bad.emplace_back("truncated header", MakeTGA(good).left(10));
    bad.emplace_back("65535 raw", with([](TGASpec& t) { t.width = t.height = 65535; }));
    bad.emplace_back("65535 rle", with([](TGASpec& t) { t.width = t.height = 65535; t.imageType = 10; }));
    // Only the 12 data bytes follow, far short of a 16000 × 16000 image.
    bad.emplace_back("16000 rle without data", with([](TGASpec& t) { t.width = t.height = 16000; t.imageType = 10; }));
    // First a raw packet of one pixel (01 02 03); then 0x7F asks for 128 raw pixels when three
    // remain and one byte follows.
    bad.emplace_back("rle runs out", with([](TGASpec& t) { t.imageType = 10; t.data = QByteArray("\x00\x01\x02\x03\x7F\x01", 6); }));
    for (const auto& [label, bytes] : bad) {
        SCOPED_TRACE(label);
        EXPECT_FALSE(Decode(bytes, QStringLiteral("a.tga")));
    }
}

// ---------------------------------------------------------------------------------------------------- SGI

TEST(SGICodec, ReadsVerbatimAndRunLengthFiles) {
    // Rows are stored channel by channel, bottom row first within each channel. Pixel (0,1) is the
    // first sample of each channel's first stored row, and (1,0) is the second sample of each
    // channel's second stored row.
    SGISpec rgb;  // rows bottom first
    rgb.rows = {QByteArray("\x01\x02", 2), QByteArray("\x03\x04", 2), QByteArray("\x11\x12", 2),
                QByteArray("\x13\x14", 2), QByteArray("\x21\x22", 2), QByteArray("\x23\x24", 2)};
    const Expect rgbExpect{2, 2, PixelModel::RGB, SampleType::UInt8, false, 72,
                           {{{0, 1}, {1, 0x11, 0x21}}, {{1, 0}, {4, 0x14, 0x24}}}};
    CheckImage(MakeSGI(rgb), QStringLiteral("x.sgi"), QStringLiteral("sgi"), rgbExpect);
    // The RLE form must decode to the same pixels, and the .rgb extension must select the same
    // codec.
    rgb.rle = true;
    CheckImage(MakeSGI(rgb), QStringLiteral("x.rgb"), QStringLiteral("sgi"), rgbExpect);

    SGISpec wide;  // 16-bit gray + alpha
    wide.bpc = 2;
    wide.width = 3;
    wide.height = 1;
    wide.channels = 2;
    // A gray row then an alpha row, 16-bit big-endian: pixel 1 is (0x1234, 65535) and pixel 2 is
    // (65535, 0).
    wide.rows = {BE16s({0, 0x1234, 65535}), BE16s({65535, 65535, 0})};
    CheckImage(MakeSGI(wide), QStringLiteral("x.sgi"), QStringLiteral("sgi"),
               {3, 1, PixelModel::Gray, SampleType::UInt16, true, 72, {{{1, 0}, {0x1234, 65535}}, {{2, 0}, {65535, 0}}}});

    SGISpec gray;
    gray.rle = true;
    gray.width = 300;
    gray.height = 1;
    gray.channels = 1;
    QByteArray row(300, '\x7F');
    // Every seventh byte breaks the 0x7F runs with x & 0xFF (so 259 becomes 3), mixing runs with
    // literals across 300 samples. The row must come back byte for byte.
    for (int x = 0; x < 300; x += 7) row[x] = char(x & 0xFF);
    gray.rows = {row};
    auto image = Decode(MakeSGI(gray), QStringLiteral("x.bw"));
    ASSERT_TRUE(image);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image->row(0)), 300), row);
}

TEST(SGICodec, EveryRunLengthTableEntryIsChecked) {
    SGISpec s;
    s.rle = true;
    s.channels = 1;
    // Two rows of one channel: the offset table starts right after the 512-byte header, at 512,
    // the length table at 520, and the row data at 528.
    s.rows = {QByteArray("\x01\x02", 2), QByteArray("\x03\x04", 2)};
    const QByteArray valid = MakeSGI(s);
    ASSERT_TRUE(Decode(valid, QStringLiteral("a.sgi")));
    const auto patched = [&](int at, QByteArray value) {
        QByteArray b = valid;
        b.replace(at, value.size(), value);
        return b;
    };
    // Each patch overwrites the first offset, the first length or the first data byte. 0x05
    // repeats a byte five times in a row two wide. 0xFF asks for 127 literal bytes. The header
    // patch at byte 4 declares three dimensions, 2 × 2, with five channels. Byte 107 is the low
    // byte of the colormap field.
    std::vector<std::pair<const char*, QByteArray>> bad = {
        {"offset past end", patched(512, QByteArray("\x00\x01\x00\x00", 4))},
        {"offset inside header", patched(512, QByteArray("\x00\x00\x00\x10", 4))},
        {"length past end", patched(512 + 8, QByteArray("\x00\x00\x10\x00", 4))},
        {"run past row", patched(512 + 16, QByteArray("\x05", 1))},
        {"literal past data", patched(512 + 16, QByteArray("\xFF", 1))},
        {"tables truncated", valid.left(515)},
        {"header truncated", valid.left(100)},
        {"five channels", patched(4, QByteArray("\x00\x03\x00\x02\x00\x02\x00\x05", 8))},
        {"colormap", patched(107, QByteArray("\x03", 1))},
    };
    // Verbatim and RLE headers of 65535 × 65535 must both be refused. At 16000 × 16000 the RLE
    // tables that the header promises are missing.
    SGISpec huge;
    huge.width = huge.height = 65535;
    huge.channels = 1;
    bad.emplace_back("65535 verbatim", MakeSGI(huge));
    huge.rle = true;
    bad.emplace_back("65535 rle", MakeSGI(huge));
    huge.width = huge.height = 16000;
    bad.emplace_back("16000 rle without tables", MakeSGI(huge));
    for (const auto& [label, bytes] : bad) {
        SCOPED_TRACE(label);
        EXPECT_FALSE(Decode(bytes, QStringLiteral("a.sgi")));
    }
}

// ----------------------------------------------------------------------------------------------- MacPaint

TEST(MacPaintCodec, ReadsWithAndWithoutMacBinaryHeader) {
    std::vector<QByteArray> rows;
    // 720 rows of 576 one-bit pixels, the MacPaint page size; MacPaintTestRow supplies each row.
    for (int y = 0; y < 720; ++y) rows.push_back(MacPaintTestRow(y));
    for (bool macBinary : {false, true}) {
        SCOPED_TRACE(macBinary);
        CheckImage(MakeMacPaint(rows, macBinary), QStringLiteral("x.pntg"), QStringLiteral("macpaint"),
                   {576, 720, PixelModel::Gray, SampleType::UInt8, false, 72,
                    {{{0, 0}, {255}}, {{1, 0}, {0}}, {{575, 0}, {0}}, {{8, 1}, {0}}, {{9, 1}, {255}}, {{0, 1}, {255}},
                     {{575, 719}, {255}}, {{9 * 8, 9}, {0}}}});
    }
    QByteArray file = MakeMacPaint(rows, false);
    EXPECT_FALSE(Decode(file.left(file.size() - 3), QStringLiteral("x.mac")));  // truncated rows
    // 300 bytes stop short of the 512-byte MacPaint header.
    EXPECT_FALSE(Decode(file.left(300), QStringLiteral("x.mac")));              // truncated header
    file[0] = char(0x7F);
    EXPECT_FALSE(Decode(file, QStringLiteral("x.pnt")));                        // not a MacPaint version
}

// ------------------------------------------------------------------------------------- QuickTime image

TEST(QuickTimeImageCodec, HandsTheDataToTheCodecOfItsFourCC) {
    // A flat colour with one blue pixel at (1,2), so both the fill and the row order are checked.
    QImage picture(5, 4, QImage::Format_RGB32);
    picture.fill(qRgb(250, 20, 40));
    picture.setPixel(1, 2, qRgb(0, 0, 255));
    // Writes the picture to memory in the named Qt format. When Qt cannot write that format,
    // nothing is written and the bytes stay empty.
    const auto encode = [&](const char* format) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        writer.write(picture);
        return data;
    };
    const QByteArray bmp = encode("bmp");
    const QByteArray icc = SRGBProfile();
    // bmp.mid(14) drops the 14-byte BMP file header, so the codec must accept the data both with
    // and without it.
    for (const QByteArray& data : {bmp, bmp.mid(14)}) {  // with and without the BMP file header
        // The 144 given here must come back as the frame's DPI.
        const QByteArray file = MakeQTIF("WRLE", 5, 4, 144, data, icc);
        CheckImage(file, QStringLiteral("x.qtif"), QStringLiteral("qtif"),
                   {5, 4, PixelModel::RGB, SampleType::UInt8, false, 144, {{{0, 0}, {250, 20, 40}}, {{1, 2}, {0, 0, 255}}}});
        auto source = Open(file, QString());  // found by its atoms, no extension needed
        ASSERT_TRUE(source);
        EXPECT_EQ(source->typeIdentifier(), QStringLiteral("com.apple.quicktime-image"));
        EXPECT_EQ(source->frameInfo(0).properties.value(ImageProperty::ICCProfile).toByteArray(), icc);
    }
    // JPEG, PNG, TIFF and GIF data go to those codecs when they are registered.
    const struct {
        const char* fourcc;
        const char* codec;
        const char* qtFormat;
    } others[] = {{"jpeg", "jpeg", "jpeg"}, {"png ", "png", "png"}, {"tiff", "tiff", "tiff"}, {"gif ", "gif", "gif"}};
    for (const auto& other : others) {
        // Skipped when the target codec is not registered or Qt cannot write the format.
        if (!ImageCodecRegistry::instance().byName(QString::fromLatin1(other.codec))) continue;
        const QByteArray data = encode(other.qtFormat);
        if (data.isEmpty()) continue;
        SCOPED_TRACE(other.codec);
        auto image = Decode(MakeQTIF(other.fourcc, 5, 4, 72, data), QStringLiteral("x.qti"));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 5);
        EXPECT_EQ(image->height, 4);
        // Only the red of the first pixel is compared, loosely enough for JPEG.
        EXPECT_NEAR(Pixel(*image, 0, 0)[0], 250, 30);  // JPEG: lossy, with chroma subsampling
    }
    // Codecs without a reader and broken atom lists fail.
    QString error;
    // The "rle " type has no reader, so opening must fail and leave a message.
    EXPECT_FALSE(Open(MakeQTIF("rle ", 5, 4, 72, bmp), QStringLiteral("x.qtif"), &error));
    EXPECT_FALSE(error.isEmpty());
    QByteArray broken = MakeQTIF("WRLE", 5, 4, 72, bmp);
    // Byte 3 is the low byte of the first atom's big-endian size.
    broken[3] = char(0xF0);  // idsc longer than the file
    EXPECT_FALSE(Open(broken, QStringLiteral("x.qtif")));
    EXPECT_FALSE(Open(broken.left(60), QStringLiteral("x.qtif")));
    // In a BMP file the width and height sit at offsets 18 and 22 (the 14-byte file header plus 4
    // and 8). With both and the description claiming 65535, decoding must be refused.
    QByteArray hugeBMP = bmp;  // 65535 × 65535 declared in the description and in the BMP header
    qToLittleEndian<qint32>(65535, hugeBMP.data() + 18);
    qToLittleEndian<qint32>(65535, hugeBMP.data() + 22);
    EXPECT_FALSE(Decode(MakeQTIF("WRLE", 65535, 65535, 72, hugeBMP), QStringLiteral("x.qtif")));
}

// ---------------------------------------------------------------------------------------------------- Fax

TEST(FaxCodec, RawGroup3InEitherBitOrder) {
    // 40 rows of raw Group 3 data with no header. The expected width is 1728 and the expected
    // resolution 204 × 196 dpi, passed to Expect as dpi and dpiY.
    const QByteArray g3 = MakeRawG3(40);
    ASSERT_FALSE(g3.isEmpty());
    // ReverseBits flips the bit order within each byte, so the same page is tried MSB-first and
    // LSB-first.
    for (const auto& [label, data] : {std::pair{"msb first", g3}, std::pair{"lsb first", ReverseBits(g3)}}) {
        SCOPED_TRACE(label);
        CheckImage(data, QStringLiteral("page.g3"), QStringLiteral("fax"),
                   {1728, 40, PixelModel::Gray, SampleType::UInt8, false, 204, {}, 196});
    }
    auto source = Open(ReverseBits(g3), QStringLiteral("page.fax"));
    ASSERT_TRUE(source);
    EXPECT_DOUBLE_EQ(source->frameInfo(0).dpiX, 204);
    EXPECT_DOUBLE_EQ(source->frameInfo(0).dpiY, 196);
    auto image = source->createImageAtIndex(0, false);
    ASSERT_TRUE(image);
    // Each row y is white at 99+y and 300+y and black at 100+y and 299+y. The edges move one pixel
    // right per row: on row 17 they are at 117 and 316.
    for (int y : {0, 17, 39}) {
        EXPECT_EQ(image->row(y)[99 + y], 255) << y;
        EXPECT_EQ(image->row(y)[100 + y], 0) << y;
        EXPECT_EQ(image->row(y)[299 + y], 0) << y;
        EXPECT_EQ(image->row(y)[300 + y], 255) << y;
    }
}

TEST(FaxCodec, AgreesWithFax2tiffOnTheRowCount) {
    // fax2tiff converts the raw input to a TIFF, and the row count that tiffinfo reads back from
    // it must match the height the codec reports.
    const QByteArray g3 = ReverseBits(MakeRawG3(33));
    QTemporaryDir dir;
    const QString input = QDir(dir.path()).filePath(QStringLiteral("in.g3"));
    const QString output = QDir(dir.path()).filePath(QStringLiteral("out.tif"));
    ASSERT_TRUE(testsupport::WriteFile(input, g3));
    const auto made = testsupport::RunTool(QStringLiteral("fax2tiff"), {QStringLiteral("-o"), output, input});
    // An exit code of -1 is taken to mean the tool could not be started, so the test is skipped
    // rather than failed.
    if (made.exitCode == -1) GTEST_SKIP() << "fax2tiff is not installed";
    const auto info = testsupport::RunTool(QStringLiteral("tiffinfo"), {output});
    EXPECT_TRUE(info.out.contains("Image Width: 1728 Image Length: 33")) << info.out.constData();
    auto source = Open(g3, QStringLiteral("in.g3"));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->frameInfo(0).height, 33);
}

TEST(FaxCodec, UndecodableDataFails) {
    QByteArray noise(4000, '\0');
    // A fixed linear congruential sequence, taking the top byte at each step, produces the same
    // 4000 bytes on every run.
    quint32 state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = char(state >> 24);
    }
    QString error;
    EXPECT_FALSE(Open(noise, QStringLiteral("junk.g3"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(Open(QByteArray(3, '\0'), QStringLiteral("tiny.fax")));
}

// ------------------------------------------------------------------------------------ PICT and FlashPix

TEST(UnreadableFormats, PictAndFlashPixCannotOpen) {
    QByteArray pict(512, '\0');  // a PICT file: 512 zero bytes, then the picture header
    pict.append(QByteArray("\x00\x0A\x00\x00\x00\x00\x00\x10\x00\x10\x00\x11\x02\xFF\x0C\x00", 16));
    QByteArray flashPix("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);  // a compound document, as FlashPix files are
    flashPix.append(QByteArray(504, '\0'));
    // Each file must be refused with the same generic message used for unknown data, whatever its
    // extension, including none.
    for (const auto& [name, bytes] : {std::pair{QStringLiteral("a.pict"), pict}, std::pair{QStringLiteral("a.pct"), pict},
                                      std::pair{QStringLiteral("a"), pict}, std::pair{QStringLiteral("a.fpx"), flashPix}}) {
        QString error;
        EXPECT_FALSE(Open(bytes, name, &error)) << name.toStdString();
        EXPECT_EQ(error, QStringLiteral("not an image file of a known type")) << name.toStdString();
    }
}

TEST(TGACodec, AgreesWithQtsTrueColourReader) {
    // Qt's TGA handler reads uncompressed true-colour files: an independent check of the vertical origin and
    // the byte order. (It ignores the right-to-left bit, which the table above covers.)
    QByteArray pixels;
    // char(i * 37 + 11) wraps modulo 256, giving 60 varied bytes, enough for 5 × 3 pixels at 4
    // bytes each.
    for (int i = 0; i < 5 * 3 * 4; ++i) pixels.append(char(i * 37 + 11));
    for (int bits : {24, 32})
        for (int descriptor : {0x00, 0x20}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, descriptor " << descriptor);
            TGASpec t;
            t.width = 5;
            t.height = 3;
            t.pixelBits = bits;
            // 32-bit files declare 8 alpha bits. Descriptor 0x00 stores rows bottom-up and 0x20
            // top-down.
            t.descriptor = descriptor | (bits == 32 ? 8 : 0);
            // 45 bytes at 24 bits, 60 at 32.
            t.data = pixels.left(5 * 3 * bits / 8);
            // Qt wants the TGA 2.0 footer (no extension or developer area).
            const QByteArray file = MakeTGA(t) + QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18);
            QImage reference = QImage::fromData(file, "tga");
            ASSERT_FALSE(reference.isNull());
            auto image = Decode(file, QStringLiteral("x.tga"));
            ASSERT_TRUE(image);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x) {
                    const QRgb rgb = reference.pixel(x, y);
                    std::vector<int> expected{qRed(rgb), qGreen(rgb), qBlue(rgb)};
                    // For 32-bit files Qt's alpha is compared as the fourth sample.
                    if (bits == 32) expected.push_back(qAlpha(rgb));
                    EXPECT_EQ(Pixel(*image, x, y), expected) << x << "," << y;
                }
        }
}

TEST(OwnCodecs, SignaturesClaimNoOtherFormat) {
    // The codecs after ours in the registry (JPEG 2000, OpenEXR, camera raw, HEIF) and those before must
    // never be shadowed by one of our sniffers.
    const std::vector<QByteArray> others = {
        QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16),    QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11),
        QByteArray("II*\0\x08\0\0\0", 8),                   QByteArray("MM\0*\0\0\0\x08", 8),
        QByteArray("GIF89a\x01\0\x01\0", 10),               QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16),
        QByteArray("\0\0\0\x0CjP  \r\n\x87\n", 12),         QByteArray("\xFF\x4F\xFF\x51\0\x2F", 6),
        QByteArray("\x76\x2F\x31\x01\x02\0\0\0", 8),        QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0", 16),
        QByteArray("II\x1A\0\0\0HEAPCCDR", 14),             QByteArray("FUJIFILMCCD-RAW ", 16),
        QByteArray("\0MRM\0\0\0\0", 8),                     QByteArray("FOVb\0\0\0\0", 8),
        QByteArray("%PDF-1.4\n", 9),                        QByteArray(64, '\0'),
    };
    const char* ours[] = {"psd", "sgi", "qtif", "bmp", "ico", "icns", "pbm", "pgm", "ppm", "xpm", "mng"};
    for (const char* name : ours) {
        const ImageCodec* codec = ImageCodecRegistry::instance().byName(QString::fromLatin1(name));
        // Each of these codecs must be registered and must have a sniff function.
        ASSERT_TRUE(codec && codec->sniff) << name;
        for (const QByteArray& head : others) {
            // Each header is zero-padded to 64 bytes, so every sniffer sees the same length. 64
            // zero bytes are also one of the inputs.
            QByteArray padded = head + QByteArray(64 - head.size(), '\0');
            EXPECT_FALSE(codec->sniff(reinterpret_cast<const uchar*>(padded.constData()), padded.size()))
                << name << " claims " << head.toHex().constData();
        }
    }
    for (const char* name : {"tga", "macpaint", "fax", "xbm", "wbmp"}) {
        const ImageCodec* codec = ImageCodecRegistry::instance().byName(QString::fromLatin1(name));
        ASSERT_TRUE(codec) << name;
        // These codecs must have no sniff function at all, so they are chosen only by extension.
        EXPECT_FALSE(codec->sniff) << name << " has no signature and is chosen by extension";
    }
}
