// ImageFileSource: the "is this an image" probe (Load), raw pixels with the stated orientation, resizing,
// and the WebP size probe. Fixtures are drawn with QImage and encoded by the image tools where needed.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include "ImageFileSource.h"
#include "TestSupport.h"

namespace {

class ImageFileSourceTest : public ::testing::Test {
protected:
    // ASSERT in SetUp ends the test at once when the temporary directory could not be made, so no
    // fixture is ever written beside the working directory.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QUrl Url(const QString& name) const { return QUrl::fromLocalFile(Path(name)); }

    // A 300 × 200 picture: opaque red left half, right half blue at the top and fully transparent below.
    QString WritePNG(const QString& name, QImage::Format format = QImage::Format_ARGB32) {
        // Every pixel is set, so the uninitialised QImage buffer never reaches the file. After a
        // 50 % scale, the colour borders at x = 150 and y = 100 move to x = 75 and y = 50.
        QImage image(300, 200, format);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                image.setPixel(x, y, x < 150 ? qRgba(255, 0, 0, 255) : y < 100 ? qRgba(0, 0, 255, 255) : qRgba(0, 0, 0, 0));
        if (format == QImage::Format_RGBA64) image = image.convertToFormat(QImage::Format_RGBA64);
        // EXPECT rather than ASSERT, because ASSERT cannot return a QString. A failed save still
        // returns the path, so the later Load reports the failure.
        EXPECT_TRUE(image.save(Path(name), "PNG"));
        return Path(name);
    }
    QTemporaryDir m_dir;
};

// Reads the first three bytes of pixel (x, y) through the row pointer and bytesPerPixel. Any alpha
// byte is ignored, and the result is an opaque qRgb, so comparisons check colour only.
QRgb PixelOf(const RasterImage& image, int x, int y) {
    const uchar* p = image.row(y) + qsizetype(x) * image.bytesPerPixel();
    return qRgb(p[0], p[1], p[2]);
}

}  // namespace

// A default object starts with output codes 4 and every other value empty or zero. With no image,
// both resize calls report false instead of acting.
TEST_F(ImageFileSourceTest, FreshObjectHoldsThePresetValues) {
    ImageFileSource source;
    EXPECT_FALSE(source.image);
    EXPECT_FALSE(source.imageSource);
    EXPECT_TRUE(source.properties.isEmpty());
    EXPECT_EQ(source.compressionQuality, 0);
    EXPECT_EQ(source.reservedTypeCode, 4);
    EXPECT_EQ(source.outputType, 4);
    EXPECT_TRUE(source.destinationURL.isEmpty());
    EXPECT_EQ(source.exifOrientation, 0);
    EXPECT_EQ(source.outputDPI, 0);
    EXPECT_FALSE(source.ResizeTo(10, 10));  // nothing to resize
    EXPECT_FALSE(source.ScaleByPercent(50));
}

// Only the real PNG counts as an image. Empty, missing, text and the two non-PNG headers are all
// refused, and image is filled exactly when Load returns true.
TEST_F(ImageFileSourceTest, LoadAnswersWhetherAFileIsAnImage) {
    WritePNG("picture.png");
    testsupport::WriteFile(Path("notes.txt"), "Dear diary,\nnothing to see here.\n");
    testsupport::WriteFile(Path("empty.png"), {});
    // A FlashPix file is an OLE compound document; PICT has a 512-byte preamble, then its picture header.
    testsupport::WriteFile(Path("photo.fpx"), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'));
    testsupport::WriteFile(Path("drawing.pict"), QByteArray(512, '\0') + QByteArray("\x00\x20\x00\x00\x00\x00\x00\x10\x00\x10\x00\x11\x02\xFF", 14));
    const struct {
        const char* file;
        bool isImage;
    } cases[] = {
        {"picture.png", true}, {"notes.txt", false}, {"empty.png", false},
        {"missing.jpg", false}, {"photo.fpx", false}, {"drawing.pict", false},
    };
    // A new source for each case, so an earlier successful Load cannot leave an image that hides a
    // later failure; SCOPED_TRACE names the file in any failure message.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.file);
        ImageFileSource source;
        EXPECT_EQ(source.Load(Url(test.file)), test.isImage);
        EXPECT_EQ(source.image.has_value(), test.isImage);
    }
}

TEST_F(ImageFileSourceTest, KeepsRawPixelsAndReportsTheStatedOrientation) {
    ImageFileSource png;
    ASSERT_TRUE(png.Load(QUrl::fromLocalFile(WritePNG("plain.png"))));
    EXPECT_EQ(png.exifOrientation, 0);  // no orientation stated
    EXPECT_EQ(png.image->width, 300);
    EXPECT_TRUE(png.imageSource);
    // Load also fills the property map from the file, and its PixelWidth agrees with the decoded
    // width.
    EXPECT_EQ(png.properties.value("PixelWidth").toInt(), 300);

    // A JPEG tagged "rotate 90° clockwise" keeps its stored 300 × 200 pixels.
    QImage picture(300, 200, QImage::Format_RGB32);
    // A single flat colour, so the lossy JPEG encoding cannot disturb what the test checks.
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(Path("turned.jpg"), "JPEG"));
    // -n makes the tool take 6 as the raw numeric tag value rather than a text label.
    const auto tagged = testsupport::RunTool(
        "exiftool", {"-q", "-overwrite_original", "-n", "-Orientation=6", Path("turned.jpg")});
    if (tagged.exitCode != 0) GTEST_SKIP() << "exiftool is not available to tag the JPEG";
    ImageFileSource jpeg;
    ASSERT_TRUE(jpeg.Load(Url("turned.jpg")));
    // The tag is reported as read (6), but the pixels are not turned: width stays 300, where an
    // upright picture would be 200 wide.
    EXPECT_EQ(jpeg.exifOrientation, 6);
    EXPECT_EQ(jpeg.image->width, 300);
    EXPECT_EQ(jpeg.image->height, 200);
}

TEST_F(ImageFileSourceTest, ResizesFlatteningTransparencyOntoWhite) {
    ImageFileSource source;
    ASSERT_TRUE(source.Load(QUrl::fromLocalFile(WritePNG("picture.png"))));
    // 300 × 200 at 50 % gives 150 × 100. The samples at (10,10), (140,10) and (140,90) lie well
    // away from the new borders at x = 75 and y = 50, so interpolation cannot blend colours there.
    ASSERT_TRUE(source.ScaleByPercent(50));
    EXPECT_EQ(source.image->width, 150);
    EXPECT_EQ(source.image->height, 100);
    EXPECT_EQ(source.image->alpha, AlphaMode::None);
    EXPECT_EQ(PixelOf(*source.image, 10, 10), qRgb(255, 0, 0));
    EXPECT_EQ(PixelOf(*source.image, 140, 10), qRgb(0, 0, 255));
    // Merely dropping alpha would leave the transparent black pixels as (0,0,0); white shows they
    // were composited over a white background.
    EXPECT_EQ(PixelOf(*source.image, 140, 90), qRgb(255, 255, 255));  // transparent became white

    ASSERT_TRUE(source.ResizeTo(640.9, 480.2));  // sizes are truncated to whole pixels
    EXPECT_EQ(source.image->width, 640);
    EXPECT_EQ(source.image->height, 480);
    // 0 % of 640 × 480 would be 0 × 0, but each side is kept at one pixel at least; ResizeTo(0, 0)
    // behaves the same way.
    ASSERT_TRUE(source.ScaleByPercent(0));
    EXPECT_EQ(source.image->width, 1);
    EXPECT_EQ(source.image->height, 1);
    ASSERT_TRUE(source.ResizeTo(0, 0));
    EXPECT_EQ(source.image->width, 1);
    EXPECT_FALSE(source.ResizeTo(-5, 10));
    // 70000 × 70000 is 4.9 billion pixels. The call returns false and leaves the 1 × 1 image in
    // place.
    EXPECT_FALSE(source.ResizeTo(70000, 70000));  // beyond the pixel limit
    EXPECT_EQ(source.image->width, 1);            // refused resizes keep the image
}

TEST_F(ImageFileSourceTest, SixteenBitImagesCannotBeRedrawn) {
    ImageFileSource source;
    // WritePNG with Format_RGBA64 stores 16-bit samples, and Load keeps them as UInt16 instead of
    // reducing them to 8 bits.
    ASSERT_TRUE(source.Load(QUrl::fromLocalFile(WritePNG("deep.png", QImage::Format_RGBA64))));
    ASSERT_EQ(source.image->sampleType, SampleType::UInt16);
    // Resampling refuses 16-bit samples: false, and the image keeps its 300 pixel width.
    EXPECT_FALSE(source.ScaleByPercent(50));
    EXPECT_EQ(source.image->width, 300);
}

TEST_F(ImageFileSourceTest, WebPFileSize) {
    WritePNG("picture.png");
    const auto encoded = testsupport::RunTool("cwebp", {"-quiet", Path("picture.png"), "-o", Path("picture.webp")});
    if (encoded.exitCode != 0) GTEST_SKIP() << "cwebp is not available";
    // -1 marks "not written", so the later checks can tell whether a failing probe touched the
    // outputs.
    int width = -1, height = -1;
    EXPECT_TRUE(ImageFileSource::GetWebPFileSize(Url("picture.webp"), &width, &height));
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);
    // Both a PNG and a missing file make the static probe return false and leave width at -1.
    for (const char* other : {"picture.png", "missing.webp"}) {
        width = height = -1;
        EXPECT_FALSE(ImageFileSource::GetWebPFileSize(Url(other), &width, &height)) << other;
        EXPECT_EQ(width, -1);
    }
    ImageFileSource source;  // the layer reads WebP itself
    EXPECT_TRUE(source.Load(Url("picture.webp")));
}
