// Image dictionaries and streams decoded into RasterImages: sizes, packed rows, colour-space routes, Decode
// arrays, masks and codecs, on images built with qpdf in memory.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <QTemporaryDir>

#include <cstdlib>
#include <string>

#include "JPEGMemoryCodec.h"
#include "PDFImageDecoding.h"
#include "TestPDFBuilder.h"
#include "TestSupport.h"

namespace {

class ImageDictionaryTest : public ::testing::Test {
protected:
    // Wraps builder.stream with the dictionary given as PDF text, so the short inline-image keys
    // (/W, /H, /CS, /F, /D) reach the decoder exactly as written.
    QPDFObjectHandle Image(const std::string& dictionary, const std::string& data) {
        return builder.stream(dictionary, data);
    }
    // Varies only two settings: whether the output may hold alpha (the mask tests expect masks to
    // be applied only when it can) and the dictionary used to resolve colour space names, which by
    // default is null so no names resolve.
    std::optional<RasterImage> Decode(QPDFObjectHandle stream, bool alpha = false,
                                      QPDFObjectHandle resources = QPDFObjectHandle::newNull()) {
        PDFImageDecodeSettings settings;
        settings.outputSupportsAlpha = alpha;
        settings.pageColorSpaces = resources;
        // The dictionary and the stream are passed separately; the stream supplies the sample
        // data.
        return DecodePDFImage(settings, stream.getDict(), stream);
    }
    // char(v) keeps the low 8 bits, so 200 is stored as the byte 0xC8 even where char is signed.
    static std::string Bytes(std::initializer_list<int> values) {
        std::string out;
        for (int v : values) out += char(v);
        return out;
    }
    // Copies only width × bytesPerPixel bytes per row, so any padding beyond a row's pixels is
    // left out and tests compare packed pixels; a 2 × 1 8-bit RGB image gives 6 bytes.
    static std::string Pixels(const RasterImage& image) {
        std::string out;
        for (int y = 0; y < image.height; ++y)
            out.append(reinterpret_cast<const char*>(image.row(y)), size_t(image.width * image.bytesPerPixel()));
        return out;
    }
    testsupport::TestPDFBuilder builder;
    // Must stay below builder: members are initialised in declaration order, so this reference
    // needs builder already constructed.
    QPDF& pdf = builder.pdf();
};

// One row of the route table: the input, whether a RasterImage must come back (made), and the
// size, model and sample type it must have when it does.
struct RouteCase {
    const char* name;
    std::string dictionary;
    std::string data;
    bool made;
    int width, height;
    PixelModel model;
    SampleType sampleType;
    std::string pixels;  // empty: not compared
};

std::string Repeat(const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

TEST_F(ImageDictionaryTest, RoutesByColorSpaceAndBits) {
    std::string table;  // 16 RGB entries: entry i = (i, 16 i, 255 - i)
    for (int i = 0; i < 16; ++i) table += std::string{char(i), char(16 * i), char(255 - i)};
    // Hex so the 48 table bytes can sit in the colour space text as a hex string; hival 15 gives
    // 16 entries.
    QByteArray tableHex = QByteArray::fromStdString(table).toHex();
    const std::string indexed = "[/Indexed /DeviceRGB 15 <" + tableHex.toStdString() + ">]";
    // The RGB triple the decoder must give for palette index i.
    auto entry = [&](int i) { return table.substr(size_t(3 * i), 3); };
    // First case traced: 0xF0 is bits 11110000, so row 0 is four white (bit 1 → 255) then four
    // black pixels, and 0x0F reverses that in row 1. In the inline case /AHx skips the space and
    // stops at '>', and /D [1 0 0 1 0 1] flips only red: 0x07 → 248, and black → 255 0 0. Width-5
    // 4-bit Indexed uses the nibbles F 0 1 2 3 and drops the last. With Decode [1 0], bits 1 0
    // pick indexes 0 and 1.
    const RouteCase cases[] = {
        {"inline 1-bit gray", "<< /W 8 /H 2 /BPC 1 /CS /G >>", Bytes({0xF0, 0x0F}), true, 8, 2, PixelModel::Gray,
         SampleType::UInt8, Repeat("\xFF", 4) + Repeat(std::string(1, '\0'), 8) + Repeat("\xFF", 4)},
        // Rows of 10 one-bit pixels take 2 bytes each; the 6 pad bits are dropped, not carried into row 2.
        {"1-bit width 10", "<< /Width 10 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray >>",
         Bytes({0x80, 0x40, 0x00, 0x40}), true, 10, 2, PixelModel::Gray, SampleType::UInt8,
         "\xFF" + Repeat(std::string(1, '\0'), 8) + "\xFF" + Repeat(std::string(1, '\0'), 9) + "\xFF"},
        {"inline keys and filter", "<< /W 2 /H 1 /BPC 8 /CS /RGB /F /AHx /D [1 0 0 1 0 1] >>", "0709FF 000000>",
         true, 2, 1, PixelModel::RGB, SampleType::UInt8, Bytes({248, 9, 255, 255, 0, 0})},
        {"no width", "<< /Height 2 /ColorSpace /DeviceGray >>", "ab", false, 0, 0, PixelModel::Gray,
         SampleType::UInt8, ""},
        {"no colour space", "<< /Width 2 /Height 1 >>", Bytes({7, 9}), true, 2, 1, PixelModel::Gray,
         SampleType::UInt8, Bytes({7, 9})},
        {"unknown name", "<< /Width 2 /Height 1 /ColorSpace /CS9 >>", Bytes({7, 9}), false, 0, 0, PixelModel::Gray,
         SampleType::UInt8, ""},
        {"4-bit Indexed width 5", "<< /Width 5 /Height 1 /BitsPerComponent 4 /ColorSpace " + indexed + " >>",
         Bytes({0xF0, 0x12, 0x30}), true, 5, 1, PixelModel::RGB, SampleType::UInt8,
         entry(15) + entry(0) + entry(1) + entry(2) + entry(3)},
        {"1-bit Indexed Decode [1 0]",
         "<< /Width 2 /Height 1 /BitsPerComponent 1 /Decode [1 0] /ColorSpace " + indexed + " >>", Bytes({0x80}),
         true, 2, 1, PixelModel::RGB, SampleType::UInt8, entry(0) + entry(1)},
        {"16-bit Indexed", "<< /Width 1 /Height 1 /BitsPerComponent 16 /ColorSpace " + indexed + " >>",
         Bytes({0, 1}), false, 0, 0, PixelModel::RGB, SampleType::UInt8, ""},
        {"2-bit Separation over CMYK",
         "<< /Width 4 /Height 1 /BitsPerComponent 2 /ColorSpace [/Separation /S /DeviceCMYK << /FunctionType 2 "
         "/Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.6 1 0] /N 1 >>] >>",
         Bytes({0x1B}), true, 4, 1, PixelModel::CMYK, SampleType::UInt8,
         Bytes({0, 0, 0, 0, 0, 51, 85, 0, 0, 102, 170, 0, 0, 153, 255, 0})},
        // Decode on a Separation is in tint units: [1 0] reverses the ramp instead of flattening it.
        {"Separation Decode [1 0]",
         "<< /Width 3 /Height 1 /BitsPerComponent 8 /Decode [1 0] /ColorSpace [/Separation /S /DeviceGray "
         "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>] >>",
         Bytes({0, 128, 255}), true, 3, 1, PixelModel::Gray, SampleType::UInt8, Bytes({255, 127, 0})},
        {"DeviceN two colorants",
         "<< /Width 2 /Height 1 /ColorSpace [/DeviceN [/A /B] /DeviceGray << /FunctionType 2 /Domain [0 1] "
         "/C0 [0] /C1 [1] /N 1 >>] >>",
         Bytes({9, 255, 9, 0}), true, 2, 1, PixelModel::Gray, SampleType::UInt8, Bytes({255, 0})},
        {"16-bit RGB stays 16-bit", "<< /Width 1 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceRGB >>",
         Bytes({0x12, 0x34, 0, 0, 0xFF, 0xFF}), true, 1, 1, PixelModel::RGB, SampleType::UInt16,
         Bytes({0x34, 0x12, 0, 0, 0xFF, 0xFF})},
        {"Decode on a device space", "<< /Width 2 /Height 1 /ColorSpace /DeviceGray /Decode [1 0] >>", Bytes({0, 200}),
         true, 2, 1, PixelModel::Gray, SampleType::UInt8, Bytes({255, 55})},
        {"short data padded", "<< /Width 2 /Height 2 /ColorSpace /DeviceGray >>", Bytes({1, 2, 3}), true, 2, 2,
         PixelModel::Gray, SampleType::UInt8, Bytes({1, 2, 3, 0})},
        {"huge size refused", "<< /Width 2000000 /Height 2000000 /ColorSpace /DeviceRGB >>", "x", false, 0, 0,
         PixelModel::RGB, SampleType::UInt8, ""},
        {"odd bits refused", "<< /Width 1 /Height 1 /BitsPerComponent 3 /ColorSpace /DeviceGray >>", "x", false, 0,
         0, PixelModel::Gray, SampleType::UInt8, ""},
        {"stencil", "<< /Width 8 /Height 1 /ImageMask true /Decode [1 0] >>", Bytes({0x0F}), true, 8, 1,
         PixelModel::Gray, SampleType::UInt8, Repeat("\xFF", 4) + Repeat(std::string(1, '\0'), 4)},
    };
    // An ASSERT failure returns from the whole test, so a case that wrongly fails to decode hides
    // every later case.
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Further expectations traced: 2-bit 0x1B gives tints 0, 1/3, 2/3, 1, so magenta is 0.6 ×
        // 255 × tint (0, 51, 102, 153). Separation Decode [1 0] maps 128 to 1 − 128/255, which is
        // 127. Device-space Decode [1 0] maps 200 to 55. Three bytes for a 2 × 2 gray image leave
        // the fourth pixel 0. 2000000 squared × 3 bytes is refused. 16-bit 0x1234 is expected as
        // bytes 34 12.
        std::optional<RasterImage> image = Decode(Image(c.dictionary, c.data));
        ASSERT_EQ(bool(image), c.made);
        if (!image) continue;
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_EQ(image->model, c.model);
        EXPECT_EQ(image->sampleType, c.sampleType);
        // Decode is called here without alpha, so no case may come back with an alpha channel.
        EXPECT_EQ(image->alpha, AlphaMode::None);
        if (!c.pixels.empty()) {
            // Compared as hex so a failure prints readable bytes instead of raw binary.
            EXPECT_EQ(QByteArray::fromStdString(Pixels(*image)).toHex().toStdString(),
                      QByteArray::fromStdString(c.pixels).toHex().toStdString());
        }
    }
}

TEST_F(ImageDictionaryTest, PageResourcesNameColorSpaces) {
    QPDFObjectHandle resources = QPDFObjectHandle::parse(
        &pdf, "<< /CS0 [/Separation /S /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>] "
              "/CS1 /DeviceGray >>");
    // /CS0 is found only through the resources passed as page colour spaces; tint 0 gives C0
    // (white) and 255 gives C1 (red).
    std::optional<RasterImage> image = Decode(Image("<< /W 2 /H 1 /CS /CS0 >>", Bytes({0, 255})), false, resources);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->model, PixelModel::RGB);
    EXPECT_EQ(Pixels(*image), Bytes({255, 255, 255, 255, 0, 0}));
    // /CS1 names DeviceGray in the same resources, so the result is Gray although the image
    // dictionary names no device space.
    image = Decode(Image("<< /W 2 /H 1 /CS /CS1 >>", Bytes({3, 4})), false, resources);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->model, PixelModel::Gray);
}

TEST_F(ImageDictionaryTest, CalibratedAndLabBecomeSRGBAndICCKeepsItsProfile) {
    // A D65 Lab white and a*, b* 0 are white in sRGB; L 0 black.
    std::optional<RasterImage> lab = Decode(Image(
        "<< /Width 2 /Height 1 /ColorSpace [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>] >>",
        Bytes({255, 128, 128, 0, 128, 128})));
    // With Range [-100 100], a* and b* bytes of 128 give about 0.4, close enough to neutral; L
    // byte 255 is 100 (white) and 0 is black, each checked within 3.
    ASSERT_TRUE(lab);
    EXPECT_EQ(lab->model, PixelModel::RGB);
    // Lab is converted to sRGB samples rather than carried with a profile.
    EXPECT_TRUE(lab->iccProfile.isEmpty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(uint8_t(lab->row(0)[i]), 255, 3);
        EXPECT_NEAR(uint8_t(lab->row(0)[3 + i]), 0, 3);
    }
    // CalRGB with the sRGB primaries and gamma 2.2: mid grey stays near mid grey.
    std::optional<RasterImage> cal = Decode(Image(
        "<< /Width 1 /Height 1 /ColorSpace [/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] /Matrix "
        "[0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>] >>",
        Bytes({128, 128, 128})));
    ASSERT_TRUE(cal);
    EXPECT_EQ(cal->model, PixelModel::RGB);
    // Allows 6 on the level and 2 between red and blue, since gamma and matrix rounding move grey
    // slightly.
    EXPECT_NEAR(uint8_t(cal->row(0)[0]), 128, 6);
    EXPECT_NEAR(uint8_t(cal->row(0)[0]), uint8_t(cal->row(0)[2]), 2);
    std::optional<RasterImage> gray =
        Decode(Image("<< /Width 1 /Height 1 /ColorSpace [/CalGray << /WhitePoint [0.9505 1 1.089] >>] >>",
                     Bytes({255})));
    ASSERT_TRUE(gray);
    // Reads byte 1 of the pixel, so this relies on CalGray also coming out with more than one byte
    // per pixel.
    EXPECT_NEAR(uint8_t(gray->row(0)[1]), 255, 2);

    // Has /N 3 but data that is not a profile, so the decoder must fall back on a three-component
    // device space.
    QPDFObjectHandle profileStream = pdf.newStream("not an ICC profile");
    profileStream.replaceDict(QPDFObjectHandle::parse(&pdf, "<< /N 3 >>"));
    QPDFObjectHandle image = Image("<< /Width 1 /Height 1 >>", Bytes({1, 2, 3}));
    QPDFObjectHandle space = QPDFObjectHandle::parse(&pdf, "[/ICCBased]");
    // The profile goes in as an object handle because a stream cannot be written inline in parsed
    // text.
    space.appendItem(profileStream);
    image.getDict().replaceKey("/ColorSpace", space);
    std::optional<RasterImage> fallback = Decode(image);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->model, PixelModel::RGB);  // the profile was refused: DeviceRGB
    EXPECT_TRUE(fallback->iccProfile.isEmpty());
}

TEST_F(ImageDictionaryTest, ColorKeyMasks) {
    const std::string rgb = "<< /Width 3 /Height 1 /ColorSpace /DeviceRGB /Mask [0 10 0 10 0 10] >>";
    const std::string data = Bytes({5, 10, 0, 11, 0, 0, 255, 255, 255});
    // Each pixel whose three components all fall in [0, 10] becomes transparent: (5, 10, 0) gets
    // alpha 0, while (11, 0, 0) is kept opaque because red is 11; the output is RGBA.
    std::optional<RasterImage> image = Decode(Image(rgb, data), true);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->alpha, AlphaMode::Straight);
    EXPECT_EQ(Pixels(*image), Bytes({5, 10, 0, 0, 11, 0, 0, 255, 255, 255, 255, 255}));
    // Outputs without alpha get no mask; a range list too short for the components is ignored.
    EXPECT_EQ(Decode(Image(rgb, data), false)->alpha, AlphaMode::None);
    EXPECT_EQ(Decode(Image("<< /Width 3 /Height 1 /ColorSpace /DeviceRGB /Mask [0 10 0 10] >>", data), true)->alpha,
              AlphaMode::None);
    // Keys on an Indexed image are indexes, taken before the lookup (and before widening of 2-bit samples).
    std::optional<RasterImage> indexed = Decode(
        Image("<< /Width 4 /Height 1 /BitsPerComponent 2 /ColorSpace [/Indexed /DeviceGray 3 <10203040>] "
              "/Mask [0 0] >>",
              Bytes({0x1B})),
        true);
    // Index 0 alone matches [0 0], so only the first pixel, palette value 0x10, gets alpha 0; the
    // rest are opaque gray-plus-alpha pairs.
    ASSERT_TRUE(indexed);
    EXPECT_EQ(Pixels(*indexed), Bytes({0x10, 0, 0x20, 255, 0x30, 255, 0x40, 255}));
}

TEST_F(ImageDictionaryTest, SoftMasksAndStencilMasks) {
    QPDFObjectHandle softMask = Image("<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
                                      Bytes({0, 200}));
    // Bits 1 0 in the first byte: pixel 0 is hidden and pixel 1 shown.
    QPDFObjectHandle stencil = Image("<< /Width 2 /Height 1 /ImageMask true /BitsPerComponent 1 >>", Bytes({0x80}));
    // A lambda so each use makes a new stream and mask keys added to one do not reach the others.
    auto base = [&]() { return Image("<< /Width 4 /Height 2 /ColorSpace /DeviceGray >>", std::string(8, '\x77')); };
    // Reads byte 2x + 1, so it assumes gray-plus-alpha pixels of two bytes.
    auto alphaOf = [&](const RasterImage& image) {
        std::string out;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) out += char(image.row(y)[2 * x + 1]);
        return out;
    };

    QPDFObjectHandle withSoft = base();
    withSoft.getDict().replaceKey("/SMask", softMask);
    std::optional<RasterImage> image = Decode(withSoft, true);
    ASSERT_TRUE(image);
    // The 2 × 1 mask is stretched over the 4 × 2 image: each mask sample covers two columns in
    // both rows.
    EXPECT_EQ(alphaOf(*image), Bytes({0, 0, 200, 200, 0, 0, 200, 200}));  // scaled to the image
    EXPECT_EQ(Decode(withSoft, false)->alpha, AlphaMode::None);

    // A stencil hides where its bit is 1.
    QPDFObjectHandle withStencil = base();
    withStencil.getDict().replaceKey("/Mask", stencil);
    image = Decode(withStencil, true);
    ASSERT_TRUE(image);
    EXPECT_EQ(alphaOf(*image), Bytes({0, 0, 255, 255, 0, 0, 255, 255}));

    // Both: the soft mask wins.
    withStencil.getDict().replaceKey("/SMask", softMask);
    EXPECT_EQ(alphaOf(*Decode(withStencil, true)), Bytes({0, 0, 200, 200, 0, 0, 200, 200}));

    // An image that is its own soft mask decodes once, without looping.
    QPDFObjectHandle self = base();
    self.getDict().replaceKey("/SMask", self);
    image = Decode(self, true);
    ASSERT_TRUE(image);
    // The image's own gray value 0x77 is used as its alpha everywhere.
    EXPECT_EQ(alphaOf(*image), std::string(8, '\x77'));
}

TEST_F(ImageDictionaryTest, JPEGDataTakeTheirOwnComponents) {
    std::string gray;
    // A ramp of 0, 4, …, 252 so the last pixel (7, 7) has a known value, 63 × 4 = 252, checked
    // within 6 for JPEG loss.
    for (int i = 0; i < 64; ++i) gray += char(i * 4);
    uint8_t* jpeg = nullptr;
    uint64_t size = 0;
    EncodeJPEGData(8, 8, reinterpret_cast<const uint8_t*>(gray.data()), 1, 1, &jpeg, 72, 72, &size, 95);
    ASSERT_TRUE(jpeg);
    // The encoded bytes are copied before the buffer is freed.
    const std::string bytes(reinterpret_cast<const char*>(jpeg), size);
    std::free(jpeg);
    // Declared DeviceRGB, but the JPEG holds one component.
    std::optional<RasterImage> image =
        Decode(Image("<< /Width 8 /Height 8 /ColorSpace /DeviceRGB /Filter /DCTDecode >>", bytes));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->model, PixelModel::Gray);
    EXPECT_NEAR(uint8_t(image->row(7)[7]), 252, 6);
    // Flate in front of DCT is decoded first.
    const QByteArray zlib = qCompress(QByteArray::fromStdString(bytes)).mid(4);  // drop Qt's length prefix
    QPDFObjectHandle chained = Image(
        "<< /Width 8 /Height 8 /ColorSpace /DeviceGray /Filter [/FlateDecode /DCTDecode] >>", zlib.toStdString());
    image = Decode(chained);
    ASSERT_TRUE(image);
    EXPECT_NEAR(uint8_t(image->row(7)[7]), 252, 6);
    // Data that is not JPEG must make the whole decode fail rather than yield an image.
    EXPECT_FALSE(Decode(Image("<< /Width 8 /Height 8 /ColorSpace /DeviceGray /Filter /DCTDecode >>", "junk")));
}

TEST_F(ImageDictionaryTest, JPXDataGiveTheirSpaceAndAlpha) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // 6 × 4 RGB (a PPM) and RGBA (a TGA whose right half is transparent), coded losslessly by opj_compress.
    QByteArray rgb;
    // A repeating pattern of steps of 13, so a misplaced or dropped byte shows as a mismatch.
    for (int i = 0; i < 6 * 4 * 3; ++i) rgb.append(char((i * 13) & 0xFF));
    QByteArray tga = QByteArray::fromHex("000002000000000000000000060004002028");
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            tga += QByteArray::fromStdString(Bytes({200, y * 60, x * 40, x < 3 ? 255 : 0}));  // B G R A
    ASSERT_TRUE(testsupport::WriteFile(folder.path() + "/rgb.ppm", "P6\n6 4\n255\n" + rgb));
    ASSERT_TRUE(testsupport::WriteFile(folder.path() + "/rgba.tga", tga));
    for (const char* name : {"rgb.ppm", "rgba.tga"}) {
        const QString input = folder.path() + "/" + name;
        ASSERT_EQ(testsupport::RunTool("opj_compress", {"-i", input, "-o", input + ".jp2", "-n", "2"}).exitCode, 0);
    }
    const std::string plain = testsupport::ReadFile(folder.path() + "/rgb.ppm.jp2").toStdString();
    const std::string withAlpha = testsupport::ReadFile(folder.path() + "/rgba.tga.jp2").toStdString();

    // No ColorSpace: the decoder's RGB.
    std::optional<RasterImage> image = Decode(Image("<< /Width 6 /Height 4 /Filter /JPXDecode >>", plain));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->model, PixelModel::RGB);
    // Exact equality, since the JPX data were coded losslessly.
    EXPECT_EQ(Pixels(*image), rgb.toStdString());
    // A declared gray space that the data do not fit gives way to the data's own.
    EXPECT_EQ(Decode(Image("<< /Width 6 /Height 4 /ColorSpace /DeviceGray /Filter /JPXDecode >>", plain))->model,
              PixelModel::RGB);
    // The alpha channel is kept where the output holds it.
    image = Decode(Image("<< /Width 6 /Height 4 /Filter /JPXDecode >>", withAlpha), true);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->alpha, AlphaMode::Straight);
    // The output is RGBA, 4 bytes per pixel: byte 3 + 2 × 4 is the alpha of pixel 2 in row 1,
    // opaque because x < 3, and pixel 3 is transparent.
    EXPECT_EQ(image->row(1)[3 + 2 * 4], 255);
    EXPECT_EQ(image->row(1)[3 + 3 * 4], 0);
    // The red of pixel 2 is 2 × 40 = 80.
    EXPECT_EQ(image->row(1)[2 * 4], 80);
    EXPECT_EQ(Decode(Image("<< /Width 6 /Height 4 /Filter /JPXDecode >>", withAlpha), false)->alpha, AlphaMode::None);
}

TEST_F(ImageDictionaryTest, DecodedDataStopAtTheExpectedSize) {
    // 64 MiB of zeros behind Flate for a 16 × 16 gray image: decoding stops early and the image is made.
    const QByteArray zeros(64 << 20, '\0');
    const QByteArray zlib = qCompress(zeros, 9).mid(4);
    std::optional<PDFStreamData> data =
        CopyPDFStreamData(Image("<< /Filter /FlateDecode >>", zlib.toStdString()), 4096);
    ASSERT_TRUE(data);
    // The limit of 4096 caps the output, so the 64 MiB are never all inflated.
    EXPECT_LE(data->bytes.size(), 4096);
    std::optional<RasterImage> image =
        Decode(Image("<< /Width 16 /Height 16 /ColorSpace /DeviceGray /Filter /FlateDecode >>", zlib.toStdString()));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 16);
    // A stream whose filter fails returns nothing rather than partial data.
    EXPECT_FALSE(CopyPDFStreamData(Image("<< /Filter /FlateDecode >>", "not flate"), 4096));
}

TEST_F(ImageDictionaryTest, UnpackWidensRowByRow) {
    const std::vector<double> invert{1, 0};
    // Going by the results, the arguments after the bit depth are the Decode array, samples per
    // row and rows. 0xA0 is bits 101, so 1-bit samples give ff 00 ff, and Decode [1 0] inverts
    // them.
    EXPECT_EQ(UnpackSamplesTo8Bit(QByteArray("\xA0", 1), 1, nullptr, 3, 1)->toHex(), "ff00ff");
    EXPECT_EQ(UnpackSamplesTo8Bit(QByteArray("\xA0", 1), 1, &invert, 3, 1)->toHex(), "00ff00");
    // 0x1B 0xC0 holds 2-bit samples 0 1 2 3 3, each scaled by 255 / 3 = 85.
    EXPECT_EQ(UnpackSamplesTo8Bit(QByteArray("\x1B\xC0", 2), 2, nullptr, 5, 1)->toHex(), "0055aaffff");
    // One 4-bit sample per row: each row starts on a new byte, so row 1 reads F from 0xF0 and row
    // 2 reads 1 from 0x10, scaled by 17 to ff and 11.
    EXPECT_EQ(UnpackSamplesTo8Bit(QByteArray("\xF0\x10", 2), 4, nullptr, 1, 2)->toHex(), "ff11");
    // 16-bit samples keep only their high byte: 0x1234 becomes 12.
    EXPECT_EQ(UnpackSamplesTo8Bit(QByteArray("\x12\x34", 2), 16, nullptr, 1, 1)->toHex(), "12");
    // A depth of 3 bits is refused.
    EXPECT_FALSE(UnpackSamplesTo8Bit(QByteArray("\x12", 1), 3, nullptr, 1, 1));
}

}  // namespace
