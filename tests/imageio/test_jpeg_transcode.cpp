// Reduced-size JPEG decoding and one-pass re-encoding: the DCT-scaled decode agrees with djpeg -scale, and a
// transcode writes what decoding and encoding with the JPEG codec would write (size, colour, quality tables,
// density and EXIF), for every kind of 8-bit source cjpeg makes, and fails cleanly on what it cannot make.
// Full-size transcodes that keep the colour model are requantized: their tables are read back with libjpeg
// and their pixels measured against the source and against decoding and encoding.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include <QTemporaryDir>

#include "CodecJPEG.h"
#include "ExifBlock.h"
#include "ImageProperties.h"
#include "ImageSource.h"
#include "LibraryCodecFixtures.h"
#include "JPEGCoefficientMemory.h"
#include "JPEGLibrary.h"
#include "TestSupport.h"

using testsupport::RunTool;

namespace {

// An odd size (not a multiple of any MCU), so edge blocks and rounded-up reduced sides are exercised.
constexpr int kW = 150;
constexpr int kH = 101;

// Smooth ramps in every channel with a flat red block at the top left.
QByteArray PictureFile() {
    QByteArray ppm = QByteArray("P6\n") + QByteArray::number(kW) + " " + QByteArray::number(kH) + "\n255\n";
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool block = x < 48 && y < 32;
            ppm += char(block ? 220 : x * 255 / (kW - 1));
            ppm += char(block ? 30 : y * 255 / (kH - 1));
            ppm += char(block ? 40 : 128);
        }
    return ppm;
}

// The picture above with a fine texture over it (a hash of the position, ±24), which costs many non-zero
// coefficients and so shows rounding faults that smooth ramps hide.
QByteArray TexturedFile() {
    QByteArray ppm = PictureFile();
    const qsizetype header = ppm.size() - qsizetype(kW) * kH * 3;
    for (qsizetype i = 0; i < qsizetype(kW) * kH * 3; ++i) {
        const int noise = int((quint32(i) * 2654435761u) >> 27) * 3 - 48;  // -48..45 in steps of 3
        ppm[header + i] = char(std::clamp(int(uchar(ppm[header + i])) + noise / 2, 0, 255));
    }
    return ppm;
}

QByteArray Cjpeg(const QStringList& options, const QByteArray& picture = PictureFile()) {
    const testsupport::ToolResult r = RunTool("cjpeg", options, picture);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.out;
}

std::shared_ptr<const ImageBytes> Bytes(const QByteArray& data) { return ImageBytes::fromByteArray(data); }

// The samples djpeg writes (gray or RGB rows), after the PNM header.
QByteArray Djpeg(const QByteArray& jpeg, const QStringList& options) {
    const testsupport::ToolResult r = RunTool("djpeg", QStringList(options) << "-pnm", jpeg);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return libfixtures::PNMSamples(r.out);
}

RasterImage Decode(const QByteArray& jpeg) {
    const auto source = ImageSource::createWithData(jpeg);
    return source ? source->createImageAtIndex(0, false).value_or(RasterImage()) : RasterImage();
}

QByteArray Encode(const RasterImage& image, const QVariantMap& properties) {
    const auto destination = ImageDestination::create("public.jpeg");
    QByteArray out;
    EXPECT_TRUE(destination && destination->addImage(image, properties) && destination->finalize(&out));
    return out;
}

// The image in model (gray: the luma the colour module uses; RGB from gray: three equal channels).
RasterImage InModel(const RasterImage& image, PixelModel model) {
    if (image.model == model) return image;
    RasterImage out = *RasterImage::Allocate(image.width, image.height, model, SampleType::UInt8, AlphaMode::None);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uchar* s = image.row(y) + x * image.channels();
            uchar* d = out.row(y) + x * out.channels();
            if (model == PixelModel::RGB) d[0] = d[1] = d[2] = s[0];
            else d[0] = uchar(std::lround(0.299 * s[0] + 0.587 * s[1] + 0.114 * s[2]));
        }
    return out;
}

double MeanDifference(const RasterImage& a, const RasterImage& b) {
    if (a.width != b.width || a.height != b.height || a.channels() != b.channels()) return 255;
    double sum = 0;
    const qsizetype n = qsizetype(a.width) * a.channels();
    for (int y = 0; y < a.height; ++y)
        for (qsizetype i = 0; i < n; ++i) sum += std::abs(int(a.row(y)[i]) - int(b.row(y)[i]));
    return sum / double(n * a.height);
}

// A cjpeg scan script in a file that lasts as long as the test program.
QString ScanScript(const QByteArray& script) {
    static QTemporaryDir folder;
    static int count = 0;
    const QString path = folder.filePath(QStringLiteral("scans%1.txt").arg(++count));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(script) == script.size());
    return path;
}

// What libjpeg reads from a file's headers: per component its sampling factors and its quantizer (natural
// order). Empty components when libjpeg refuses the data.
struct LibjpegHeader {
    bool progressive = false;
    std::vector<std::array<int, 2>> sampling;
    std::vector<std::array<int, 64>> quantizers;
};

struct TestErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

[[noreturn]] void TestErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<TestErrorManager*>(cinfo->err)->jump, 1);
}

// Only plain data in this frame: libjpeg's errors jump back into it.
bool ReadHeaderStep(jpeg_decompress_struct* cinfo, TestErrorManager* err, const QByteArray* jpeg,
                    LibjpegHeader* out) {
    if (setjmp(err->jump)) return false;
    jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(jpeg->constData()),
                 static_cast<unsigned long>(jpeg->size()));
    jpeg_read_header(cinfo, TRUE);
    out->progressive = cinfo->progressive_mode;
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info& comp = cinfo->comp_info[c];
        out->sampling.push_back({comp.h_samp_factor, comp.v_samp_factor});
        std::array<int, 64> q{};
        for (int k = 0; k < 64; ++k) q[size_t(k)] = cinfo->quant_tbl_ptrs[comp.quant_tbl_no]->quantval[k];
        out->quantizers.push_back(q);
    }
    return true;
}

LibjpegHeader ReadLibjpegHeader(const QByteArray& jpeg) {
    jpeg_decompress_struct cinfo{};
    TestErrorManager err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = TestErrorExit;
    jpeg_create_decompress(&cinfo);
    LibjpegHeader header;
    if (!ReadHeaderStep(&cinfo, &err, &jpeg, &header)) header = {};
    jpeg_destroy_decompress(&cinfo);
    return header;
}

// The luma and chroma quantizers jpeg_set_quality makes for quality (baseline).
std::array<std::array<int, 64>, 2> QualityQuantizers(int quality) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    cinfo.in_color_space = JCS_RGB;
    cinfo.input_components = 3;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    std::array<std::array<int, 64>, 2> tables{};
    for (size_t t = 0; t < 2; ++t)
        for (int k = 0; k < 64; ++k) tables[t][size_t(k)] = cinfo.quant_tbl_ptrs[t]->quantval[k];
    jpeg_destroy_compress(&cinfo);
    return tables;
}

// Peak signal-to-noise ratio of b against a in dB (infinite when equal; 0 when the shapes differ).
double PSNR(const RasterImage& a, const RasterImage& b) {
    if (a.width != b.width || a.height != b.height || a.channels() != b.channels()) return 0;
    double sum = 0;
    const qsizetype n = qsizetype(a.width) * a.channels();
    for (int y = 0; y < a.height; ++y)
        for (qsizetype i = 0; i < n; ++i) {
            const double d = int(a.row(y)[i]) - int(b.row(y)[i]);
            sum += d * d;
        }
    const double mse = sum / double(n * a.height);
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

// The quantization tables of a JPEG file, in the order they are defined.
QList<QByteArray> QuantTables(const QByteArray& jpeg) {
    QList<QByteArray> tables;
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size() && uchar(jpeg[pos]) == 0xFF) {
        const int marker = uchar(jpeg[pos + 1]);
        const int length = (uchar(jpeg[pos + 2]) << 8) | uchar(jpeg[pos + 3]);
        if (marker == 0xDA) break;
        if (marker == 0xDB) tables.append(jpeg.mid(pos + 4, length - 2));
        pos += 2 + length;
    }
    return tables;
}

TEST(JPEGScaledDecode, AgreesWithDjpegAtEveryScale) {
    const struct {
        const char* name;
        QByteArray jpeg;
    } sources[] = {
        {"4:2:0", Cjpeg({"-quality", "90"})},
        {"progressive", Cjpeg({"-progressive"})},
        {"gray", Cjpeg({"-grayscale"})},
    };
    for (const auto& source : sources) {
        for (const int denominator : {1, 2, 4, 8, 3}) {
            const std::string what = std::string(source.name) + " 1/" + std::to_string(denominator);
            const std::optional<RasterImage> image = DecodeJPEGImage(*Bytes(source.jpeg), denominator);
            ASSERT_TRUE(image) << what;
            // Any denominator but 2, 4 and 8 decodes the whole picture.
            const int d = denominator == 3 ? 1 : denominator;
            EXPECT_EQ(image->width, (kW + d - 1) / d) << what;
            EXPECT_EQ(image->height, (kH + d - 1) / d) << what;
            EXPECT_EQ(JPEGScaledSide(kW, denominator), image->width) << what;
            const QByteArray reference = Djpeg(source.jpeg, {"-scale", QStringLiteral("1/%1").arg(d)});
            EXPECT_EQ(image->pixels, reference) << what;
        }
    }
}

TEST(JPEGScaledDecode, AdobeCMYKStaysInkAmounts) {
    RasterImage inks = *RasterImage::Allocate(64, 32, PixelModel::CMYK, SampleType::UInt8, AlphaMode::None);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            uchar* p = inks.row(y) + x * 4;
            p[0] = x < 32 ? 255 : 0;  // cyan on the left, black on the right
            p[1] = p[2] = 0;
            p[3] = x < 32 ? 0 : 200;
        }
    const QByteArray jpeg = Encode(inks, {{ImageProperty::LossyCompressionQuality, 0.95}});
    const std::optional<RasterImage> quarter = DecodeJPEGImage(*Bytes(jpeg), 4);
    ASSERT_TRUE(quarter);
    ASSERT_EQ(quarter->model, PixelModel::CMYK);
    EXPECT_EQ(quarter->width, 16);
    const uchar* left = quarter->row(4) + 2 * 4;
    const uchar* right = quarter->row(4) + 13 * 4;
    EXPECT_NEAR(left[0], 255, 4);
    EXPECT_NEAR(left[3], 0, 4);
    EXPECT_NEAR(right[0], 0, 4);
    EXPECT_NEAR(right[3], 200, 4);
}

TEST(JPEGTranscode, WritesWhatDecodingAndEncodingWould) {
    const QVariantMap properties{{ImageProperty::LossyCompressionQuality, 0.8},
                                 {ImageProperty::DPIWidth, 300.0},
                                 {ImageProperty::DPIHeight, 150.0},
                                 {ImageProperty::Orientation, 6}};
    const struct {
        const char* name;
        QByteArray jpeg;
        PixelModel model;
        int denominator;
    } cases[] = {
        // Full-size 4:2:0 passes its planes straight through; the others go through rows.
        {"4:2:0", Cjpeg({"-quality", "92"}), PixelModel::RGB, 1},
        {"4:2:0 at 1/2", Cjpeg({"-quality", "92"}), PixelModel::RGB, 2},
        {"4:4:4", Cjpeg({"-sample", "1x1"}), PixelModel::RGB, 1},
        {"4:2:2 at 1/8", Cjpeg({"-sample", "2x1"}), PixelModel::RGB, 8},
        {"progressive", Cjpeg({"-progressive"}), PixelModel::RGB, 1},
        {"arithmetic", Cjpeg({"-arithmetic"}), PixelModel::RGB, 1},
        {"RGB data", Cjpeg({"-rgb"}), PixelModel::RGB, 1},
        {"gray", Cjpeg({"-grayscale"}), PixelModel::Gray, 1},
        {"gray as RGB at 1/4", Cjpeg({"-grayscale"}), PixelModel::RGB, 4},
        {"luma of colour", Cjpeg({}), PixelModel::Gray, 1},
    };
    for (const auto& c : cases) {
        const std::string what = c.name;
        QByteArray out;
        QString error;
        ASSERT_TRUE(TranscodeJPEGImage(*Bytes(c.jpeg), c.denominator, c.model, {}, properties, &out, &error))
            << what << ": " << error.toStdString();
        const QByteArray reference =
            Encode(InModel(*DecodeJPEGImage(*Bytes(c.jpeg), c.denominator), c.model), properties);

        const RasterImage mine = Decode(out), theirs = Decode(reference);
        ASSERT_FALSE(mine.isNull()) << what;
        EXPECT_EQ(mine.width, JPEGScaledSide(kW, c.denominator)) << what;
        EXPECT_EQ(mine.height, JPEGScaledSide(kH, c.denominator)) << what;
        EXPECT_EQ(mine.model, c.model) << what;
        EXPECT_LT(MeanDifference(mine, theirs), 1.5) << what;
        // The same quality: the very same quantization tables.
        EXPECT_EQ(QuantTables(out), QuantTables(reference)) << what;
        const std::optional<JPEGInfo> info = ReadJPEGInfo(reinterpret_cast<const uchar*>(out.constData()),
                                                          size_t(out.size()), nullptr);
        ASSERT_TRUE(info) << what;
        EXPECT_TRUE(info->jfif) << what;
        EXPECT_EQ(info->densityUnit, 1) << what;
        EXPECT_EQ(info->xDensity, 300) << what;
        EXPECT_EQ(info->yDensity, 150) << what;
        const std::optional<ExifBlock::Summary> exif = ExifBlock::Read(info->exif);
        ASSERT_TRUE(exif) << what;
        EXPECT_EQ(exif->orientation, 6) << what;
        EXPECT_EQ(ExifBlock::Read(ReadJPEGInfo(reinterpret_cast<const uchar*>(reference.constData()),
                                               size_t(reference.size()), nullptr)->exif)->orientation,
                  6) << what;
    }
}

TEST(JPEGTranscode, CarriesTheProfileAndRefusesWhatItCannotMake) {
    const QByteArray jpeg = Cjpeg({});
    const QByteArray profile = libfixtures::SRGBProfile();
    QByteArray out;
    ASSERT_TRUE(TranscodeJPEGImage(*Bytes(jpeg), 1, PixelModel::RGB, profile, {}, &out));
    EXPECT_EQ(ReadJPEGInfo(reinterpret_cast<const uchar*>(out.constData()), size_t(out.size()), nullptr)->icc, profile);

    RasterImage inks = *RasterImage::Allocate(32, 16, PixelModel::CMYK, SampleType::UInt8, AlphaMode::None);
    const QByteArray cmyk = Encode(inks, {});
    const QByteArray truncated = jpeg.left(jpeg.size() / 2);
    const struct {
        const char* name;
        QByteArray data;
        PixelModel model;
    } refused[] = {
        {"CMYK data", cmyk, PixelModel::RGB},
        {"CMYK output", jpeg, PixelModel::CMYK},
        {"truncated", truncated, PixelModel::RGB},
        {"no JPEG", QByteArray("not a picture at all"), PixelModel::RGB},
    };
    for (const auto& r : refused) {
        out = "untouched";
        QString error;
        EXPECT_FALSE(TranscodeJPEGImage(*Bytes(r.data), 1, r.model, {}, {}, &out, &error)) << r.name;
        EXPECT_FALSE(error.isEmpty()) << r.name;
        EXPECT_EQ(out, "untouched") << r.name;
    }
}

TEST(JPEGTranscode, RequantizesOnlyWhatKeepsSizeAndColourModel) {
    const QByteArray colour = Cjpeg({}), gray = Cjpeg({"-grayscale"}), rgb = Cjpeg({"-rgb"});
    RasterImage inks = *RasterImage::Allocate(32, 16, PixelModel::CMYK, SampleType::UInt8, AlphaMode::None);
    const QByteArray cmyk = Encode(inks, {});
    const struct {
        const char* name;
        const QByteArray& jpeg;
        int denominator;
        int components;
        bool requantizes;
    } cases[] = {
        {"YCbCr as RGB", colour, 1, 3, true},     {"YCbCr at 1/2", colour, 2, 3, false},
        {"luma of YCbCr", colour, 1, 1, false},   {"gray", gray, 1, 1, true},
        {"gray as RGB", gray, 1, 3, false},       {"RGB data", rgb, 1, 3, false},
        {"CMYK data", cmyk, 1, 3, false},
    };
    for (const auto& c : cases) {
        const std::optional<JPEGInfo> info =
            ReadJPEGInfo(reinterpret_cast<const uchar*>(c.jpeg.constData()), size_t(c.jpeg.size()), nullptr);
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(TranscodeRequantizes(*info, c.denominator, c.components), c.requantizes) << c.name;
    }
}

TEST(JPEGTranscode, RequantizedOutputHasTheAskedTablesAndStaysCloseToTheSource) {
    const QByteArray profile = libfixtures::SRGBProfile();
    const QByteArray xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    const QVariantMap properties{{ImageProperty::LossyCompressionQuality, 0.8},
                                 {ImageProperty::DPIWidth, 300.0},
                                 {ImageProperty::DPIHeight, 150.0},
                                 {ImageProperty::Orientation, 6},
                                 {ImageProperty::XMPData, xmp}};
    const QByteArray smooth = PictureFile(), textured = TexturedFile();
    // The texture is noise, which quality 0.8 cannot keep anywhere near 40 dB, whatever the road: there the
    // comparison with decoding and encoding is what counts.
    const struct {
        const char* name;
        QByteArray jpeg;
        PixelModel model;
        double minimumPSNR;
    } cases[] = {
        {"4:2:0", Cjpeg({"-quality", "92"}), PixelModel::RGB, 40},
        {"4:2:0 textured", Cjpeg({"-quality", "92"}, textured), PixelModel::RGB, 25},
        {"4:4:4 textured", Cjpeg({"-quality", "95", "-sample", "1x1"}, textured), PixelModel::RGB, 25},
        {"4:2:2", Cjpeg({"-sample", "2x1"}), PixelModel::RGB, 40},
        {"progressive textured", Cjpeg({"-progressive", "-quality", "90"}, textured), PixelModel::RGB, 25},
        {"arithmetic", Cjpeg({"-arithmetic"}), PixelModel::RGB, 40},
        {"restart markers, optimized tables", Cjpeg({"-restart", "1", "-optimize"}, textured), PixelModel::RGB, 25},
        {"one scan per component", Cjpeg({"-scans", ScanScript("0;\n1;\n2;\n")}, textured), PixelModel::RGB, 25},
        // A source coarser than the output: every quantizer gets finer.
        {"gray at quality 50", Cjpeg({"-grayscale", "-quality", "50"}, textured), PixelModel::Gray, 40},
    };
    const auto tables = QualityQuantizers(80);
    for (const auto& c : cases) {
        const std::string what = c.name;
        const std::optional<JPEGInfo> info =
            ReadJPEGInfo(reinterpret_cast<const uchar*>(c.jpeg.constData()), size_t(c.jpeg.size()), nullptr);
        ASSERT_TRUE(info && TranscodeRequantizes(*info, 1, c.model == PixelModel::RGB ? 3 : 1)) << what;
        QByteArray out;
        QString error;
        ASSERT_TRUE(TranscodeJPEGImage(*Bytes(c.jpeg), 1, c.model, profile, properties, &out, &error))
            << what << ": " << error.toStdString();

        // Baseline, the source's subsampling, luma on the quality's first table and chroma on its second.
        const LibjpegHeader source = ReadLibjpegHeader(c.jpeg), header = ReadLibjpegHeader(out);
        ASSERT_EQ(header.quantizers.size(), source.quantizers.size()) << what;
        EXPECT_FALSE(header.progressive) << what;
        EXPECT_EQ(header.sampling, source.sampling) << what;
        for (size_t k = 0; k < header.quantizers.size(); ++k)
            EXPECT_EQ(header.quantizers[k], tables[k == 0 ? 0 : 1]) << what << " component " << k;

        // The pixels: close to the source, and no further from it than decoding and encoding gets.
        const RasterImage original = *DecodeJPEGImage(*Bytes(c.jpeg), 1);
        const RasterImage mine = Decode(out);
        const RasterImage theirs = Decode(Encode(original, properties));
        ASSERT_FALSE(mine.isNull()) << what;
        EXPECT_EQ(mine.width, kW) << what;
        EXPECT_EQ(mine.height, kH) << what;
        EXPECT_EQ(mine.model, c.model) << what;
        const double psnr = PSNR(original, mine), pixelRoad = PSNR(original, theirs);
        EXPECT_GT(psnr, c.minimumPSNR) << what;
        EXPECT_GT(psnr, pixelRoad - 0.5) << what << ": " << psnr << " dB against " << pixelRoad;

        // The markers the encoder writes: JFIF density, EXIF orientation and resolution, XMP, the profile.
        const std::optional<JPEGInfo> written =
            ReadJPEGInfo(reinterpret_cast<const uchar*>(out.constData()), size_t(out.size()), nullptr);
        ASSERT_TRUE(written) << what;
        EXPECT_TRUE(written->jfif) << what;
        EXPECT_EQ(written->densityUnit, 1) << what;
        EXPECT_EQ(written->xDensity, 300) << what;
        EXPECT_EQ(written->yDensity, 150) << what;
        EXPECT_EQ(written->icc, profile) << what;
        EXPECT_EQ(written->xmp, xmp) << what;
        const std::optional<ExifBlock::Summary> exif = ExifBlock::Read(written->exif);
        ASSERT_TRUE(exif) << what;
        EXPECT_EQ(exif->orientation, 6) << what;
        EXPECT_EQ(exif->dpiX(), 300) << what;
        EXPECT_EQ(exif->dpiY(), 150) << what;
    }
}

// Asked for the quality the source was made at, requantizing changes no coefficient: the very same pixels.
TEST(JPEGTranscode, RequantizingAtTheSourceQualityLosesNothing) {
    const QVariantMap properties{{ImageProperty::LossyCompressionQuality, 0.8}};
    for (const QStringList& options : {QStringList{"-quality", "80"}, QStringList{"-quality", "80", "-grayscale"},
                                       QStringList{"-quality", "80", "-progressive"}}) {
        const QByteArray jpeg = Cjpeg(options, TexturedFile());
        const RasterImage source = *DecodeJPEGImage(*Bytes(jpeg), 1);
        QByteArray out;
        ASSERT_TRUE(TranscodeJPEGImage(*Bytes(jpeg), 1, source.model, {}, properties, &out))
            << options.join(' ').toStdString();
        EXPECT_EQ(Decode(out).pixels, source.pixels) << options.join(' ').toStdString();
    }
}

// The coefficient memory of one transcode is reused by the next, whether the one before succeeded (and gave
// it back zeroed) or failed halfway: a transcode's output must not depend on what the memory held before,
// whichever way its data are coded.
TEST(JPEGTranscode, ReusedCoefficientMemoryLeavesNoTrace) {
    const QVariantMap properties{{ImageProperty::LossyCompressionQuality, 0.8}};
    const QByteArray busy = Cjpeg({"-quality", "98", "-sample", "1x1"}, TexturedFile());
    const QByteArray truncated = busy.left(busy.size() * 2 / 3);
    for (const QStringList& options :
         {QStringList{}, QStringList{"-progressive"}, QStringList{"-scans", ScanScript("0;\n2;\n1;\n")}}) {
        const QByteArray jpeg = Cjpeg(options);
        QByteArray fresh, out;
        ReleaseIdleJPEGCoefficientMemory();
        ASSERT_TRUE(TranscodeJPEGImage(*Bytes(jpeg), 1, PixelModel::RGB, {}, properties, &fresh));
        for (const bool fails : {false, true}) {
            const std::string what = options.join(' ').toStdString() + (fails ? " after a failure" : "");
            ReleaseIdleJPEGCoefficientMemory();
            EXPECT_EQ(TranscodeJPEGImage(*Bytes(fails ? truncated : busy), 1, PixelModel::RGB, {}, properties, &out),
                      !fails) << what;
            QByteArray after;
            ASSERT_TRUE(TranscodeJPEGImage(*Bytes(jpeg), 1, PixelModel::RGB, {}, properties, &after)) << what;
            EXPECT_EQ(after, fresh) << what;
        }
    }
}

TEST(JPEGCoefficientMemory, IdleMappingsAreTakenAgainUntilReleased) {
    ReleaseIdleJPEGCoefficientMemory();
    const CoefficientMapping first = TakeJPEGCoefficientMemory(5 << 20);
    ASSERT_NE(first.memory, nullptr);
    EXPECT_GE(first.bytes, size_t(5) << 20);
    static_cast<char*>(first.memory)[first.bytes - 1] = 1;  // the whole mapping is usable
    GiveJPEGCoefficientMemory(first);
    // A mapping more than twice as large as the need stays idle for a larger one.
    const CoefficientMapping small = TakeJPEGCoefficientMemory(1 << 20);
    EXPECT_NE(small.memory, first.memory);
    const CoefficientMapping again = TakeJPEGCoefficientMemory(4 << 20);
    EXPECT_EQ(again.memory, first.memory);
    GiveJPEGCoefficientMemory(small);
    GiveJPEGCoefficientMemory(again);
    ReleaseIdleJPEGCoefficientMemory();
    EXPECT_EQ(TakeJPEGCoefficientMemory(0).memory, nullptr);
}

// A second scan of every component in sequential data, after the first already filled every block (rows
// requantized while the first is read would be overwritten): refused, with libjpeg's reason, as decoding
// refuses it.
TEST(JPEGTranscode, SequentialDataScannedTwiceAreRefusedAsDecodingRefusesThem) {
    const QByteArray jpeg = Cjpeg({"-quality", "92"});
    const qsizetype scan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(scan, 0);
    const QByteArray twice = jpeg.left(jpeg.size() - 2) + jpeg.mid(scan);
    QByteArray out;
    QString error, decodeError;
    EXPECT_FALSE(TranscodeJPEGImage(*Bytes(twice), 1, PixelModel::RGB, {}, {}, &out, &error));
    EXPECT_FALSE(DecodeJPEGImage(*Bytes(twice), 1, &decodeError));
    EXPECT_TRUE(error.contains(QLatin1String("scan"))) << error.toStdString();
    EXPECT_EQ(error, decodeError);
    EXPECT_TRUE(out.isEmpty());
}

// A PPM (or, for one channel, PGM) picture of width × height: ramps and a fine texture.
QByteArray TexturedPicture(int width, int height, int channels) {
    QByteArray pnm = QByteArray(channels == 1 ? "P5\n" : "P6\n") + QByteArray::number(width) + " " +
                     QByteArray::number(height) + "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const int noise = int(((quint32(y * width + x) * 3 + quint32(c)) * 2654435761u) >> 28);
                pnm += char(std::clamp((x * 255 / width + y * 3 + c * 60) % 256 / 2 + noise * 6, 0, 255));
            }
    return pnm;
}

// Data in one scan of every component are requantized through a ring of rows, with the decoder run from
// the encoder's requests; the same coefficients in progressive form are requantized whole. Both must write
// the very same file, for pictures tall enough for the ring to wrap many times, down to one block wide.
TEST(JPEGTranscode, RingOfRowsWritesWhatTheWholePictureWould) {
    const QVariantMap properties{{ImageProperty::LossyCompressionQuality, 0.8}};
    const struct {
        const char* name;
        QByteArray jpeg;
        PixelModel model;
    } cases[] = {
        {"4:2:0", Cjpeg({"-quality", "92"}, TexturedPicture(200, 1500, 3)), PixelModel::RGB},
        {"4:2:2 with restart markers", Cjpeg({"-sample", "2x1", "-restart", "3B"}, TexturedPicture(120, 900, 3)),
         PixelModel::RGB},
        {"4:4:4", Cjpeg({"-quality", "97", "-sample", "1x1"}, TexturedPicture(64, 700, 3)), PixelModel::RGB},
        {"gray, one block wide", Cjpeg({"-grayscale"}, TexturedPicture(8, 2000, 1)), PixelModel::Gray},
        // libjpeg's arithmetic decoder cannot be paused: such data are held whole.
        {"arithmetic", Cjpeg({"-arithmetic"}, TexturedPicture(200, 1500, 3)), PixelModel::RGB},
    };
    for (const auto& c : cases) {
        const testsupport::ToolResult progressive = RunTool("jpegtran", {"-progressive"}, c.jpeg);
        ASSERT_EQ(progressive.exitCode, 0) << c.name;
        QByteArray ring, whole;
        QString error;
        ASSERT_TRUE(TranscodeJPEGImage(*Bytes(c.jpeg), 1, c.model, {}, properties, &ring, &error))
            << c.name << ": " << error.toStdString();
        ASSERT_TRUE(TranscodeJPEGImage(*Bytes(progressive.out), 1, c.model, {}, properties, &whole)) << c.name;
        EXPECT_EQ(ring, whole) << c.name;
        const RasterImage source = *DecodeJPEGImage(*Bytes(c.jpeg), 1);
        EXPECT_GT(PSNR(source, Decode(ring)), 20) << c.name;
        // Data that end early fail while the encoder is pulling rows, with libjpeg's reason.
        QByteArray out = "untouched";
        error.clear();
        EXPECT_FALSE(TranscodeJPEGImage(*Bytes(c.jpeg.left(c.jpeg.size() * 3 / 4)), 1, c.model, {}, properties,
                                        &out, &error)) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String("end"), Qt::CaseInsensitive)) << c.name << ": " << error.toStdString();
        EXPECT_EQ(out, "untouched") << c.name;
    }
}

}  // namespace
