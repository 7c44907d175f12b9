// libFuzzer target: the JPEG codec (headers, pixels, metadata), the in-memory decoder, reduced-size decoding
// and one-pass re-encoding on arbitrary bytes.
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
    // Reduced sizes and re-encoding: the last byte picks the denominator and the output.
    const int pick = size ? data[size - 1] : 0;
    const int denominator = 1 << (pick & 3);
    const ImageBytes whole{data, qsizetype(size), {}, nullptr};
    (void)DecodeJPEGImage(whole, denominator, &error);
    QByteArray out;
    (void)TranscodeJPEGImage(whole, denominator, (pick & 4) ? PixelModel::Gray : PixelModel::RGB, {}, {}, &out,
                             &error);
    return 0;
}
