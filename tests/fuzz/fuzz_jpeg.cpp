// libFuzzer target: the JPEG codec (headers, pixels, metadata) and the in-memory decoder on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "CodecJPEG.h"
#include "JPEGLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ImageCodec codec = MakeJPEGCodec();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    if (auto decoder = codec.open(ImageBytes::fromByteArray(bytes), &error)) {
        (void)decoder->frameInfo(0);
        (void)decoder->decodeFrame(0, &error);
    }
    // The in-memory path decodes truncated data to their end.
    std::vector<uint8_t> samples;
    JPEGInfo info;
    DecodeJPEG(data, size, false, &info,
               [&](const JPEGInfo&, size_t count) -> uchar* {
                   samples.resize(count);
                   return samples.data();
               },
               &error);
    return 0;
}
