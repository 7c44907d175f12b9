/*
 * Shrinks a QImage by area averaging and resamples a RasterImage of any channel count along each
 * axis. AreaAverageShrink brings source rows into the premultiplied format of the requested depth
 * and reads them as floats. It sums the rows an output row covers, weighted by coverage, then sums
 * that row's columns the same way and divides by the covered area. ScaleRasterImage runs the same
 * two passes with per-axis weights from AxisTaps, and premultiplies straight alpha on reading and
 * divides it out on writing. SpanOf and Coverage define which source pixels an output pixel covers
 * and by how much.
 */
#include "Downscale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Rows converted to the working format a band at a time, so a large source is never copied whole.
constexpr int kBandRows = 64;

// Converts one row of width RGBA pixels to floats, and out needs width × 4 of them. Integers are
// scaled to 0..1 (8-bit 51 → 0.2), while Float32 samples are copied unchanged and may lie outside
// 0..1.
void ReadRow(const uchar* line, int width, SampleType depth, float* out) {
    const int n = width * 4;
    switch (depth) {
    case SampleType::UInt8:
        for (int i = 0; i < n; ++i) out[i] = line[i] * (1.0f / 255.0f);
        break;
    case SampleType::UInt16: {
        const auto* s = reinterpret_cast<const quint16*>(line);
        for (int i = 0; i < n; ++i) out[i] = s[i] * (1.0f / 65535.0f);
        break;
    }
    case SampleType::Float32: std::memcpy(out, line, size_t(n) * sizeof(float)); break;
    }
}

// The inverse of ReadRow: integer samples are clamped to 0..1 and rounded to nearest (0.5 × 255 +
// 0.5 = 128.0 → 128), and Float32 samples are copied without clamping.
void WriteRow(const float* in, int width, SampleType depth, uchar* line) {
    const int n = width * 4;
    switch (depth) {
    case SampleType::UInt8:
        for (int i = 0; i < n; ++i) line[i] = uchar(std::clamp(in[i], 0.0f, 1.0f) * 255.0f + 0.5f);
        break;
    case SampleType::UInt16: {
        auto* d = reinterpret_cast<quint16*>(line);
        for (int i = 0; i < n; ++i) d[i] = quint16(std::clamp(in[i], 0.0f, 1.0f) * 65535.0f + 0.5f);
        break;
    }
    case SampleType::Float32: std::memcpy(line, in, size_t(n) * sizeof(float)); break;
    }
}

// The source span [begin, end) of output index i when `source` pixels shrink to `target`.
struct Span {
    // first and last bound the source pixels touched and stay within 0 .. source - 1, while begin
    // and end are the exact fractional bounds.
    int first;
    int last;  // inclusive
    double begin;
    double end;
};

// Example: 10 pixels shrinking to 4 gives ratio 2.5, and i = 1 gives begin 2.5, end 5.0, first 2
// and last min(9, ceil(5.0) - 1) = 4; end is capped at source so the last span never runs past the
// image.
Span SpanOf(int i, double ratio, int source) {
    const double begin = i * ratio;
    const double end = std::min(double(source), (i + 1) * ratio);
    const int first = int(std::floor(begin));
    const int last = std::min(source - 1, int(std::ceil(end)) - 1);
    return {first, last, begin, end};
}

// In the example above, pixel 2 gets min(5, 3) - max(2.5, 2) = 0.5 and pixels 3 and 4 get 1,
// adding up to the span's length of 2.5.
double Coverage(const Span& span, int index) {
    return std::min(span.end, index + 1.0) - std::max(span.begin, double(index));
}

// The source pixels and weights (summing to 1) of each output pixel along one axis.
struct Tap {
    int index;
    float weight;
};
// Equal sizes count as shrinking, and ratio 1 gives each output pixel one tap of weight 1.
// Shrinking weights are divided by the span's length, so callers need no final division. target
// must be positive because ratio divides by it.
std::vector<std::vector<Tap>> AxisTaps(int source, int target) {
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(target));
    const double ratio = double(source) / target;
    for (int i = 0; i < target; ++i) {
        std::vector<Tap>& list = taps[size_t(i)];
        if (target <= source) {
            const Span span = SpanOf(i, ratio, source);
            const double area = span.end - span.begin;
            for (int s = span.first; s <= span.last; ++s) list.push_back({s, float(Coverage(span, s) / area)});
        } else {
            // Growing maps the output pixel's centre into source coordinates, clamped to the
            // outermost centres. Example: 2 pixels growing to 4 gives ratio 0.5; i = 1 gives
            // centre 0.25 and taps {0, 0.75}, {1, 0.25}, and i = 0 gives -0.25, clamped to 0, for
            // one tap of weight 1.
            const double centre = std::clamp((i + 0.5) * ratio - 0.5, 0.0, double(source - 1));
            const int low = int(std::floor(centre));
            const double t = centre - low;
            list.push_back({low, float(1.0 - t)});
            // There is no second tap when the centre lies exactly on a pixel, which includes the
            // clamped last one, so no index past source - 1 appears.
            if (t > 0.0 && low + 1 < source) list.push_back({low + 1, float(t)});
        }
    }
    return taps;
}


}  // namespace

QImage::Format PremultipliedFormat(SampleType depth) {
    switch (depth) {
    case SampleType::UInt8: return QImage::Format_RGBA8888_Premultiplied;
    case SampleType::UInt16: return QImage::Format_RGBA64_Premultiplied;
    case SampleType::Float32: return QImage::Format_RGBA32FPx4_Premultiplied;
    }
    return QImage::Format_Invalid;
}

QImage AreaAverageShrink(const QImage& image, int targetWidth, int targetHeight, SampleType depth) {
    if (image.isNull()) return {};
    const int sw = image.width();
    const int sh = image.height();
    // Clamping means this never enlarges: a target of 0 becomes 1, and a target wider than the
    // source keeps the source width, so rx and ry are at least 1.
    const int tw = std::clamp(targetWidth, 1, sw);
    const int th = std::clamp(targetHeight, 1, sh);
    const QImage::Format format = PremultipliedFormat(depth);
    QImage out(tw, th, format);
    if (out.isNull()) return {};

    const double rx = double(sw) / tw;
    const double ry = double(sh) / th;
    std::vector<float> row, column;
    // These rows scale with the source width, and failing to allocate them yields a null image
    // instead of an exception.
    try {
        row.resize(size_t(sw) * 4);
        column.resize(size_t(sw) * 4);
    } catch (const std::bad_alloc&) {
        return {};
    }
    std::vector<float> outRow(size_t(tw) * 4);

    QImage band;
    int bandStart = -1;
    // A source already in the working format is read in place. Otherwise a band of up to kBandRows
    // rows starting at y is converted and reused while requests stay inside it; consecutive output
    // rows share only their boundary row, so each band is converted once. nullptr means conversion
    // failed.
    auto sourceLine = [&](int y) -> const uchar* {
        if (image.format() == format) return image.constScanLine(y);
        if (bandStart < 0 || y < bandStart || y >= bandStart + band.height()) {
            bandStart = y;
            band = image.copy(0, y, sw, std::min(kBandRows, sh - y)).convertToFormat(format);
        }
        return band.isNull() ? nullptr : band.constScanLine(y - bandStart);
    };

    for (int oy = 0; oy < th; ++oy) {
        // Vertical pass: the weighted sum of the source rows this output row covers.
        std::fill(column.begin(), column.end(), 0.0f);
        const Span ys = SpanOf(oy, ry, sh);
        for (int sy = ys.first; sy <= ys.last; ++sy) {
            const uchar* line = sourceLine(sy);
            if (!line) return {};
            ReadRow(line, sw, depth, row.data());
            // This is raw coverage rather than a normalised weight, because the division by both
            // span lengths happens once per pixel below.
            const float w = float(Coverage(ys, sy));
            for (size_t i = 0; i < column.size(); ++i) column[i] += row[i] * w;
        }
        // Horizontal pass over that sum.
        for (int ox = 0; ox < tw; ++ox) {
            const Span xs = SpanOf(ox, rx, sw);
            float acc[4] = {0, 0, 0, 0};
            for (int sx = xs.first; sx <= xs.last; ++sx) {
                const float w = float(Coverage(xs, sx));
                for (int c = 0; c < 4; ++c) acc[c] += column[size_t(sx) * 4 + c] * w;
            }
            // Example: a 10 → 4 shrink on both axes gives an area of 6.25, and dividing the
            // weighted sum by it yields the mean of the premultiplied samples.
            const float area = float((xs.end - xs.begin) * (ys.end - ys.begin));
            for (int c = 0; c < 4; ++c) outRow[size_t(ox) * 4 + c] = acc[c] / area;
        }
        WriteRow(outRow.data(), tw, depth, out.scanLine(oy));
    }
    return out;
}

std::optional<RasterImage> ScaleRasterImage(const RasterImage& image, int width, int height) {
    if (image.isNull() || width <= 0 || height <= 0) return std::nullopt;
    const int channels = image.channels();
    const int bps = image.bytesPerSample();
    // A stride too short for one row's samples or a buffer shorter than stride × height is
    // refused, so every row read below stays in bounds.
    if (image.bytesPerRow < qsizetype(image.width) * channels * bps ||
        image.pixels.size() < image.bytesPerRow * image.height)
        return std::nullopt;
    std::optional<RasterImage> out = RasterImage::Allocate(width, height, image.model, image.sampleType, image.alpha);
    if (!out) return std::nullopt;
    out->iccProfile = image.iccProfile;

    const bool straight = image.alpha == AlphaMode::Straight;
    // When alpha is straight, the sample right after the colour channels, p[colours], is used as
    // alpha.
    const int colours = image.colorChannels();
    const auto xTaps = AxisTaps(image.width, width);
    const auto yTaps = AxisTaps(image.height, height);
    std::vector<float> row(size_t(image.width) * channels), column(size_t(image.width) * channels);
    std::vector<float> pixel(static_cast<size_t>(channels));
    for (int oy = 0; oy < height; ++oy) {
        std::fill(column.begin(), column.end(), 0.0f);
        for (const Tap& ty : yTaps[size_t(oy)]) {
            const uchar* line = image.row(ty.index);
            for (int x = 0; x < image.width; ++x) {
                float* p = row.data() + size_t(x) * channels;
                for (int c = 0; c < channels; ++c)
                    p[c] = ReadSample(line + (qsizetype(x) * channels + c) * bps, image.sampleType);
                if (straight)
                    for (int c = 0; c < colours; ++c) p[c] *= p[colours];
            }
            // The tap weights are already normalised, so unlike AreaAverageShrink this needs no
            // final division.
            for (size_t i = 0; i < column.size(); ++i) column[i] += row[i] * ty.weight;
        }
        uchar* dst = out->row(oy);
        for (int ox = 0; ox < width; ++ox) {
            std::fill(pixel.begin(), pixel.end(), 0.0f);
            for (const Tap& tx : xTaps[size_t(ox)])
                for (int c = 0; c < channels; ++c)
                    pixel[size_t(c)] += column[size_t(tx.index) * channels + c] * tx.weight;
            // Example: weights of 0.5 on (colour 1, alpha 1) and (colour 1, alpha 0) average to
            // premultiplied 0.5 with alpha 0.5, which straightens back to colour 1. A fully
            // transparent result gets colour 0.
            if (straight) {
                const float a = pixel[size_t(colours)];
                for (int c = 0; c < colours; ++c) pixel[size_t(c)] = a > 0.0f ? pixel[size_t(c)] / a : 0.0f;
            }
            for (int c = 0; c < channels; ++c)
                WriteSample(dst + (qsizetype(ox) * channels + c) * bps, image.sampleType, pixel[size_t(c)]);
        }
    }
    return out;
}
