// The WebP encoding front end: result codes, the container with metadata chunks (layout, sizes, VP8X flags),
// and outputs checked with webpinfo and webpmux.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstring>

#include "Failure.h"
#include "ImageMetadata.h"
#include "TestSupport.h"
#include "WebPEncoding.h"

using testsupport::ReadFile;
using testsupport::RunTool;
using testsupport::WriteFile;

namespace {

// The four bytes at `at` are read as an unsigned little-endian value, so the bytes 44 33 22 11
// give 0x11223344.
std::uint32_t LE32(const QByteArray& data, qsizetype at) {
    return std::uint32_t(uchar(data[at])) | std::uint32_t(uchar(data[at + 1])) << 8 |
           std::uint32_t(uchar(data[at + 2])) << 16 | std::uint32_t(uchar(data[at + 3])) << 24;
}

// The chunk codes of a WebP file in order, each with its payload size.
QList<QPair<QByteArray, std::uint32_t>> Chunks(const QByteArray& file) {
    QList<QPair<QByteArray, std::uint32_t>> chunks;
    // Twelve bytes are skipped first: "RIFF", the 32-bit size and "WEBP".
    qsizetype at = 12;
    // The walk stops once fewer than 8 bytes remain for a chunk header. A truncated last chunk is
    // still listed with its declared size.
    while (at + 8 <= file.size()) {
        const std::uint32_t size = LE32(file, at + 4);
        chunks.append({file.mid(at, 4), size});
        // An odd payload is followed by one pad byte. A 5-byte EXIF chunk therefore advances 8 + 5
        // + 1 = 14 bytes.
        at += 8 + qsizetype(size) + qsizetype(size & 1);
    }
    return chunks;
}

// A 40 x 30 picture: a red to green ramp, its right half half-transparent when alpha is asked for.
QImage Picture(bool alpha) {
    QImage image(40, 30, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) image.setPixel(x, y, qRgba(x * 6, y * 8, 90, alpha && x >= 20 ? 128 : 255));
    return image;
}

// A JPEG whose APP1 segment carries "Exif\0\0" and then the given TIFF-structured EXIF payload.
QByteArray JPEGWithExif(const QByteArray& exif) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // Qt writes a plain JPEG; the EXIF segment is spliced in afterwards.
    Picture(false).save(&buffer, "JPEG", 90);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + exif;
    // The segment length counts its own two bytes plus the payload, but not the FF E1 marker. With
    // padding 0 the payload is 6 + 14 = 20 bytes, so the length is 22, written high byte first.
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(payload);
    // The segment is inserted right after the 2-byte start-of-image marker, ahead of everything Qt
    // wrote.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// A minimal little-endian TIFF structure: header, an IFD with no entries, then padding bytes.
QByteArray ExifPayload(int padding) {
    // The fixed part is 14 bytes, so padding 0 gives an even payload and padding 1 an odd one.
    return QByteArray("II*\0\x08\0\0\0\0\0\0\0\0\0", 14) + QByteArray(padding, 'x');
}

WebPConfig Config(bool lossless) {
    WebPConfig config;
    // The default preset at quality 75 is used for both modes; only the lossless switch differs
    // between them.
    EXPECT_TRUE(WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 75.0f));
    config.lossless = lossless ? 1 : 0;
    return config;
}

// libwebp's own encoding of a picture read from a PNG, in a memory writer (the caller clears it).
struct Encoded {
    WebPPicture picture;
    WebPMemoryWriter writer;
    Encoded(const QImage& image, bool lossless) {
        WebPPictureInit(&picture);
        WebPMemoryWriterInit(&writer);
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
        picture.width = rgba.width();
        picture.height = rgba.height();
        picture.use_argb = 1;
        // use_argb is set before the import so the picture is filled with ARGB samples.
        EXPECT_TRUE(WebPPictureImportRGBA(&picture, rgba.constBits(), int(rgba.bytesPerLine())));
        picture.writer = WebPMemoryWrite;
        picture.custom_ptr = &writer;
        const WebPConfig config = Config(lossless);
        // WebPEncode sends its output through picture.writer into writer, which bytes() later
        // copies from.
        EXPECT_TRUE(WebPEncode(&config, &picture));
    }
    // Encoded owns both the picture and the writer's memory and frees them together.
    ~Encoded() {
        WebPPictureFree(&picture);
        WebPMemoryWriterClear(&writer);
    }
    QByteArray bytes() const { return QByteArray(reinterpret_cast<const char*>(writer.mem), qsizetype(writer.size)); }
};

// WriteWebPContainer into memory; *added gets the bits reported.
QByteArray Container(const Encoded& encoded, const ImageMetadata& metadata, int selection, int* added, int* result) {
    char* memory = nullptr;
    size_t size = 0;
    // open_memstream gives a stdio stream backed by memory. WriteWebPContainer can then be checked
    // without a file.
    std::FILE* out = open_memstream(&memory, &size);
    *result = WriteWebPContainer(out, &encoded.picture, &encoded.writer, &metadata, selection, added);
    // memory and size are guaranteed up to date only after the stream is flushed or closed, so
    // fclose must come before the copy.
    std::fclose(out);
    QByteArray bytes(memory, qsizetype(size));
    std::free(memory);
    return bytes;
}

class WebPEncodingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QByteArray Encode(const QString& input, const QString& output, int selection, int* result,
                      bool lossless = false) {
        const WebPConfig config = Config(lossless);
        *result = EncodeImageFileAsWebP(QFile::encodeName(Path(input)).constData(),
                                        QFile::encodeName(Path(output)).constData(), &config, selection);
        return ReadFile(Path(output));
    }
    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(WebPEncodingTest, ExifFromAJPEGGoesAfterTheImageData) {
    // Even and odd EXIF payloads: the odd one is followed by a pad byte.
    for (int padding : {0, 1}) {
        SCOPED_TRACE(padding);
        const QByteArray exif = ExifPayload(padding);
        ASSERT_TRUE(WriteFile(Path("exif.jpg"), JPEGWithExif(exif)));
        int result = 1;
        // kWebPMetadataEXIF asks for the JPEG's EXIF to be carried into the WebP output.
        const QByteArray file = Encode("exif.jpg", "exif.webp", kWebPMetadataEXIF, &result);
        ASSERT_EQ(result, kWebPEncodeDone);
        ASSERT_TRUE(file.startsWith("RIFF"));
        EXPECT_EQ(file.mid(8, 4), "WEBP");
        // The RIFF size field counts everything after its own 8-byte "RIFF" and size header.
        EXPECT_EQ(LE32(file, 4), std::uint32_t(file.size() - 8));
        const auto chunks = Chunks(file);
        ASSERT_EQ(chunks.size(), 3);
        EXPECT_EQ(chunks[0].first, "VP8X");
        // The VP8X payload is 10 bytes, and its flags byte sits at file offset 20 (12 for the RIFF
        // header plus 8 for the chunk header).
        EXPECT_EQ(chunks[0].second, 10u);
        EXPECT_EQ(uchar(file[20]), 0x08);  // EXIF only
        // The canvas width is stored minus one in 3 bytes at payload offset 4, so a 40-pixel width
        // reads as 39.
        EXPECT_EQ(LE32(file, 24) & 0xFFFFFF, 39u);  // canvas width - 1 (24 bits)
        EXPECT_EQ(chunks[1].first, "VP8 ");
        EXPECT_EQ(chunks[2].first, "EXIF");
        EXPECT_EQ(chunks[2].second, std::uint32_t(exif.size()));
        // The file ends with the EXIF payload, plus its pad byte when the payload is odd.
        EXPECT_EQ(file.right(padding ? exif.size() + 1 : exif.size()),
                  padding ? exif + QByteArray(1, '\0') : exif);
        // The RIFF size is the encoded size + 18 (VP8X) + the EXIF chunk - 8.
        const std::uint32_t vp8 = chunks[1].second;
        // With padding 1, the EXIF chunk adds 8 + 15 + 1 = 24 bytes. The leading 4 is "WEBP" and
        // 18 is the VP8X chunk header plus its 10-byte payload.
        EXPECT_EQ(LE32(file, 4), 4 + 18 + (8 + vp8 + (vp8 & 1)) + 8 + exif.size() + (exif.size() & 1));
        EXPECT_EQ(RunTool("webpinfo", {Path("exif.webp")}).exitCode, 0);
        // webpmux extracting exactly the original payload shows the chunk is well formed for an
        // independent reader.
        ASSERT_EQ(RunTool("webpmux", {"-get", "exif", Path("exif.webp"), "-o", Path("exif.bin")}).exitCode, 0);
        EXPECT_EQ(ReadFile(Path("exif.bin")), exif);
    }
}

TEST_F(WebPEncodingTest, WithoutMetadataTheEncodingIsWrittenUnchanged) {
    ASSERT_TRUE(Picture(false).save(Path("plain.png")));
    ASSERT_TRUE(WriteFile(Path("exif.jpg"), JPEGWithExif(ExifPayload(2))));
    int result = 1;
    const QByteArray none = Encode("plain.png", "none.webp", 0, &result);
    ASSERT_EQ(result, 0);
    const QByteArray nothingToAdd = Encode("plain.png", "exif.webp", kWebPMetadataEXIF, &result);
    ASSERT_EQ(result, 0);
    // The PNG has no EXIF, so asking for EXIF gives a byte-identical file. No VP8X chunk is added
    // when there is nothing to carry.
    EXPECT_EQ(none, nothingToAdd);  // a PNG without EXIF: nothing to add
    ASSERT_EQ(Chunks(none).size(), 1);
    EXPECT_EQ(Chunks(none)[0].first, "VP8 ");
    // Selection 0 ignores the EXIF that a JPEG has.
    const QByteArray ignored = Encode("exif.jpg", "ignored.webp", 0, &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(Chunks(ignored).size(), 1);
    // Without an output path nothing is written.
    const WebPConfig config = Config(false);
    // With a null output path, the call returns 0 and writes nothing.
    EXPECT_EQ(EncodeImageFileAsWebP(QFile::encodeName(Path("plain.png")).constData(), nullptr, &config, 1), 0);
}

TEST_F(WebPEncodingTest, ResultCodes) {
    ASSERT_TRUE(Picture(false).save(Path("plain.png")));
    // A 1 x 1 GIF.
    ASSERT_TRUE(WriteFile(Path("picture.gif"), QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401"
                                                                   "0000000002c00000000010001000002024401003b")));
    int result = 0;
    {
        FailureScope scope;
        testing::internal::CaptureStderr();
        // The GIF is rejected quietly, with its reason in the scope and no output file.
        Encode("picture.gif", "gif.webp", 0, &result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(result, kWebPEncodeReadFailed);
        EXPECT_EQ(scope.reason(), "only PNG, JPEG and TIFF files can be made into WebP pictures");
        EXPECT_FALSE(QFile::exists(Path("gif.webp")));
    }
    {
        FailureScope scope;
        Encode("missing.png", "missing.webp", 0, &result);
        EXPECT_EQ(result, kWebPEncodeReadFailed);
        EXPECT_EQ(scope.reason(), "no such file");
    }

    // Missing parent folders are not created; the call returns kWebPEncodeCreateFailed and leaves
    // no "no" folder behind.
    Encode("plain.png", "no/such/folder/out.webp", 0, &result);
    EXPECT_EQ(result, kWebPEncodeCreateFailed);
    EXPECT_FALSE(QFile::exists(Path("no")));

    WebPConfig bad = Config(false);
    // libwebp accepts qualities from 0 to 100, so 250 makes the config invalid before any output
    // is created.
    bad.quality = 250;
    EXPECT_EQ(EncodeImageFileAsWebP(QFile::encodeName(Path("plain.png")).constData(),
                                    QFile::encodeName(Path("bad.webp")).constData(), &bad, 0),
              kWebPEncodeBadConfig);
    EXPECT_FALSE(QFile::exists(Path("bad.webp")));
    // A null config is also reported as kWebPEncodeBadConfig.
    EXPECT_EQ(EncodeImageFileAsWebP(QFile::encodeName(Path("plain.png")).constData(), nullptr, nullptr, 0),
              kWebPEncodeBadConfig);
}

TEST(WebPContainer, VP8XFlagsAndChunkOrder) {
    // The blocks are 4, 5 and 5 bytes, so XMP and EXIF each need a pad byte.
    static std::uint8_t icc[4] = {'i', 'c', 'c', '!'};
    static std::uint8_t xmp[5] = {'<', 'x', '/', '>', '\n'};
    static std::uint8_t exif[5] = {'e', 'x', 'i', 'f', '5'};
    ImageMetadata metadata;
    // The metadata struct is initialised before its three blocks are set.
    InitImageMetadata(&metadata);
    metadata.icc = {icc, sizeof icc};
    metadata.xmp = {xmp, sizeof xmp};
    metadata.exif = {exif, sizeof exif};

    struct Case {
        const char* name;
        bool alpha, lossless;
        int selection;
        QList<QByteArray> order;
        int flags;  // of the VP8X chunk
    };
    // From the expected orders, selection bit 1 is EXIF, 2 is ICC and 4 is XMP. ICCP comes before
    // the image data; EXIF and then XMP follow it. The flags are 0x20 for ICC, 0x10 for alpha,
    // 0x08 for EXIF and 0x04 for XMP. Lossless alpha sets 0x10 without an ALPH chunk.
    const Case cases[] = {
        {"lossless with alpha", true, true, 7, {"VP8X", "ICCP", "VP8L", "EXIF", "XMP "}, 0x20 | 0x10 | 0x08 | 0x04},
        {"lossless without alpha", false, true, 4, {"VP8X", "VP8L", "XMP "}, 0x04},
        {"lossy without alpha", false, false, 2, {"VP8X", "ICCP", "VP8 "}, 0x20},
        // Lossy with alpha already starts with a VP8X chunk (with the alpha flag): it is kept and added to.
        {"lossy with alpha", true, false, 1, {"VP8X", "ALPH", "VP8 ", "EXIF"}, 0x10 | 0x08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Encoded encoded(Picture(c.alpha), c.lossless);
        int added = -1, result = 0;
        const QByteArray file = Container(encoded, metadata, c.selection, &added, &result);
        ASSERT_EQ(result, 1);
        // added reports the bits actually written. All three blocks are present here, so it
        // matches the selection.
        EXPECT_EQ(added, c.selection);
        QList<QByteArray> order;
        for (const auto& chunk : Chunks(file)) order.append(chunk.first);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(uchar(file[20]), c.flags);
        EXPECT_EQ(LE32(file, 4), std::uint32_t(file.size() - 8));
        // An odd payload is padded.
        if (c.selection & 1) {
            // These 14 bytes are "EXIF", the size 5 in little-endian, the payload and one zero pad
            // byte.
            EXPECT_TRUE(file.contains(QByteArray("EXIF\x05\0\0\0exif5\0", 14)));
        }
    }
}

TEST(WebPContainer, RefusesWhatItCannotHold) {
    const Encoded encoded(Picture(false), false);
    ImageMetadata metadata;
    InitImageMetadata(&metadata);
    static std::uint8_t byte = 0;
    int added = -1, result = 1;
    // Nothing selected: the encoded data as they are.
    EXPECT_EQ(Container(encoded, metadata, 7, &added, &result), encoded.bytes());
    EXPECT_EQ(result, 1);
    EXPECT_EQ(added, 0);
    // A block larger than the container can hold is refused before a byte is read from it.
    metadata.xmp = {&byte, std::uint64_t(1) << 32};
    FailureScope scope;
    // The refused call writes nothing, returns 0 and reports no bits added.
    EXPECT_TRUE(Container(encoded, metadata, 4, &added, &result).isEmpty());
    EXPECT_EQ(scope.reason(), "the metadata would make the WebP file larger than its format allows");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(added, 0);
}

TEST(WebPContainer, LittleEndianHelpers) {
    char* memory = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&memory, &size);
    // Only the low 3 bytes of the value are written, in little-endian order: 44 33 22.
    EXPECT_EQ(PutLittleEndian(out, 0x11223344u, 3), 1);
    EXPECT_EQ(PutLittleEndian(out, 0xAABBCCDDu, 4), 1);
    // Widths 0 and 5 are refused with 0 and add nothing to the stream, as the expected bytes
    // confirm.
    EXPECT_EQ(PutLittleEndian(out, 1, 0), 0);
    EXPECT_EQ(PutLittleEndian(out, 1, 5), 0);
    static std::uint8_t payload[3] = {1, 2, 3};
    const MetadataBlock block{payload, 3};
    // The chunk is the fourcc, the 32-bit little-endian size, the payload and a pad byte, since 3
    // is odd.
    EXPECT_EQ(PutMetadataChunk(out, "TEST", &block), 1);
    std::fclose(out);
    EXPECT_EQ(QByteArray(memory, qsizetype(size)),
              QByteArray::fromHex("443322" "ddccbbaa" "54455354" "03000000" "010203" "00"));
    std::free(memory);
}
