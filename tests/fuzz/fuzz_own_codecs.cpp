// libFuzzer target: our own image codecs (PSD/PSB, TGA, SGI, MacPaint, QuickTime image, raw G3 fax, BMP) on
// arbitrary bytes. The first byte picks the codec; the rest is the file. Built from the codec sources alone:
// the other codec groups are empty here, so QuickTime images reach only the BMP reader.
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I platform/imageio \
//     $(pkg-config --cflags Qt6Core Qt6Gui) tests/fuzz/fuzz_own_codecs.cpp \
//     platform/imageio/{OwnCodecSupport,CodecBMP,CodecPSD,CodecTGA,CodecSGI,CodecMacPaint,CodecQTIF,CodecFax,CodecQt}.cpp \
//     platform/imageio/{CodecsOwn,ImageCodecRegistry,RasterImage,ImageBytes}.cpp \
//     $(pkg-config --libs Qt6Core Qt6Gui libtiff-4 lcms2) -o fuzz_own_codecs
//   ./fuzz_own_codecs -max_total_time=300 -rss_limit_mb=3000 corpus/
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>

#include "ImageCodec.h"
#include "OwnCodecSupport.h"

void AppendCoreCodecs(std::vector<ImageCodec>&) {}
void AppendLibraryCodecs(std::vector<ImageCodec>&) {}
void AppendExtraCodecs(std::vector<ImageCodec>&) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    static const std::vector<ImageCodec> codecs = {
        owncodecs::MakePSDCodec(),      owncodecs::MakeTGACodec(),           owncodecs::MakeSGICodec(),
        owncodecs::MakeMacPaintCodec(), owncodecs::MakeQuickTimeImageCodec(), owncodecs::MakeFaxCodec(),
        owncodecs::MakeBMPCodec()};
    if (size < 1) return 0;
    const ImageCodec& codec = codecs[data[0] % codecs.size()];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QString error;
    if (auto decoder = codec.open(ImageBytes::fromByteArray(bytes), &error)) {
        for (int i = 0; i < decoder->frameCount(); ++i) {
            (void)decoder->frameInfo(i);
            (void)decoder->decodeFrame(i, &error);
        }
    }
    return 0;
}
