// ImageFileSource's writing members: the destination properties per output type, the one-page PDF (page
// size from the resolution and orientation, document information), the byte-exact SGI file, and writes
// through the image layer. Outputs are read back with pdfinfo, pdfimages, qpdf, identify and tiffinfo.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include "ImageFileSource.h"
#include "ImageProperties.h"
#include "ImageSource.h"
#include "SGIPixelBuffer.h"
#include "TestSupport.h"

using testsupport::ReadFile;
using testsupport::RunTool;

namespace {

// An 8-bit RGB image whose pixel (x, y) is (x * 10 + 1, y * 10 + 2, x + y + 3): every pixel distinct.
RasterImage NumberedImage(int width, int height) {
    // Allocate returns an optional that is dereferenced directly. RGB, UInt8 and no alpha give 3
    // bytes per pixel, which matches the x * 3 offset below.
    RasterImage image = *RasterImage::Allocate(width, height, PixelModel::RGB, SampleType::UInt8, AlphaMode::None);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uchar* p = image.row(y) + x * 3;
            // uchar keeps values modulo 256: for x = 26, x * 10 + 1 = 261 is stored as 5.
            p[0] = uchar(x * 10 + 1);
            p[1] = uchar(y * 10 + 2);
            p[2] = uchar(x + y + 3);
        }
    return image;
}

class ImageFileWriterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QUrl Url(const QString& name) const { return QUrl::fromLocalFile(Path(name)); }

    // A writer holding image at the given resolution (0 = no DPI properties) and orientation.
    static void Prepare(ImageFileSource& source, const RasterImage& image, double dpi = 0, int orientation = 0) {
        source.image = image;
        if (dpi != 0) source.properties = {{ImageProperty::DPIWidth, dpi}, {ImageProperty::DPIHeight, dpi}};
        source.exifOrientation = orientation;
    }

    QTemporaryDir m_dir;
};

}  // namespace

// For each output code, the destination properties hold exactly the listed top-level keys, and the
// type identifier matches. Quality 0.6 comes from Init's first argument.
TEST(ImageFileWriterProperties, FollowTheOutputType) {
    struct Case {
        int type;
        double dpi;
        int orientation;
        QStringList keys;  // exactly the top-level keys expected
        const char* identifier;
    };
    const Case cases[] = {
        {0, 0, 0, {}, "public.jpeg"},  // no quality for code 0: only 3 and 4 add it
        {99, 0, 0, {}, "public.jpeg"},
        {4, 0, 0, {ImageProperty::LossyCompressionQuality}, "public.jpeg"},
        {3, 0, 0, {ImageProperty::HasAlpha, ImageProperty::LossyCompressionQuality}, "public.jpeg-2000"},
        {7, 150, 0, {ImageProperty::HasAlpha, ImageProperty::DPIWidth, ImageProperty::DPIHeight}, "public.png"},
        {2, 0, 6, {ImageProperty::HasAlpha, ImageProperty::Orientation}, "com.compuserve.gif"},
        {10, 0, 0, {ImageProperty::TIFFDictionary}, "public.tiff"},
        {13, 0, 0, {ImageProperty::TIFFDictionary}, "public.tiff"},
        {23, 0, 0, {ImageProperty::TIFFDictionary}, "public.tiff"},
        {11, 0, 0, {}, "com.microsoft.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ImageFileSource source;
        // Init runs first, then outputDPI and the orientation are set, and
        // CreateDestinationProperties reads all three.
        source.Init(0.6, c.type, QUrl());
        source.outputDPI = c.dpi;
        source.SetOrientation(c.orientation);
        const QVariantMap properties = source.CreateDestinationProperties();
        QStringList keys = properties.keys();
        QStringList expected = c.keys;
        // QVariantMap already returns its keys in sorted order, but the table lists them in its
        // own order; sorting both lets the lists compare equal.
        keys.sort();
        expected.sort();
        EXPECT_EQ(keys, expected);
        EXPECT_EQ(source.GetOutputTypeIdentifier(), QString::fromLatin1(c.identifier));
        // Quality is checked only where it is present, so the codes that leave it out are not held
        // to the 0.6 value.
        if (properties.contains(ImageProperty::LossyCompressionQuality)) {
            EXPECT_DOUBLE_EQ(properties.value(ImageProperty::LossyCompressionQuality).toDouble(), 0.6);
        }
        if (c.dpi != 0) {
            EXPECT_EQ(properties.value(ImageProperty::DPIWidth).toDouble(), c.dpi);
            EXPECT_EQ(properties.value(ImageProperty::DPIHeight).toDouble(), c.dpi);
        }
        if (properties.contains(ImageProperty::TIFFDictionary)) {
            // For codes 10, 13 and 23 alike, the nested TIFF dictionary carries Compression 4.
            EXPECT_EQ(properties.value(ImageProperty::TIFFDictionary).toMap().value("Compression").toInt(), 4);
        }
        if (c.orientation) {
            EXPECT_EQ(properties.value(ImageProperty::Orientation).toInt(), c.orientation);
        }
    }
}

// No image gives page width 0 and the 72 dpi default. Orientation 8 swaps width and height, and
// each axis falls back to 72 on its own, so a zero width resolution does not affect the 200 height
// resolution.
TEST(ImageFileWriterMeasures, PageSizeAndResolution) {
    ImageFileSource source;
    EXPECT_EQ(source.GetPageWidth(), 0);
    EXPECT_EQ(source.GetHorizontalDPI(), 72);  // no image
    source.image = NumberedImage(30, 20);
    EXPECT_EQ(source.GetPageWidth(), 30);
    EXPECT_EQ(source.GetPageHeight(), 20);
    EXPECT_EQ(source.GetHorizontalDPI(), 72);  // no properties
    source.exifOrientation = 8;
    EXPECT_EQ(source.GetPageWidth(), 20);
    EXPECT_EQ(source.GetPageHeight(), 30);
    source.properties = {{ImageProperty::DPIWidth, 0.0}, {ImageProperty::DPIHeight, 200.0}};
    EXPECT_EQ(source.GetHorizontalDPI(), 72);  // a zero resolution would make an infinite page
    EXPECT_EQ(source.GetVerticalDPI(), 200);
}

// Page size in points is pixels × 72 / dpi: at 150 dpi, 300 × 150 pixels become 144 × 72. Without
// a dpi, 72 is assumed, so points equal pixels. Orientation 6 swaps the page, and pdfimages then
// lists the image as 150 300, so the stored image itself was turned.
TEST_F(ImageFileWriterTest, PDFPageSizeFollowsResolutionAndOrientation) {
    struct Case {
        const char* name;
        double dpi;
        int orientation;
        const char* pageSize;
        const char* imageSize;  // as pdfimages lists it: width height
    };
    const Case cases[] = {
        {"dpi150.pdf", 150, 0, "144 x 72 pts", "300 150"},
        {"plain.pdf", 0, 0, "300 x 150 pts", "300 150"},
        {"turned.pdf", 150, 6, "72 x 144 pts", "150 300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageFileSource source;
        Prepare(source, NumberedImage(300, 150), c.dpi, c.orientation);
        // Code 8 writes the one-page PDF. Init is called after Prepare, so the image and
        // resolution are already in place.
        source.Init(0.8, 8, Url(c.name));
        ASSERT_TRUE(source.Write());
        EXPECT_EQ(RunTool("qpdf", {"--check", Path(c.name)}).exitCode, 0);
        const QString info = QString::fromUtf8(RunTool("pdfinfo", {Path(c.name)}).out);
        EXPECT_TRUE(info.contains(QLatin1String(c.pageSize))) << qPrintable(info);
        EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+PDF File\\n"))) << qPrintable(info);
        EXPECT_TRUE(info.contains(QRegularExpression("Creator:\\s+Vistrel\\n"))) << qPrintable(info);
        const QString images = QString::fromUtf8(RunTool("pdfimages", {"-list", Path(c.name)}).out);
        // Turns "300 150" into the pattern image\s+300\s+150\s+ by replacing the space with \s+,
        // which matches the column spacing pdfinfo uses.
        EXPECT_TRUE(images.contains(QRegularExpression(QStringLiteral("image\\s+%1\\s+").arg(
            QString::fromLatin1(c.imageSize).replace(' ', "\\s+")))))
            << qPrintable(images);
    }
}

TEST_F(ImageFileWriterTest, PDFOfATurnedImageShowsItUpright) {
    // Stored 2 x 1 (left red, right blue) with orientation 6: upright it is 1 x 2, red on top.
    RasterImage image = *RasterImage::Allocate(2, 1, PixelModel::RGB, SampleType::UInt8, AlphaMode::None);
    const uchar pixels[] = {255, 0, 0, 0, 0, 255};
    std::memcpy(image.row(0), pixels, 6);
    ImageFileSource source;
    Prepare(source, image, 0, 6);
    source.Init(1, 8, Url("upright.pdf"));
    ASSERT_TRUE(source.Write());
    // At 720 dpi the 1 × 2 point page becomes 10 × 20 pixels. The page-1.png name comes from the
    // prefix page plus the page number.
    ASSERT_EQ(RunTool("pdftoppm", {"-r", "720", "-png", Path("upright.pdf"), Path("page")}).exitCode, 0);
    const std::shared_ptr<ImageSource> rendered = ImageSource::createWithURL(Url("page-1.png"));
    ASSERT_TRUE(rendered);
    const std::optional<RasterImage> page = rendered->createImageAtIndex(0, false);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->width, 10);
    ASSERT_EQ(page->height, 20);
    // Row 2 and row 17 sit well inside the top and bottom halves, away from the colour border at
    // row 10. The loose 200/50 thresholds allow for smoothing during rendering.
    const uchar* top = page->row(2) + 5 * page->bytesPerPixel();
    const uchar* bottom = page->row(17) + 5 * page->bytesPerPixel();
    EXPECT_GT(top[0], 200);  // red
    EXPECT_LT(top[2], 50);
    EXPECT_GT(bottom[2], 200);  // blue
    EXPECT_LT(bottom[0], 50);
}

TEST_F(ImageFileWriterTest, NothingIsWrittenWithoutAnImage) {
    // Tried for types 8, 12, 4 and 7; with no image, Write returns false and creates no file.
    for (int type : {8, 12, 4, 7}) {
        SCOPED_TRACE(type);
        ImageFileSource source;
        source.Init(0.8, type, Url("none"));
        EXPECT_FALSE(source.Write());
        EXPECT_FALSE(QFile::exists(Path("none")));
    }
    // Lists the directory to show that no temporary or partly written file was left behind either.
    EXPECT_EQ(testsupport::ListFolder(m_dir.path()), QStringList());
}

TEST_F(ImageFileWriterTest, SGIFileIsByteExact) {
    // 2 x 1: (R1 G1 B1) = (1 2 3) and (R2 G2 B2) = (11 2 4); opaque, so the fourth channel is 255.
    ImageFileSource source;
    Prepare(source, NumberedImage(2, 1));
    source.Init(0, 12, Url("two.sgi"));
    ASSERT_TRUE(source.Write());
    const QByteArray file = ReadFile(Path("two.sgi"));
    // 512 header bytes plus 2 pixels × 4 planes × 1 byte = 520.
    ASSERT_EQ(file.size(), 520);
    const QByteArray header = QByteArray::fromHex("01da0001" "0003" "0002" "0001" "0004" "00000000" "000000ff" "00000000");
    EXPECT_EQ(file.left(24), header);
    // The name field takes 80 bytes from offset 24, and the rest of the 512-byte header, offsets
    // 104 to 511, is zero.
    EXPECT_EQ(file.mid(24, 80), QByteArray("No Name") + QByteArray(73, '\0'));
    EXPECT_EQ(file.mid(104, 408), QByteArray(408, '\0'));
    // The planes follow one after another, each holding both pixels: red 1 and 11, then green 2
    // and 2, blue 3 and 4, and a constant 255 for the fourth plane.
    EXPECT_EQ(file.mid(512), QByteArray::fromHex("010b" "0202" "0304" "ffff"));
    const QString identify = QString::fromUtf8(RunTool("identify", {Path("two.sgi")}).out);
    EXPECT_TRUE(identify.contains("SGI 2x1")) << qPrintable(identify);
}

TEST_F(ImageFileWriterTest, SGIPlanesStartWithTheBottomRowAndCarryAlpha) {
    RasterImage image = *RasterImage::Allocate(2, 2, PixelModel::RGB, SampleType::UInt8, AlphaMode::Straight);
    // Top row red values 10, 20; bottom row 30, 40; alphas 255, 128, 64, 0.
    const uchar top[] = {10, 0, 0, 255, 20, 0, 0, 128};
    const uchar bottom[] = {30, 0, 0, 64, 40, 0, 0, 0};
    std::memcpy(image.row(0), top, 8);
    std::memcpy(image.row(1), bottom, 8);
    // Constructing the buffer from an image pointer loads its pixels at once. GetWidth reports 2
    // without a separate Load call.
    SGIPixelBuffer buffer(&image);
    ASSERT_EQ(buffer.GetWidth(), 2u);
    ASSERT_TRUE(buffer.WriteFile(Url("square.sgi")));
    const QByteArray file = ReadFile(Path("square.sgi"));
    // 512 header bytes plus 2 × 2 pixels × 4 planes = 528. Each plane is 4 bytes, so red starts at
    // offset 512 and alpha at 524.
    ASSERT_EQ(file.size(), 512 + 16);
    EXPECT_EQ(file.mid(512, 4), QByteArray::fromHex("1e280a14"));   // red plane: 30 40, then 10 20
    EXPECT_EQ(file.mid(524, 4), QByteArray::fromHex("4000ff80"));   // alpha plane: 64 0, then 255 128
    // ImageMagick shows the top-left pixel where it was.
    const QString pixel = QString::fromUtf8(
        RunTool("convert", {Path("square.sgi") + "[1x1+0+0]", "-format", "%[fx:int(255*r)]", "info:"}).out);
    // The file stores the bottom row first, so reading 10 back at the top-left shows a reader
    // flips the rows to where they were.
    EXPECT_EQ(pixel.trimmed(), "10");
}

TEST_F(ImageFileWriterTest, SGIBufferEdges) {
    SGIPixelBuffer empty;
    // A default buffer refuses Load(nullptr), and with no pixels it writes no file.
    EXPECT_FALSE(empty.Load(nullptr));
    EXPECT_FALSE(empty.WriteFile(Url("empty.sgi")));  // no pixels

    const RasterImage noPixels;  // width and height 0: loaded as 1 x 1
    SGIPixelBuffer single(&noPixels);
    EXPECT_EQ(single.GetWidth(), 1u);
    EXPECT_EQ(single.GetHeight(), 1u);
    ASSERT_TRUE(single.WriteFile(Url("single.sgi")));
    // 512 header bytes plus one pixel with 4 one-byte planes give 516.
    EXPECT_EQ(ReadFile(Path("single.sgi")).size(), 516);

    // The header holds 16 bits per side.
    RasterImage wide = *RasterImage::Allocate(65536, 1, PixelModel::Gray, SampleType::UInt8, AlphaMode::None);
    SGIPixelBuffer tooWide(&wide);
    // 65536 does not fit in 16 bits (at most 65535). The write is refused before the file is
    // created.
    EXPECT_FALSE(tooWide.WriteFile(Url("wide.sgi")));
    EXPECT_FALSE(QFile::exists(Path("wide.sgi")));
}

TEST(SGIByteOrder, StoresAndSwaps) {
    std::uint8_t bytes[4] = {0, 0, 0, 0};
    // Only the low 8 bits are stored: 0x1234 leaves 0x34.
    PutByte(bytes, 0x1234);
    EXPECT_EQ(bytes[0], 0x34);
    // Only the low 16 bits, 0x01DA, are written, high byte first.
    PutBigEndian16(bytes, 0xABCD01DA);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0xDA);
    PutBigEndian32(bytes, 0x01020304);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(bytes), 4), QByteArray::fromHex("01020304"));
    EXPECT_EQ(SwapBytes16(0x0102), 0x0201);
    // Swapping 0x0080 gives 0x8000, and the signed 16-bit result is read as -32768.
    EXPECT_EQ(SwapBytes16(0x0080), -32768);  // sign-extended
    EXPECT_EQ(SwapBytes32(0x01020304u), 0x04030201u);
    int* array = new int[3];
    // FreeAndClear takes the pointer by reference: it releases the array and sets the caller's
    // variable to null.
    FreeAndClear(array);
    EXPECT_EQ(array, nullptr);
}

TEST_F(ImageFileWriterTest, OtherTypesGoThroughTheImageLayer) {
    ImageFileSource source;
    // Prepare gets dpi 0, so properties stay empty. The 150 resolution in the TIFF can come only
    // from outputDPI, and orientation 3 appears as the TIFF orientation tag.
    Prepare(source, NumberedImage(20, 10), 0, 3);
    source.outputDPI = 150;
    source.Init(0.9, 10, Url("out.tif"));
    ASSERT_TRUE(source.Write());
    const QString tiff = QString::fromUtf8(RunTool("tiffinfo", {Path("out.tif")}).out);
    EXPECT_TRUE(tiff.contains("Compression Scheme: LZW")) << qPrintable(tiff);
    EXPECT_TRUE(tiff.contains("Resolution: 150, 150 pixels/inch")) << qPrintable(tiff);
    EXPECT_TRUE(tiff.contains("Orientation: row 0 bottom, col 0 rhs")) << qPrintable(tiff);

    // Code 0 writes JPEG data; an unwritable format writes nothing.
    source.Init(0.9, 0, Url("zero.out"));
    ASSERT_TRUE(source.Write());
    EXPECT_TRUE(ReadFile(Path("zero.out")).startsWith("\xFF\xD8\xFF"));
    // Code 14 cannot be written: Write returns false and no file is created.
    source.Init(0.9, 14, Url("pict.out"));
    EXPECT_FALSE(source.Write());
    EXPECT_FALSE(QFile::exists(Path("pict.out")));
}
