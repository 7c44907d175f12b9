// The GIF codec: files written with giflib (global and local colour tables, transparency, frames smaller
// than the screen, interlacing, animation), damaged and oversized files, parallel decoding.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CodecGIF.h"
#include "ImageProperties.h"
#include "LibraryCodecFixtures.h"

using namespace libfixtures;

namespace {

using Frame = GIFFrame;

// The codec is built once on first call; a function-local static is initialised once even when
// several threads call this at the same time, as the parallel test does.
const ImageCodec& GIF() {
    static const ImageCodec codec = MakeGIFCodec();
    return codec;
}

// Each pixel gets palette index (x + y) % 4, so indices cycle 0 to 3 along rows and columns; for
// example (1, 0) is index 1 and (2, 1) is index 3.
Frame FullFrame(int width, int height) {
    Frame f;
    f.width = width;
    f.height = height;
    for (int y = 0; y < height; ++y) {
        f.rows.emplace_back();
        for (int x = 0; x < width; ++x) f.rows.back().push_back((x + y) % 4);
    }
    return f;
}

struct PixelCheck {
    int x, y;
    int r, g, b, a;  // a = -1: no alpha channel
};

TEST(GIFCodec, ReadsTheFirstFrame) {
    // The expected pixels below show the global table as index 0 black, 1 red, 2 green and 3 blue;
    // with index 1 transparent, (1, 0) reads as all zero.
    Frame transparent = FullFrame(3, 2);
    transparent.transparent = 1;
    // A 2 × 1 frame at (1, 1) on a 4 × 3 screen leaves most of the screen uncovered, and those
    // pixels must come out transparent, so this case has alpha.
    Frame inset = FullFrame(2, 1);
    inset.left = 1;
    inset.top = 1;
    // Nine rows put rows in every interlace pass; the checks expect (0, 5) index 1, (0, 6) index 2
    // and (1, 8) index 1 at their display rows.
    Frame interlaced = FullFrame(2, 9);
    interlaced.interlace = true;
    Frame local = FullFrame(2, 1);
    local.localMap = true;
    // The second frame is all index 3 (blue); the animation case still expects red at (1, 0), the
    // first frame's colour.
    Frame second = FullFrame(3, 2);
    for (auto& row : second.rows) row.assign(3, 3);
    struct Case {
        const char* name;
        int screenWidth, screenHeight;
        std::vector<Frame> frames;
        bool alpha;
        std::vector<PixelCheck> pixels;
    };
    const std::vector<Case> cases = {
        {"plain", 3, 2, {FullFrame(3, 2)}, false, {{0, 0, 0, 0, 0, -1}, {1, 0, 255, 0, 0, -1}, {2, 1, 0, 0, 255, -1}}},
        {"transparent index", 3, 2, {transparent}, true, {{1, 0, 0, 0, 0, 0}, {2, 0, 0, 255, 0, 255}}},
        {"frame inside the screen", 4, 3, {inset}, true, {{0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 255}, {2, 1, 255, 0, 0, 255}}},
        {"interlaced", 2, 9, {interlaced}, false, {{0, 5, 255, 0, 0, -1}, {0, 6, 0, 255, 0, -1}, {1, 8, 255, 0, 0, -1}}},
        {"local colour table", 2, 1, {local}, false, {{0, 0, 255, 0, 0, -1}, {1, 0, 0, 255, 0, -1}}},
        {"animation", 3, 2, {FullFrame(3, 2), second}, false, {{1, 0, 255, 0, 0, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = MakeGIF(c.screenWidth, c.screenHeight, c.frames);
        // The sniff function must accept each generated file from its raw bytes.
        ASSERT_TRUE(GIF().sniff(reinterpret_cast<const uchar*>(file.constData()), file.size()));
        QString error;
        auto decoder = Open(GIF(), file, &error);
        ASSERT_TRUE(decoder) << error.toStdString();
        // Only one frame is exposed, even for the two-frame animation.
        EXPECT_EQ(decoder->frameCount(), 1);
        const ImageFrameInfo info = decoder->frameInfo(0);
        // Width and height are the logical screen's, not the frame's own, as the inset case shows.
        EXPECT_EQ(info.width, c.screenWidth);
        EXPECT_EQ(info.height, c.screenHeight);
        EXPECT_EQ(info.dpiX, 72);
        EXPECT_EQ(info.hasAlpha, c.alpha);
        auto image = decoder->decodeFrame(0, &error);
        ASSERT_TRUE(image) << error.toStdString();
        EXPECT_EQ(image->alpha, c.alpha ? AlphaMode::Straight : AlphaMode::None);
        for (const PixelCheck& p : c.pixels) {
            SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
            EXPECT_EQ(Sample(*image, p.x, p.y, 0), p.r);
            EXPECT_EQ(Sample(*image, p.x, p.y, 1), p.g);
            EXPECT_EQ(Sample(*image, p.x, p.y, 2), p.b);
            if (p.a >= 0) {
                EXPECT_EQ(Sample(*image, p.x, p.y, 3), p.a);
            }
        }
    }
    // The codec made here offers reading only.
    EXPECT_FALSE(GIF().createEncoder);
}

TEST(GIFCodec, DamagedAndOversizedFilesFailCleanly) {
    const QByteArray good = MakeGIF(40, 30, {FullFrame(40, 30)});
    QByteArray oversized = MakeGIF(4, 4, {FullFrame(4, 4)});
    // Bytes 6 to 9 of a GIF hold the logical screen width and height as little-endian 16-bit
    // values, so all 0xFF claims 65535 × 65535.
    oversized[6] = oversized[7] = oversized[8] = oversized[9] = char(0xFF);  // screen 65535 × 65535
    QByteArray damaged = good;
    // Overwrites the bytes from 40 before the end up to, but not including, the last two, damaging
    // the image data.
    for (qsizetype i = good.size() - 40; i < good.size() - 2; ++i) damaged[i] = char(0xFF);
    // 13 bytes are the 6-byte signature plus the 7-byte screen descriptor; the 12 more bytes fit a
    // four-colour table of 3 bytes each, after which ';' ends the file with no image.
    ExpectBrokenFilesFail(GIF(), {
        {"empty", {}, false},
        {"header only", good.left(13), false},
        {"no image", good.left(13 + 12) + ";", false},
        {"truncated", good.left(good.size() / 2), true},
        {"damaged data", damaged, true},
        {"oversized", oversized, false},
    });
}

TEST(GIFCodec, DecodesOnSeveralThreadsAtOnce) {
    Frame frame = FullFrame(50, 40);
    frame.transparent = 2;
    // The 50-pixel-wide frame leaves ten columns of the 60-pixel screen uncovered, and index 2 is
    // transparent.
    const QByteArray file = MakeGIF(60, 40, {frame});
    auto reference = Decode(GIF(), file);
    ASSERT_TRUE(reference);
    // Atomic because all eight threads count into it.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                auto image = Decode(GIF(), file);
                // A failed decode or any pixel difference from the reference counts as a failure.
                if (!image || !SamePixels(*reference, *image)) ++failures;
                // The half file must fail on every thread; a successful decode counts as a
                // failure.
                if (Decode(GIF(), file.left(file.size() / 2))) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
