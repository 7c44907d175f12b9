// Opening sources in the image render job: sizes in points from each file's resolution, the WebP fallback
// through a temporary TIFF (with the image layer's WebP reader switched off) and its clean-up, the size road
// that decodes no pixels, and the PDF openers.
#include <gtest/gtest.h>

#include <webp/encode.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <sys/resource.h>

#include "EngineFixtures.h"
#include "ImageCodec.h"
#include "ImageProperties.h"
#include "ImageRenderJob.h"
#include "ImageSource.h"
#include "JPEGMemoryCodec.h"
#include "SourceImageRep.h"
#include "TestPDFBuilder.h"
#include "TestSupport.h"

namespace {

// RGB JPEG data of width × height pixels with a JFIF density of dpi.
QByteArray MakeJPEG(uint32_t width, uint32_t height, double dpi) {
    std::vector<uint8_t> samples(size_t(width) * height * 3, 128);
    uint8_t* jpeg = nullptr;
    uint64_t size = 0;
    EncodeJPEGData(width, height, samples.data(), 2, 3, &jpeg, dpi, dpi, &size, 80);
    QByteArray bytes(reinterpret_cast<const char*>(jpeg), qsizetype(size));
    std::free(jpeg);
    return bytes;
}

QByteArray MakeWebP(int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
    uint8_t* out = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(pixels.data(), width, height, width * 4, &out);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    WebPFree(out);
    return bytes;
}

// Encodes images through the image layer (one file, several frames where the format holds them).
QByteArray Encode(const QString& type, const QList<RasterImage>& images, const QVariantMap& properties = {}) {
    std::unique_ptr<ImageDestination> destination = ImageDestination::create(type);
    if (!destination) return {};
    for (const RasterImage& image : images)
        if (!destination->addImage(image, properties)) return {};
    QByteArray bytes;
    return destination->finalize(&bytes) ? bytes : QByteArray();
}

RasterImage Pixels(int width, int height) {
    return *RasterImage::Allocate(width, height, PixelModel::RGB, SampleType::UInt8, AlphaMode::None);
}

// Points the temporary folder at a private one for the test's lifetime, so that files left there show.
class ImageRenderJobOpen : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", m_tmp.path().toLocal8Bit());
        ASSERT_EQ(QDir::tempPath(), QDir(m_tmp.path()).canonicalPath());
    }
    void TearDown() override {
        ImageCodecRegistry::SetReaderDisabledForTesting(QStringLiteral("webp"), false);
        if (m_oldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_oldTmp);
    }
    QStringList TemporaryFiles() const { return testsupport::ListFolder(m_tmp.path()); }
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = m_files.filePath(name);
        EXPECT_TRUE(testsupport::WriteFile(path, bytes));
        return path;
    }

    QTemporaryDir m_tmp;
    QTemporaryDir m_files;
    QByteArray m_oldTmp;
};

TEST_F(ImageRenderJobOpen, SizesInPointsFollowEachFilesResolution) {
    QImage png(600, 400, QImage::Format_ARGB32);
    png.fill(Qt::transparent);
    png.setDotsPerMeterX(5669);  // 144 dpi as PNG stores it
    png.setDotsPerMeterY(5669);
    const QString pngPath = m_files.filePath(QStringLiteral("144dpi.png"));
    ASSERT_TRUE(png.save(pngPath));

    QVariantMap turned;
    turned.insert(ImageProperty::Orientation, 6);
    turned.insert(ImageProperty::DPIWidth, 144.0);
    turned.insert(ImageProperty::DPIHeight, 72.0);

    const struct {
        const char* name;
        QString path;
        double width, height;  // points
        double pixelsWide, pixelsHigh;
        bool alpha;
    } cases[] = {
        {"JPEG at 300 dpi", Write(QStringLiteral("300dpi.jpg"), MakeJPEG(1200, 800, 300)), 288, 192, 1200, 800, false},
        {"PNG at 144 dpi", pngPath, 300, 200, 600, 400, true},
        // A density of 1 dpi is no resolution anyone means: 72 dpi, points = pixels.
        {"JPEG at 1 dpi", Write(QStringLiteral("1dpi.jpg"), MakeJPEG(400, 300, 1)), 400, 300, 400, 300, false},
        // Orientation 6: the upright picture is 300 × 400 and its densities swap with the sides.
        {"JPEG turned by EXIF",
         Write(QStringLiteral("turned.jpg"), Encode(QStringLiteral("public.jpeg"), {Pixels(400, 300)}, turned)),
         300, 200, 300, 400, false},
    };
    for (const auto& c : cases) {
        ImageRenderJob job;
        ASSERT_TRUE(job.OpenImage(QUrl::fromLocalFile(c.path))) << c.name;
        // PNG stores whole pixels per metre: 5669 is 143.99 dpi.
        EXPECT_NEAR(job.GetImageWidth(), c.width, 0.02) << c.name;
        EXPECT_NEAR(job.GetImageHeight(), c.height, 0.02) << c.name;
        EXPECT_EQ(job.GetPixelsWide(), c.pixelsWide) << c.name;
        EXPECT_EQ(job.GetPixelsHigh(), c.pixelsHigh) << c.name;
        EXPECT_EQ(job.ImageHasAlpha(), c.alpha) << c.name;
        EXPECT_EQ(job.sourceURL.toLocalFile(), c.path) << c.name;
        EXPECT_FALSE(job.deleteSourceWhenDone) << c.name;
    }
    // Nothing went through the temporary folder, and the sources are still there.
    EXPECT_TRUE(TemporaryFiles().isEmpty());
    EXPECT_TRUE(QFile::exists(pngPath));
}

TEST_F(ImageRenderJobOpen, EveryFrameBecomesARepresentation) {
    const QString path = Write(QStringLiteral("three.tiff"),
                               Encode(QStringLiteral("public.tiff"), {Pixels(10, 20), Pixels(30, 40), Pixels(50, 60)}));
    ImageRenderJob job;
    ASSERT_TRUE(job.OpenImage(QUrl::fromLocalFile(path)));
    ASSERT_EQ(job.imageReps.size(), 3u);
    ASSERT_EQ(job.image->representations().size(), 3u);
    EXPECT_EQ(job.currentImageRep, job.imageReps[0]);
    EXPECT_EQ(job.imageReps[2]->pixelsWide(), 50);
    EXPECT_EQ(job.ReadSourceTypeCode(), 10);
    EXPECT_EQ(job.GetSourceTypeCode(), 10);
    const std::shared_ptr<BitmapImageRep> bitmap = job.GetBitmapImageRep();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->pixelsHigh(), 20);
}

// The shell lists a file by its size alone: a 16000 × 16000 JPEG whose scan cannot be decoded at all
// (its Huffman tables are missing) still opens and reports its size, because opening reads headers only.
TEST_F(ImageRenderJobOpen, SizeRoadDecodesNoPixels) {
    QByteArray jpeg = MakeJPEG(16, 16, 72);
    const qsizetype sof = jpeg.indexOf("\xFF\xC0");
    const qsizetype sos = jpeg.indexOf("\xFF\xDA");
    ASSERT_GT(sof, 0);
    ASSERT_GT(sos, sof);
    // SOF0: length (2), precision (1), height (2), width (2).
    jpeg[sof + 5] = char(16000 >> 8);
    jpeg[sof + 6] = char(16000 & 0xFF);
    jpeg[sof + 7] = char(16000 >> 8);
    jpeg[sof + 8] = char(16000 & 0xFF);
    // SOS: length (2), component count (1), then (id, table selectors) per component: point every
    // component at Huffman tables 3, which the file never defines.
    const int components = uchar(jpeg[sos + 4]);
    for (int i = 0; i < components; ++i) jpeg[sos + 6 + 2 * i] = char(0x33);
    const qsizetype scan = sos + 2 + ((uchar(jpeg[sos + 2]) << 8) | uchar(jpeg[sos + 3]));
    QByteArray garbage(600 * 1024, '\0');
    for (qsizetype i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 37) % 251);
    jpeg = jpeg.left(scan) + garbage + QByteArray("\xFF\xD9", 2);
    const QString path = Write(QStringLiteral("huge.jpg"), jpeg);

    ImageRenderJob job;
    ASSERT_TRUE(job.OpenImage(QUrl::fromLocalFile(path)));
    EXPECT_EQ(job.GetImageWidth(), 16000);
    EXPECT_EQ(job.GetImageHeight(), 16000);
    // Decoding really fails: opening cannot have done it.
    const auto* rep = dynamic_cast<const SourceImageRep*>(job.currentImageRep.get());
    ASSERT_NE(rep, nullptr);
    EXPECT_FALSE(rep->createImage().has_value());
}

TEST_F(ImageRenderJobOpen, WebPGoesThroughATemporaryTIFFWhenTheLayerCannotReadIt) {
    ImageCodecRegistry::SetReaderDisabledForTesting(QStringLiteral("webp"), true);
    const QByteArray webp = MakeWebP(40, 30);
    // Content decides, not the name: both spellings go through the adapter.
    for (const QString& name : {QStringLiteral("photo.webp"), QStringLiteral("photo.WEBP")}) {
        const QString path = Write(name, webp);
        {
            ImageRenderJob job;
            ASSERT_TRUE(job.OpenImage(QUrl::fromLocalFile(path))) << name.toStdString();
            EXPECT_EQ(job.GetPixelsWide(), 40);
            EXPECT_EQ(job.GetPixelsHigh(), 30);
            EXPECT_TRUE(job.ImageHasAlpha());
            EXPECT_TRUE(job.deleteSourceWhenDone);
            const QStringList files = TemporaryFiles();
            ASSERT_EQ(files.size(), 1);
            EXPECT_TRUE(files[0].endsWith(QStringLiteral(".tif")));
            EXPECT_EQ(job.sourceURL.toLocalFile(), QDir(m_tmp.path()).filePath(files[0]));
            EXPECT_EQ(job.imageReps.size(), 1u);
            EXPECT_EQ(job.ReadSourceTypeCode(), 10);
        }
        EXPECT_TRUE(TemporaryFiles().isEmpty()) << name.toStdString();
        EXPECT_TRUE(QFile::exists(path));
    }
}

TEST_F(ImageRenderJobOpen, FailedWebPFallbacksLeaveNoTemporaryFile) {
    ImageCodecRegistry::SetReaderDisabledForTesting(QStringLiteral("webp"), true);
    const QByteArray webp = MakeWebP(64, 64);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"garbage.webp", QByteArray(200, 'x')},
        {"empty.webp", QByteArray()},
        {"truncated.webp", webp.left(webp.size() / 2)},
        {"header only.webp", webp.left(12)},
    };
    for (const auto& c : cases) {
        const QString path = Write(QString::fromLatin1(c.name), c.bytes);
        {
            ImageRenderJob job;
            EXPECT_FALSE(job.OpenImage(QUrl::fromLocalFile(path))) << c.name;
            EXPECT_FALSE(job.deleteSourceWhenDone) << c.name;
            EXPECT_TRUE(TemporaryFiles().isEmpty()) << c.name;
        }
        EXPECT_TRUE(QFile::exists(path)) << c.name;
    }
    ImageRenderJob missing;
    EXPECT_FALSE(missing.OpenImage(QUrl::fromLocalFile(m_files.filePath(QStringLiteral("none.webp")))));
}

TEST_F(ImageRenderJobOpen, AJPEGNamedWebPOpensThroughTheLayer) {
    ImageCodecRegistry::SetReaderDisabledForTesting(QStringLiteral("webp"), true);
    const QString path = Write(QStringLiteral("x.webp"), MakeJPEG(20, 10, 72));
    ImageRenderJob job;
    ASSERT_TRUE(job.OpenImage(QUrl::fromLocalFile(path)));
    EXPECT_EQ(job.sourceURL.toLocalFile(), path);
    EXPECT_FALSE(job.deleteSourceWhenDone);
    EXPECT_EQ(job.ReadSourceTypeCode(), 4);
    EXPECT_TRUE(TemporaryFiles().isEmpty());
}

TEST_F(ImageRenderJobOpen, WebPReadByTheLayerNeedsNoTemporaryFile) {
    const QString path = Write(QStringLiteral("photo.webp"), MakeWebP(8, 6));
    ImageRenderJob job;
    ASSERT_TRUE(job.OpenImage(QUrl::fromLocalFile(path)));
    EXPECT_EQ(job.GetImageSize(), QSizeF(8, 6));
    EXPECT_EQ(job.sourceURL.toLocalFile(), path);
    EXPECT_TRUE(TemporaryFiles().isEmpty());
}

// A job that decoded a WebP and then opened a PDF removes only its own temporary file.
TEST_F(ImageRenderJobOpen, DestructionRemovesOnlyTheTemporaryTIFF) {
    ImageCodecRegistry::SetReaderDisabledForTesting(QStringLiteral("webp"), true);
    const QString webp = Write(QStringLiteral("a.webp"), MakeWebP(5, 5));
    const QString pdf = Write(QStringLiteral("user.pdf"), testsupport::MakeSimplePDF(1));
    {
        ImageRenderJob job;
        ASSERT_TRUE(job.OpenImage(QUrl::fromLocalFile(webp)));
        ASSERT_TRUE(job.OpenPDFDocument(QUrl::fromLocalFile(pdf)));
        EXPECT_EQ(job.sourceURL.toLocalFile(), pdf);
        EXPECT_EQ(TemporaryFiles().size(), 1);
    }
    EXPECT_TRUE(QFile::exists(pdf));
    EXPECT_TRUE(QFile::exists(webp));
    EXPECT_TRUE(TemporaryFiles().isEmpty());
}

TEST_F(ImageRenderJobOpen, UnreadableFilesAnswerNo) {
    const QString text = Write(QStringLiteral("notes.png"), QByteArray("not an image at all"));
    ImageRenderJob job;
    EXPECT_FALSE(job.OpenImage(QUrl::fromLocalFile(text)));
    EXPECT_EQ(job.GetImageWidth(), 0);
    EXPECT_EQ(job.sourceURL.toLocalFile(), text);
    EXPECT_FALSE(job.OpenImage(QUrl::fromLocalFile(m_files.filePath(QStringLiteral("missing.jpg")))));
    EXPECT_FALSE(job.OpenImage(QUrl()));
}

// A file is judged by its header and its size: a 10 GiB sparse file is never read to be refused.
TEST_F(ImageRenderJobOpen, HugeFilesAreRefusedWithoutBeingRead) {
    ImageCodecRegistry::SetReaderDisabledForTesting(QStringLiteral("webp"), true);
    constexpr qint64 kSize = qint64(10) << 30;
    QByteArray riff("RIFF\xf0\xff\xff\xffWEBPVP8L", 16);  // declares 4 GiB of WebP data
    const struct {
        const char* name;
        QByteArray head;
    } cases[] = {{"zeros.tif", {}}, {"declared.webp", riff}};
    for (const auto& c : cases) {
        const QString path = Write(QString::fromLatin1(c.name), c.head);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            if (!file.resize(kSize)) GTEST_SKIP() << "no sparse files here";
        }
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        ImageRenderJob job;
        EXPECT_FALSE(job.OpenImage(QUrl::fromLocalFile(path))) << c.name;
        getrusage(RUSAGE_SELF, &after);
        // ru_maxrss is in KiB: far less than the file was taken in.
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << c.name;
        QFile::remove(path);
    }
}

TEST_F(ImageRenderJobOpen, PDFDocumentsAndPasswords) {
    const QString plain = Write(QStringLiteral("plain.pdf"), testsupport::MakeSimplePDF(2));
    const QString locked = m_files.filePath(QStringLiteral("locked.pdf"));
    ASSERT_TRUE(enginetest::EncryptPDF(plain, locked, QStringLiteral("user"), QStringLiteral("owner"), 256));

    ImageRenderJob open;
    ASSERT_TRUE(open.OpenPDFDocument(QUrl::fromLocalFile(plain)));
    EXPECT_FALSE(open.IsPDFDocumentEncrypted());
    EXPECT_FALSE(open.NeedsPDFPassword());
    EXPECT_FALSE(open.UnlockPDFDocument());  // no password given

    ImageRenderJob job;
    ASSERT_TRUE(job.OpenPDFDocument(QUrl::fromLocalFile(locked)));
    EXPECT_TRUE(job.IsPDFDocumentEncrypted());
    EXPECT_TRUE(job.NeedsPDFPassword());
    job.SetPassword(QStringLiteral("wrong"));
    EXPECT_FALSE(job.UnlockPDFDocument());
    EXPECT_TRUE(job.NeedsPDFPassword());
    job.SetPassword(QStringLiteral("user"));
    EXPECT_FALSE(job.NeedsPDFPassword());
    EXPECT_TRUE(job.UnlockPDFDocument());

    ImageRenderJob missing;
    EXPECT_FALSE(missing.OpenPDFDocument(QUrl::fromLocalFile(m_files.filePath(QStringLiteral("none.pdf")))));
    EXPECT_EQ(missing.sourceURL.toLocalFile(), m_files.filePath(QStringLiteral("none.pdf")));
    EXPECT_FALSE(missing.IsPDFDocumentEncrypted());
}

TEST_F(ImageRenderJobOpen, PDFImageRepresentationDrawsTheFirstPage) {
    const QString pdf = Write(QStringLiteral("pages.pdf"), testsupport::MakeSimplePDF(2));
    ImageRenderJob job;
    ASSERT_TRUE(job.OpenPDFImageRep(QUrl::fromLocalFile(pdf)));
    ASSERT_NE(job.pdfImageRep, nullptr);
    EXPECT_EQ(job.pdfImageRep->size(), QSizeF(612, 792));
    const std::shared_ptr<BitmapImageRep> bitmap = BitmapImageRep::drawnFrom(*job.pdfImageRep);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->image().size(), QSize(612, 792));
    // White paper with some dark text on it.
    const QImage pixels = bitmap->image().convertToFormat(QImage::Format_Grayscale8);
    int dark = 0;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) dark += qGray(pixels.pixel(x, y)) < 128;
    EXPECT_GT(dark, 20);
    EXPECT_EQ(qGray(pixels.pixel(5, 5)), 255);

    // An unreadable file keeps the earlier representation.
    const std::shared_ptr<ImageRep> earlier = job.pdfImageRep;
    EXPECT_TRUE(job.OpenPDFImageRep(QUrl::fromLocalFile(m_files.filePath(QStringLiteral("none.pdf")))));
    EXPECT_EQ(job.pdfImageRep, earlier);
    ImageRenderJob fresh;
    EXPECT_FALSE(fresh.OpenPDFImageRep(QUrl::fromLocalFile(Write(QStringLiteral("bad.pdf"), "no pdf"))));
}

}  // namespace
