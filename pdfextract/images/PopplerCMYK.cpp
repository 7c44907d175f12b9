/*
 * Converts an untagged CMYK RasterImage into a newly allocated RGB image with the same sample type
 * and alpha, through poppler's GfxDeviceCMYKColorSpace. 8-bit rows are gathered into a packed ink
 * line and converted with one getRGBLine call per row. 16-bit pixels go one at a time through
 * getRGB, using poppler's fixed-point colour values. Alpha, when present, is copied unchanged
 * after the three colour channels.
 */
#include "PopplerCMYK.h"

#include <GfxState.h>

#include <cstring>
#include <vector>

std::optional<RasterImage> PopplerRGBFromDeviceCMYK(const RasterImage& image) {
    // Non-CMYK images and images with a profile are refused.
    if (image.isNull() || image.model != PixelModel::CMYK || !image.iccProfile.isEmpty()) return std::nullopt;
    if (image.sampleType != SampleType::UInt8 && image.sampleType != SampleType::UInt16) return std::nullopt;
    std::optional<RasterImage> rgb =
        RasterImage::Allocate(image.width, image.height, PixelModel::RGB, image.sampleType, image.alpha);
    if (!rgb) return std::nullopt;
    GfxDeviceCMYKColorSpace space;
    const bool alpha = image.alpha != AlphaMode::None;
    const int in = image.channels();
    const int out = rgb->channels();
    const size_t width = size_t(image.width);
    if (image.sampleType == SampleType::UInt8) {
        std::vector<unsigned char> inks(width * 4), colours(width * 3);
        for (int y = 0; y < image.height; ++y) {
            const uchar* s = image.row(y);
            uchar* d = rgb->row(y);
            if (alpha) {
                // With alpha, each pixel holds five samples, so the four inks are gathered into a
                // packed line. Without alpha, the row is already packed.
                for (size_t x = 0; x < width; ++x) std::memcpy(&inks[x * 4], s + x * size_t(in), 4);
            } else {
                std::memcpy(inks.data(), s, width * 4);
            }
            space.getRGBLine(inks.data(), colours.data(), image.width);
            if (alpha) {
                for (size_t x = 0; x < width; ++x) {
                    std::memcpy(d + x * size_t(out), &colours[x * 3], 3);
                    d[x * size_t(out) + 3] = s[x * size_t(in) + 4];
                }
            } else {
                std::memcpy(d, colours.data(), width * 3);
            }
        }
        return rgb;
    }
    for (int y = 0; y < image.height; ++y) {
        const quint16* s = reinterpret_cast<const quint16*>(image.row(y));
        quint16* d = reinterpret_cast<quint16*>(rgb->row(y));
        for (size_t x = 0; x < width; ++x) {
            GfxColor colour;
            // Each 16-bit ink passes through a double, so 65535 becomes 1.0, and dblToCol turns it
            // into poppler's fixed-point value.
            for (int i = 0; i < 4; ++i) colour.c[i] = dblToCol(s[x * size_t(in) + size_t(i)] / 65535.0);
            GfxRGB result;
            space.getRGB(&colour, &result);
            // Adding 0.5 rounds to the nearest 16-bit value.
            d[x * size_t(out) + 0] = quint16(colToDbl(result.r) * 65535.0 + 0.5);
            d[x * size_t(out) + 1] = quint16(colToDbl(result.g) * 65535.0 + 0.5);
            d[x * size_t(out) + 2] = quint16(colToDbl(result.b) * 65535.0 + 0.5);
            if (alpha) d[x * size_t(out) + 3] = s[x * size_t(in) + 4];
        }
    }
    return rgb;
}
