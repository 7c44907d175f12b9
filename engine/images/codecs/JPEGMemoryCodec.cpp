// In-memory JPEG decoding and encoding for the engine, over the image layer's JPEGLibrary.
#include "JPEGMemoryCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "JPEGLibrary.h"

int DecodeJPEGData(const uint8_t* data, size_t size, int* componentCode, uint8_t** samples, uint64_t* sampleSize,
                   uint32_t* width, uint32_t* height, double* dpiX, double* dpiY) {
    if (!data || !componentCode || !samples || !sampleSize || !width || !height || !dpiX || !dpiY) return 1;
    uint8_t* buffer = nullptr;
    size_t bytes = 0;
    JPEGInfo info;
    const bool ok = DecodeJPEG(
        data, size, false, &info,
        [&](const JPEGInfo&, size_t count) -> uchar* {
            buffer = static_cast<uint8_t*>(std::malloc(count));
            bytes = count;
            return buffer;
        },
        nullptr);
    if (!ok) {
        std::free(buffer);
        return 1;
    }
    *componentCode = info.outComponents == 4 ? 4 : info.outComponents == 3 ? 2 : 1;
    if (info.jfif && info.densityUnit == 1) {
        *dpiX = info.xDensity;
        *dpiY = info.yDensity;
    } else if (info.jfif && info.densityUnit == 2) {
        // Dots per centimetre in single precision, as the density has always been converted here.
        *dpiX = double(float(info.xDensity) * 254.0f / 100.0f);
        *dpiY = double(float(info.yDensity) * 254.0f / 100.0f);
    }
    *samples = buffer;
    *sampleSize = bytes;
    *width = uint32_t(info.width);
    *height = uint32_t(info.height);
    return 0;
}

namespace {

int Density(double dpi) {
    if (!std::isfinite(dpi)) return 72;
    return int(std::clamp(std::trunc(dpi), 1.0, 65535.0));
}

}  // namespace

void EncodeJPEGData(uint32_t width, uint32_t height, const uint8_t* samples, int colorSpace, int components,
                    uint8_t** jpeg, double dpiX, double dpiY, uint64_t* jpegSize, int quality) {
    if (!jpeg || !jpegSize) return;
    *jpeg = nullptr;
    *jpegSize = 0;
    if (width == 0 || height == 0 || width > 65500 || height > 65500 || components < 1 || components > 4) return;
    JPEGEncodeParams params;
    params.width = int(width);
    params.height = int(height);
    params.components = components;
    params.colorSpace = colorSpace;
    params.samples = samples;
    params.bytesPerRow = size_t(width) * size_t(components);
    params.quality = quality;
    params.densityUnit = 1;
    params.xDensity = Density(dpiX);
    params.yDensity = Density(dpiY);
    // The resolution travels in a JFIF header for every component count, CMYK included (libjpeg writes
    // the Adobe marker beside it for four components), so that DecodeJPEGData reads it back.
    params.writeJFIF = true;
    unsigned char* out = nullptr;
    size_t size = 0;
    if (!EncodeJPEGToMalloc(params, &out, &size, nullptr)) return;
    *jpeg = out;
    *jpegSize = size;
}
