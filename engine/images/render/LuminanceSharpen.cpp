// Luminance sharpening: a row-by-row unsharp mask on luma.
#include "LuminanceSharpen.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <type_traits>
#include <vector>

namespace {

// Fills out[0..width) with the luma of row y (0..1 scale).
using ReadLuma = std::function<void(int y, float* out)>;
// Applies the luma changes delta[0..width) to row y.
using ApplyDelta = std::function<void(int y, const float* delta)>;

// Builds normalised Gaussian weights exp(−d²/2r²) for d in −reach..reach, where reach is ceil(3 ×
// radius) and at least 1. For the default radius 1.69, 3 × 1.69 = 5.07 gives a reach of 6 and 13
// taps. Dividing by the sum makes the weights add up to 1, so a flat area blurs to itself.
std::vector<float> GaussianKernel(double radius) {
    const int reach = std::max(1, int(std::ceil(3.0 * radius)));
    std::vector<float> kernel(size_t(2 * reach + 1));
    double sum = 0.0;
    for (int d = -reach; d <= reach; ++d) {
        const double w = std::exp(-(d * d) / (2.0 * radius * radius));
        kernel[size_t(d + reach)] = float(w);
        sum += w;
    }
    for (float& w : kernel) w = float(w / sum);
    return kernel;
}

// The unsharp mask over a width × height picture, keeping only a window of rows: the horizontal blurs and
// lumas of rows y − reach .. y + reach (edges clamped). Row y is changed only after every row below it that
// its blur needs has been read, and rows above it were read before they were changed.
void SharpenRows(int width, int height, double amount, double radius, const ReadLuma& read,
                 const ApplyDelta& apply) {
    const std::vector<float> kernel = GaussianKernel(radius);
    const int reach = int(kernel.size() / 2);
    const int window = 2 * reach + 1;
    std::vector<float> lumas(size_t(window) * size_t(width));
    std::vector<float> blurs(size_t(window) * size_t(width));
    std::vector<float> delta(static_cast<size_t>(width));
    // The rows form a ring buffer: row y lives at slot y % window. Since window is 2 × reach + 1,
    // the rows y − reach .. y + reach always sit in distinct slots.
    auto slot = [&](std::vector<float>& rows, int y) { return rows.data() + size_t(y % window) * size_t(width); };

    int next = 0;
    for (int y = 0; y < height; ++y) {
        // Reads ahead to row y + reach, clamped to the last row; next persists across iterations,
        // so each row is read and horizontally blurred exactly once. A newly read row overwrites
        // the slot of row y − reach − 1, which is no longer needed.
        for (; next <= std::min(height - 1, y + reach); ++next) {
            float* luma = slot(lumas, next);
            read(next, luma);
            float* blur = slot(blurs, next);
            for (int x = 0; x < width; ++x) {
                float sum = 0.0f;
                for (int d = -reach; d <= reach; ++d)
                    sum += kernel[size_t(d + reach)] * luma[std::clamp(x + d, 0, width - 1)];
                blur[x] = sum;
            }
        }
        std::fill(delta.begin(), delta.end(), 0.0f);
        // The vertical pass runs over the stored horizontal blurs. Clamped rows near the top (row
        // 0) are still in the ring, because while y < reach no more than 2 × reach rows have been
        // read. Near the bottom, the last row has already been read.
        for (int d = -reach; d <= reach; ++d) {
            const float* blur = slot(blurs, std::clamp(y + d, 0, height - 1));
            const float w = kernel[size_t(d + reach)];
            for (int x = 0; x < width; ++x) delta[size_t(x)] += w * blur[x];
        }
        const float* luma = slot(lumas, y);
        // The unsharp mask itself: for example, amount 0.25, luma 0.6 and blurred 0.5 give a
        // change of +0.025.
        for (int x = 0; x < width; ++x) delta[size_t(x)] = float(amount) * (luma[x] - delta[size_t(x)]);
        apply(y, delta.data());
    }
}

// These weights sum to 1, so equal channels give a luma equal to their value.
float Luma(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }

// Premultiplied RGBA samples of type T with full scale `scale`.
template <typename T>
void SharpenPremultiplied(QImage& image, float scale, double amount, double radius) {
    const int width = image.width();
    // Four samples per pixel in R, G, B, A order, so p advances by 4.
    auto samples = [&](int y) { return reinterpret_cast<T*>(image.scanLine(y)); };
    auto read = [&](int y, float* out) {
        const T* p = samples(y);
        for (int x = 0; x < width; ++x, p += 4) out[x] = Luma(float(p[0]), float(p[1]), float(p[2])) / scale;
    };
    auto apply = [&](int y, const float* delta) {
        T* p = samples(y);
        for (int x = 0; x < width; ++x, p += 4) {
            const float alpha = float(p[3]);
            // A fully transparent pixel has no colour to change. Clamping to alpha keeps each
            // premultiplied channel within 0..alpha.
            if (alpha <= 0.0f) continue;
            // The luma read was premultiplied, so its change already carries the alpha.
            const float change = delta[x] * scale;
            for (int c = 0; c < 3; ++c) {
                const float value = std::clamp(float(p[c]) + change, 0.0f, alpha);
                if constexpr (std::is_floating_point_v<T>)
                    p[c] = value;
                else
                    p[c] = T(std::lround(value));
            }
        }
    };
    SharpenRows(width, image.height(), amount, radius, read, apply);
}

template <typename T>
void SharpenInks(RasterImage& image, float scale, double amount, double radius) {
    const int width = image.width;
    const int step = image.channels();
    auto read = [&](int y, float* out) {
        const T* p = reinterpret_cast<const T*>(image.row(y));
        for (int x = 0; x < width; ++x, p += step) {
            // Samples 0..3 are C, M, Y and K; k is the paper the black ink leaves. Advancing by
            // channels() skips any alpha sample after K.
            const float k = 1.0f - float(p[3]) / scale;
            out[x] = Luma((1.0f - float(p[0]) / scale) * k, (1.0f - float(p[1]) / scale) * k,
                          (1.0f - float(p[2]) / scale) * k);
        }
    };
    auto apply = [&](int y, const float* delta) {
        T* p = reinterpret_cast<T*>(image.row(y));
        // The row's luma again: the window holds it, but recomputing keeps the two callbacks independent.
        for (int x = 0; x < width; ++x, p += step) {
            const float paper = 1.0f - float(p[3]) / scale;
            const float luma = Luma((1.0f - float(p[0]) / scale) * paper, (1.0f - float(p[1]) / scale) * paper,
                                    (1.0f - float(p[2]) / scale) * paper);
            // Skipped when luma or paper is zero, since the ratio below would divide by zero.
            if (luma <= 0.0f || paper <= 0.0f) continue;
            // Luma is proportional to paper, so scaling paper by (luma + delta) / luma moves luma
            // by delta before clamping. Example: paper 0.5, luma 0.4 and delta 0.04 give new paper
            // 0.55 and K = 0.45.
            const float newPaper = std::clamp(paper * (luma + delta[x]) / luma, 0.0f, 1.0f);
            const float k = (1.0f - newPaper) * scale;
            if constexpr (std::is_floating_point_v<T>)
                p[3] = k;
            else
                p[3] = T(std::lround(k));
        }
    };
    SharpenRows(width, image.height, amount, radius, read, apply);
}

// The comparisons are false for NaN, and isfinite excludes infinities, so only finite positive
// values pass.
bool UsableSettings(double amount, double radius) {
    return std::isfinite(amount) && amount > 0.0 && std::isfinite(radius) && radius > 0.0;
}

}  // namespace

bool SharpenLuminance(QImage& image, double amount, double radius) {
    if (image.isNull() || !UsableSettings(amount, radius)) return false;
    switch (image.format()) {
    case QImage::Format_RGBA8888_Premultiplied: SharpenPremultiplied<quint8>(image, 255.0f, amount, radius); break;
    case QImage::Format_RGBA64_Premultiplied: SharpenPremultiplied<quint16>(image, 65535.0f, amount, radius); break;
    case QImage::Format_RGBA32FPx4_Premultiplied: SharpenPremultiplied<float>(image, 1.0f, amount, radius); break;
    // Other QImage formats are left unchanged.
    default: return false;
    }
    return true;
}

bool SharpenCMYKLuminance(RasterImage& image, double amount, double radius) {
    if (image.isNull() || image.model != PixelModel::CMYK || !UsableSettings(amount, radius)) return false;
    switch (image.sampleType) {
    case SampleType::UInt8: SharpenInks<quint8>(image, 255.0f, amount, radius); break;
    case SampleType::UInt16: SharpenInks<quint16>(image, 65535.0f, amount, radius); break;
    case SampleType::Float32: SharpenInks<float>(image, 1.0f, amount, radius); break;
    }
    return true;
}
