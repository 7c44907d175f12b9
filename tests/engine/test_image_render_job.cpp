// The image render job's record: construction, setters, accessors, output-type predicates and the unit
// conversions.
#include <gtest/gtest.h>

#include <QImage>

#include "EngineFixtures.h"
#include "ImageRenderJob.h"

namespace {

// A job that has never been configured reports success and holds zero or empty values, and every
// image or document reading takes its neutral answer.
TEST(ImageRenderJobRecord, FreshJobIsZeroedAndSucceeded) {
    ImageRenderJob job;
    EXPECT_TRUE(job.succeeded);
    EXPECT_EQ(job.outputType, 0);
    EXPECT_EQ(job.colorModel, 0);
    EXPECT_EQ(job.exifOrientation, 0);
    EXPECT_EQ(job.horizontalDPI, 0);
    EXPECT_EQ(job.verticalDPI, 0);
    EXPECT_FALSE(job.image);
    EXPECT_FALSE(job.currentImageRep);
    EXPECT_FALSE(job.pdfDocument);
    EXPECT_FALSE(job.deleteSourceWhenDone);
    EXPECT_TRUE(job.encodedData.isEmpty());
    // Without a representation every reading answers its neutral value.
    EXPECT_EQ(job.GetImageWidth(), 0);
    EXPECT_EQ(job.GetImageHeight(), 0);
    EXPECT_EQ(job.GetImageSize(), QSizeF(0, 0));
    EXPECT_FALSE(job.ImageHasAlpha());
    EXPECT_EQ(job.GetPixelsWide(), 0);
    EXPECT_EQ(job.GetPixelsHigh(), 0);
    // Native resolution is the single reading that is not zero without a representation: it falls
    // back to 72 dpi, the same value as one point per pixel.
    EXPECT_EQ(job.GetNativeHorizontalDPI(), 72);
    EXPECT_EQ(job.GetNativeVerticalDPI(), 72);
    EXPECT_EQ(job.GetBitmapImageRep(), nullptr);
    EXPECT_EQ(job.ReadSourceTypeCode(), 0);
    EXPECT_FALSE(job.IsPDFDocumentEncrypted());
    // With no PDF document loaded, unlocking reports failure and no password is asked for.
    EXPECT_FALSE(job.UnlockPDFDocument());
    EXPECT_FALSE(job.NeedsPDFPassword());
}

TEST(ImageRenderJobRecord, SettersStoreTheirArguments) {
    ImageRenderJob job;
    const QUrl destination = QUrl::fromLocalFile(QStringLiteral("/tmp/out.jpg"));
    // SetOutputSettings fills three fields in one call; SetCompressionQuality, SetOutputType and
    // SetDestinationURL below overwrite each of them again, and the later values are the ones
    // checked.
    job.SetOutputSettings(7, destination, 0.6);
    EXPECT_EQ(job.outputType, 7);
    EXPECT_EQ(job.destinationURL, destination);
    EXPECT_EQ(job.compressionQuality, 0.6);

    // The first value is the vertical one.
    job.SetResolution(300, 150);
    EXPECT_EQ(job.verticalDPI, 300);
    EXPECT_EQ(job.horizontalDPI, 150);

    job.SetColorModel(ColorModelGray);
    job.SetPassword(QStringLiteral("secret"));
    job.SetPageRange(2, 5, PageRangeSpan);
    job.SetOutputNaming(QStringLiteral("page"), true, true);
    enginetest::RecordingReceiver receiver;
    // The callback is kept as an object pointer plus a member-function pointer, and both are
    // compared by identity.
    job.SetProgressCallback(&receiver, &ProgressReceiver::reportProgress);
    job.SetConcurrentPages(true);
    job.SetUseSourceResolution(true);
    job.SetCompressionQuality(0.25);
    job.SetReservedSetting(9);
    job.SetOutputType(10);
    job.SetDestinationURL(QUrl::fromLocalFile(QStringLiteral("/tmp/folder")));
    job.SetExifOrientation(5);
    EXPECT_EQ(job.colorModel, ColorModelGray);
    EXPECT_EQ(job.password, QStringLiteral("secret"));
    EXPECT_EQ(job.firstPage, 2);
    EXPECT_EQ(job.lastPage, 5);
    EXPECT_EQ(job.pageRangeMode, PageRangeSpan);
    EXPECT_EQ(job.outputBaseName, QStringLiteral("page"));
    EXPECT_TRUE(job.offsetPageNumbers);
    EXPECT_TRUE(job.replaceExisting);
    EXPECT_EQ(job.progressObject, &receiver);
    EXPECT_EQ(job.progressSelector, &ProgressReceiver::reportProgress);
    EXPECT_TRUE(job.concurrentPages);
    EXPECT_TRUE(job.useSourceResolution);
    EXPECT_EQ(job.compressionQuality, 0.25);
    EXPECT_EQ(job.reservedSetting, 9);
    EXPECT_EQ(job.outputType, 10);
    EXPECT_EQ(job.destinationURL.toLocalFile(), QStringLiteral("/tmp/folder"));
    EXPECT_EQ(job.exifOrientation, 5);

    // Only the text part of the pair is filled in; after SetStamp the job marks just the text
    // stamp as present and its textStamp holds the same text.
    StampPair stamps;
    stamps.textStamp.text = QStringLiteral("draft");
    job.SetStamp(&stamps, true);
    EXPECT_TRUE(job.hasTextStamp);
    EXPECT_FALSE(job.hasImageStamp);
    EXPECT_EQ(job.textStamp.text, QStringLiteral("draft"));
}

// Only the listed exact angles change the field: 0 and 360 give 1, 90 and -270 give 6, ±180 gives
// 3, 270 and -90 give 8; 450, -360 and 720 are multiples of 90 but still leave it untouched, as 45
// and 1 do.
TEST(ImageRenderJobRecord, OrientationForAngle) {
    const struct {
        long long angle;
        int expected;  // with 4 stored before: unchanged angles keep 4
    } cases[] = {{0, 1},   {360, 1}, {90, 6},  {-270, 6}, {180, 3},  {-180, 3},   {270, 8},
                 {-90, 8}, {45, 4},  {-45, 4}, {450, 4},  {-360, 4}, {720, 4}, {1, 4}};
    for (const auto& c : cases) {
        ImageRenderJob job;
        // Presetting 4 tells an untouched field apart from a fresh job's zero.
        job.exifOrientation = 4;
        job.SetOrientationForAngle(c.angle);
        EXPECT_EQ(job.exifOrientation, c.expected) << "angle " << c.angle;
    }
}

TEST(ImageRenderJobRecord, OutputTypePredicates) {
    // Codes 0..25: the three sets, and nothing outside them (13 and 23 write TIFF data but hold no alpha).
    const QList<int> alpha = {2, 3, 7, 10};
    const QList<int> metadata = {1, 2, 4, 7, 10, 13};
    const QList<int> bitmap = {2, 3, 4, 7, 10, 11, 13};
    // Starting at -1 checks one code below the range as well. Code 11 is a bitmap type with
    // neither alpha nor metadata, code 3 has alpha without metadata, and code 1 keeps metadata
    // without being a bitmap type.
    for (int code = -1; code <= 25; ++code) {
        ImageRenderJob job;
        job.outputType = code;
        EXPECT_EQ(job.OutputTypeSupportsAlpha(), alpha.contains(code)) << code;
        EXPECT_EQ(job.OutputTypeKeepsMetadata(), metadata.contains(code)) << code;
        EXPECT_EQ(job.OutputTypeHasBitmapFileType(), bitmap.contains(code)) << code;
    }
}

TEST(ImageRenderJobRecord, UnitConversionsUseExactFactors) {
    // One inch is 72 points, so 2 inches give 144 and 2.54 cm give 72.
    EXPECT_DOUBLE_EQ(UnitToPoints(SizeUnitInches, 2), 144);
    EXPECT_DOUBLE_EQ(UnitToPoints(SizeUnitCentimeters, 2.54), 72);
    // 210 mm is 210 / 25.4 × 72 = 595.2755… points, and 297 mm likewise gives 841.8897…
    EXPECT_DOUBLE_EQ(UnitToPoints(SizeUnitMillimeters, 210), 595.2755905511812);
    EXPECT_DOUBLE_EQ(UnitToPoints(SizeUnitMillimeters, 297), 841.8897637795276);
    // Any other unit counts as inches, points and pixels included.
    EXPECT_DOUBLE_EQ(UnitToPoints(SizeUnitPoints, 1), 72);
    EXPECT_DOUBLE_EQ(UnitToPoints(SizeUnitPixels, 1), 72);
    // Unknown codes 0 and 99 take the inch path too, and a negative length keeps its sign.
    EXPECT_DOUBLE_EQ(UnitToPoints(0, -1), -72);
    EXPECT_DOUBLE_EQ(UnitToPoints(99, 0), 0);

    // PointsToUnit turns millimetres, centimetres or points into inches.
    EXPECT_DOUBLE_EQ(PointsToUnit(SizeUnitMillimeters, 25.4), 1);
    EXPECT_DOUBLE_EQ(PointsToUnit(SizeUnitCentimeters, 2.54), 1);
    EXPECT_DOUBLE_EQ(PointsToUnit(SizeUnitPoints, 144), 2);
    // For inches the value is divided by 72, so 72 points read as one inch.
    EXPECT_DOUBLE_EQ(PointsToUnit(SizeUnitInches, 72), 1);
}

TEST(ImageRenderJobRecord, AccessorsReadTheCurrentRepresentation) {
    ImageRenderJob job;
    QImage pixels(600, 400, QImage::Format_ARGB32);
    pixels.fill(Qt::transparent);
    // 600 × 400 pixels shown at 144 × 96 points: 300 dpi.
    job.currentImageRep = std::make_shared<BitmapImageRep>(pixels, QSizeF(144, 96));
    // The same shared representation is held by the job as its current one and by the image.
    job.image = std::make_unique<Image>();
    job.image->addRepresentation(job.currentImageRep);
    EXPECT_EQ(job.GetImageSize(), QSizeF(144, 96));
    // ARGB32 carries an alpha channel, so the representation reports alpha.
    EXPECT_TRUE(job.ImageHasAlpha());
    EXPECT_EQ(job.GetPixelsWide(), 600);
    EXPECT_EQ(job.GetPixelsHigh(), 400);
    // 144 points are 2 inches, and 600 pixels over 2 inches give 300 dpi; 400 pixels over 96
    // points (4/3 inch) give 300 as well.
    EXPECT_DOUBLE_EQ(job.GetNativeHorizontalDPI(), 300);
    EXPECT_DOUBLE_EQ(job.GetNativeVerticalDPI(), 300);
    ASSERT_NE(job.GetBitmapImageRep(), nullptr);
    EXPECT_EQ(job.GetBitmapImageRep()->pixelsWide(), 600);

    job.outputType = 7;
    // Output code 7, which is in all three predicate sets, maps to the png extension.
    EXPECT_EQ(job.GetOutputFileExtension(), QStringLiteral("png"));
    job.sourceURL = QUrl::fromLocalFile(QStringLiteral("/nowhere/picture.tiff"));
    // The source path does not exist, so reading its type yields 0, the same as having no source.
    EXPECT_EQ(job.ReadSourceTypeCode(), 0);  // nothing to read there
}

TEST(ImageRenderJobRecord, RepresentationWithoutSizeHasNativeDPI72) {
    ImageRenderJob job;
    // A 0 × 0 point size leaves no ratio to compute, so both native resolutions fall back to 72;
    // the drawing callback draws nothing and reports success.
    job.currentImageRep = std::make_shared<DrawingImageRep>(QSizeF(0, 0), [](QPainter&, const QRectF&) { return true; });
    EXPECT_EQ(job.GetNativeHorizontalDPI(), 72);
    EXPECT_EQ(job.GetNativeVerticalDPI(), 72);
}

}  // namespace
