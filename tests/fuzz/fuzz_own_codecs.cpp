// libFuzzer target: our own image codecs (PSD/PSB, TGA, SGI, MacPaint, QuickTime image, raw G3 fax, BMP) on
// arbitrary bytes. The first byte picks the codec; the rest is the file. Build and run: README.md here.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "ImageCodec.h"
#include "OwnCodecSupport.h"

void AppendCoreCodecs(std::vector<ImageCodec>&) {}
void AppendLibraryCodecs(std::vector<ImageCodec>&) {}
void AppendExtraCodecs(std::vector<ImageCodec>&) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
