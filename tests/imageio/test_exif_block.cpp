// The EXIF blob reader and patcher: values in both byte orders, patching keeps other data, and damaged
// blobs never read outside their bytes.
#include <gtest/gtest.h>

#include <QtEndian>
#include <random>

#include "ExifBlock.h"

namespace {

// A big-endian blob: IFD0 with Make (out-of-line ASCII), Orientation 3, XResolution 300/1 and an Exif IFD
// pointer; the Exif IFD with PixelXDimension (LONG) and PixelYDimension (SHORT); IFD1 linked after IFD0.
QByteArray BigEndianBlob() {
    QByteArray b("MM\0*", 4);
    auto u16 = [&](quint16 v) { uchar x[2]; qToBigEndian(v, x); b.append(reinterpret_cast<char*>(x), 2); };
    auto u32 = [&](quint32 v) { uchar x[4]; qToBigEndian(v, x); b.append(reinterpret_cast<char*>(x), 4); };
    u32(8);
    // IFD0 at 8: 4 entries (2 + 48 + 4 = 54 bytes) -> data from 62.
    u16(4);
    u16(0x010F); u16(2); u32(8); u32(62);           // Make "Camera!\0" at 62
    u16(0x0112); u16(3); u32(1); u16(3); u16(0);    // Orientation 3
    u16(0x011A); u16(5); u32(1); u32(70);           // XResolution at 70
    u16(0x8769); u16(4); u32(1); u32(78);           // Exif IFD at 78
    u32(108);                                       // IFD1 at 108
    b.append("Camera!\0", 8);                       // 62
    u32(300); u32(1);                               // 70
    // Exif IFD at 78: 2 entries (2 + 24 + 4 = 30 bytes) -> ends at 108.
    u16(2);
    u16(0xA002); u16(4); u32(1); u32(4000);
    u16(0xA003); u16(3); u32(1); u16(3000); u16(0);
    u32(0);
    // IFD1 at 108: no entries.
    u16(0); u32(0);
    return b;
}

quint32 ExifLong(const QByteArray& blob, int at) {
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(blob.constData()) + at);
}

}  // namespace

TEST(ExifBlock, ReadsIFD0InBothByteOrders) {
    const auto big = ExifBlock::Read(BigEndianBlob());
    ASSERT_TRUE(big);
    EXPECT_EQ(big->orientation, 3);
    EXPECT_EQ(big->xResolution, 300);
    EXPECT_EQ(big->yResolution, 0);
    EXPECT_EQ(big->dpiY(), 0);

    ExifBlock::Update update;
    update.orientation = 7;
    update.dpiX = 118.11;
    update.dpiY = 96;
    const QByteArray little = ExifBlock::MakeMinimal(update);
    ASSERT_TRUE(little.startsWith(QByteArray("II*\0", 4)));
    const auto read = ExifBlock::Read(little);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->orientation, 7);
    EXPECT_NEAR(read->dpiX(), 118.11, 1e-9);
    EXPECT_EQ(read->dpiY(), 96);
    EXPECT_EQ(read->resolutionUnit, 2);

    EXPECT_FALSE(ExifBlock::Read("Exif\0\0MM"));
    EXPECT_EQ(ExifBlock::StripExifHeader(QByteArray("Exif\0\0MM\0*", 10)), QByteArray("MM\0*", 4));
}

TEST(ExifBlock, PatchKeepsEverythingElseInPlace) {
    const QByteArray original = BigEndianBlob();
    ExifBlock::Update update;
    update.orientation = 1;
    update.dpiX = 72;
    update.dpiY = 144;
    update.pixelWidth = 640;
    update.pixelHeight = 480;
    const QByteArray patched = ExifBlock::Patch(original, update);
    ASSERT_FALSE(patched.isEmpty());
    // The old bytes stay where they were (Make, the Exif IFD), only the header's IFD0 offset and the pixel
    // dimensions inside the Exif IFD changed.
    EXPECT_EQ(patched.mid(62, 8), QByteArray("Camera!\0", 8));
    EXPECT_EQ(ExifLong(patched, 78 + 2 + 8), 640u);
    EXPECT_EQ(qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(patched.constData()) + 78 + 14 + 8), 480);
    const quint32 ifd0 = ExifLong(patched, 4);
    EXPECT_GE(ifd0, quint32(original.size()));
    const auto read = ExifBlock::Read(patched);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->orientation, 1);
    EXPECT_EQ(read->dpiX(), 72);
    EXPECT_EQ(read->dpiY(), 144);
    // New IFD0: Make, Orientation, XResolution, YResolution, ResolutionUnit, Exif pointer; no IFD1.
    const quint16 count = qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(patched.constData()) + ifd0);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(ExifLong(patched, int(ifd0) + 2 + count * 12), 0u);
    quint16 previous = 0;
    for (int i = 0; i < count; ++i) {
        const quint16 tag =
            qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(patched.constData()) + ifd0 + 2 + i * 12);
        EXPECT_GT(tag, previous);  // sorted, no duplicates
        previous = tag;
    }
}

TEST(ExifBlock, DamagedBlobsNeverReadOutside) {
    const QByteArray original = BigEndianBlob();
    ExifBlock::Update update;
    update.orientation = 6;
    update.dpiX = update.dpiY = 300;
    update.pixelWidth = update.pixelHeight = 10;
    // Every truncation, and many random corruptions (run under AddressSanitizer to catch stray reads).
    std::mt19937 random(12345);
    std::vector<QByteArray> blobs;
    for (qsizetype n = 0; n <= original.size(); ++n) blobs.push_back(original.left(n));
    for (int i = 0; i < 3000; ++i) {
        QByteArray damaged = original;
        for (int k = 0; k < 3; ++k) damaged[qsizetype(random() % quint32(damaged.size()))] = char(random());
        blobs.push_back(damaged);
    }
    for (const QByteArray& blob : blobs) {
        const auto summary = ExifBlock::Read(blob);
        if (summary) {
            EXPECT_TRUE(summary->orientation >= 0 && summary->orientation <= 8);
        }
        const QByteArray patched = ExifBlock::Patch(blob, update);
        if (patched.isEmpty()) continue;
        const auto read = ExifBlock::Read(patched);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->orientation, 6);
        EXPECT_EQ(read->dpiX(), 300);
    }
}

TEST(ExifBlock, ForWritingPatchesWhatItCanAndFallsBackToAMinimalBlob) {
    const QByteArray original = BigEndianBlob();
    ExifBlock::Update update;
    update.orientation = 8;
    struct Case {
        const char* name;
        QByteArray given;
        qsizetype maxSize;
        bool keepsTheCameraData;  // the given blob was patched (its Make string is still there)
    };
    const Case cases[] = {
        {"plain blob", original, 0x7fff0000, true},
        {"with the APP1 prefix", QByteArray("Exif\0\0", 6) + original, 0x7fff0000, true},
        {"none given", {}, 0x7fff0000, false},
        {"not a TIFF structure", QByteArray("not exif at all"), 0x7fff0000, false},
        {"patched blob over the limit", original, original.size(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray written = ExifBlock::ForWriting(c.given, update, c.maxSize);
        const auto read = ExifBlock::Read(written);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->orientation, 8);
        EXPECT_EQ(written.contains("Camera!"), c.keepsTheCameraData);
        EXPECT_FALSE(written.startsWith("Exif"));
    }
}
