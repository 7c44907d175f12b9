/*
 * Builds inputs for the image page composer tests and reads their results back. JPEG data is made
 * in memory, and the composer is set to a fixed Letter page. Rendered pages are judged by where
 * their dark pixels lie, and written PDFs by the rows of `pdfimages -list`.
 */
#include "ImagePageFixtures.h"

#include <cstdlib>
#include <vector>

#include "ImagePageComposer.h"
#include "JPEGMemoryCodec.h"
#include "TestSupport.h"

namespace imagepagetest {

QByteArray MakeJPEG(uint32_t width, uint32_t height, double dpi, uint8_t level, int components) {
    // Every sample byte is `level`, so the picture is one flat tone. The size_t cast keeps the
    // product from overflowing 32 bits. For example, 100 × 50 × 3 gives 15000 bytes.
    std::vector<uint8_t> samples(size_t(width) * height * components, level);
    uint8_t* jpeg = nullptr;
    uint64_t size = 0;
    // The encoder allocates the JPEG buffer and stores its length in `size`. The same dpi goes to
    // both axes, with quality 90.
    EncodeJPEGData(width, height, samples.data(), components == 1 ? 1 : 2, components, &jpeg, dpi, dpi, &size, 90);
    QByteArray bytes(reinterpret_cast<const char*>(jpeg), qsizetype(size));
    // QByteArray's constructor has already copied the bytes, so the encoder's buffer can be
    // released here.
    std::free(jpeg);
    return bytes;
}

QRect DarkArea(const QImage& image) {
    QRect area;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* row = gray.constScanLine(y);
        // Each dark pixel's 1×1 rect is united in, starting from a null rect, so the result is the
        // bounding box. Pixels at (2,3) and (5,7) give QRect(2,3,4,5). With no pixel below 128,
        // the result stays null.
        for (int x = 0; x < gray.width(); ++x)
            if (row[x] < 128) area |= QRect(x, y, 1, 1);
    }
    return area;
}

void LetterSettings(ImagePageComposer* composer) {
    AllToPDFConversionOptions options;
    // 612 × 792 points is 8.5 × 11 inches. With 36-point margins, 540 × 720 points remain for the
    // image.
    options.pageWidth = 612;
    options.pageHeight = 792;
    options.leftMargin = options.rightMargin = options.topMargin = options.bottomMargin = 36;
    options.compressionQuality = 0.8;
    options.imageEncodingType = 4;
    options.colorModel = ColorModelRGB;
    options.pageSizeOption = PageSizeFixed;
    options.scalePercent = 100;
    composer->SetConversionSettings(options);
}

QList<QStringList> ListImages(const QString& pdf) {
    const testsupport::ToolResult result = testsupport::RunTool("pdfimages", {"-list", pdf});
    QList<QStringList> rows;
    const QList<QByteArray> lines = result.out.split('\n');
    // Starting at index 2 skips the header and its underline. The blank piece after the final
    // newline is dropped by the emptiness check.
    for (int i = 2; i < lines.size(); ++i)
        if (!lines[i].trimmed().isEmpty())
            rows << QString::fromUtf8(lines[i]).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return rows;
}

QString ImagePageComposerTest::Write(const QString& name, const QByteArray& bytes) {
    const QString path = Path(name);
    EXPECT_TRUE(testsupport::WriteFile(path, bytes));
    return path;
}

}  // namespace imagepagetest
