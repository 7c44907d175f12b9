// libFuzzer target: PDF colour spaces. Object 1 is a colour space (a name or an array such as
// [/Indexed /DeviceRGB 1 <...>], [/ICCBased 2 0 R], [/Separation /Spot /DeviceCMYK 3 0 R]); the bytes
// after a line "%samples" are samples to put through it: Indexed expansion and lookup, Separation and
// DeviceN tint transforms, Decode arrays, and the image assembly (Cal and Lab to sRGB through lcms2).
// Input format: tests/fuzz/FuzzPDFObjects.h.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzPDFObjects.h"
#include "PDFColorSpace.h"
#include "PDFImagePixels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t mark = input.find("\n%samples\n");
    const std::string_view objectsText = input.substr(0, mark);
    const QByteArray samples = mark == std::string_view::npos
                                   ? QByteArray()
                                   : QByteArray(input.data() + mark + 10, qsizetype(size - mark - 10));
    const auto objects = OpenFuzzPDFObjects(reinterpret_cast<const uint8_t*>(objectsText.data()), objectsText.size());
    if (!objects) return 0;
    QPDFObjectHandle object = objects->first;

    PDFColorSpaceRef space;
    PDFColorSpaceType type = kPDFColorSpaceNone;
    uint64_t components = 0;
    if (object.isName()) {
        space = CreateDeviceColorSpaceAndComponentsForName(object.getName(), &components);
    } else if (object.isArray()) {
        space = CreateColorSpaceFromArray(object, &type, &components);
        const std::optional<QByteArray> separation = ConvertSeparationSamples(object, samples);
        const std::optional<QByteArray> deviceN = ConvertDeviceNSamples(object, samples);
        (void)separation;
        (void)deviceN;
    }
    if (!space) return 0;
    if (space->componentCount < 1 || space->componentCount > 32) __builtin_trap();

    const int bits = samples.isEmpty() ? 8 : (1 << (uchar(samples[0]) % 5)) % 32;  // 1, 2, 4, 8 or 16
    if (space->family == PDFColorSpace::Family::Indexed) {
        for (const int b : {1, 2, 4, 8}) (void)ExpandIndexedSamples(*space, b, samples);
        (void)LookUpIndexes(*space, samples);
        return 0;
    }
    std::vector<double> decode;
    for (int i = 0; i < space->componentCount; ++i) decode.insert(decode.end(), {1.0, 0.0});
    (void)ApplyDecodeArray(samples, bits, decode);
    const qint64 pixels = samples.size() / space->componentCount;
    if (pixels > 0) {
        const int width = int(std::min<qint64>(pixels, 64));
        const int height = int(std::min<qint64>(pixels / width, 64));
        const QByteArray used = samples.left(qsizetype(width) * height * space->componentCount);
        const std::optional<RasterImage> image = ImageInColorSpace(*space, width, height, used, false);
        if (image && (image->width != width || image->height != height)) __builtin_trap();
    }
    if (space->family == PDFColorSpace::Family::CalGray || space->family == PDFColorSpace::Family::CalRGB)
        (void)CalibratedProfile(*space);
    return 0;
}
