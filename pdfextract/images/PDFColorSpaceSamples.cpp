// Sample mappings of PDF colour spaces: tint transforms of Separation and DeviceN, Decode arrays and the
// Indexed lookup (see PDFColorSpace.h).

#include "PDFColorSpace.h"

#include <algorithm>
#include <cmath>

#include "PDFFunction.h"
#include "PageDeadline.h"

namespace {

// The tint transform of element 3, ready to evaluate; left empty (no outputs) when element 3 is neither a
// dictionary nor a stream.
void LoadTintTransform(QPDFObjectHandle spaceArray, PDFFunction& function) {
    if (spaceArray.getArrayNItems() < 4) return;
    QPDFObjectHandle element = spaceArray.getArrayItem(3);
    if (element.isStream()) function.LoadFromStream(element);
    else if (element.isDictionary()) function.LoadFromDictionary(element);
    if (function.functionType() == 4) function.BuildProgram();
}

// One output value as a byte: mapped through the alternate's range for component j, clamped to 0..255.
// Truncation as the tint bytes have always been stored; the small bias keeps values such as 128/255 × 255
// from falling to 127 through rounding in the function's arithmetic.
uint8_t OutputByte(double value, int j, const PDFColorSpace* alternate) {
    double low = 0.0;
    double high = 1.0;
    if (alternate) std::tie(low, high) = alternate->componentRange(j);
    const double span = high - low;
    double scaled = span != 0.0 ? (value - low) / span * 255.0 : 0.0;
    if (!std::isfinite(scaled)) scaled = 0.0;
    return uint8_t(std::clamp(std::floor(scaled + 1e-6), 0.0, 255.0));
}

PDFColorSpaceRef AlternateOf(QPDFObjectHandle spaceArray) {
    PDFColorSpaceType type = kPDFColorSpaceNone;
    uint64_t components = 0;
    return CreateColorSpaceFromArray(spaceArray, &type, &components);
}

std::optional<QByteArray> ConvertTints(QPDFObjectHandle spaceArray, const QByteArray& samples, bool deviceN,
                                      const PageDeadline* deadline) {
    try {
        if (!spaceArray.isArray() || spaceArray.getArrayNItems() < 1 || !spaceArray.getArrayItem(0).isName())
            return std::nullopt;
        const std::string family = spaceArray.getArrayItem(0).getName();
        if (family != (deviceN ? "/DeviceN" : "/Separation")) return std::nullopt;
        int m = 1;
        if (deviceN && spaceArray.getArrayNItems() >= 2 && spaceArray.getArrayItem(1).isArray()) {
            m = spaceArray.getArrayItem(1).getArrayNItems();
            if (m < 1 || m > 32) return std::nullopt;
        }
        PDFFunction function;
        LoadTintTransform(spaceArray, function);
        const int n = function.outputCount();
        const PDFColorSpaceRef alternate = AlternateOf(spaceArray);
        const qsizetype count = samples.size() / m;
        QByteArray out;
        if (n <= 0 || count == 0) return out;
        if (qint64(count) * n > (qint64(1) << 31)) return std::nullopt;
        out.resize(count * n);
        auto* dst = reinterpret_cast<uint8_t*>(out.data());
        const auto* src = reinterpret_cast<const uint8_t*>(samples.constData());
        std::vector<double> inputs(size_t(m), 0.0);
        auto evaluate = [&](const uint8_t* pixel, uint8_t* target) {
            for (int i = 0; i < m; ++i) inputs[size_t(i)] = pixel[i] / 255.0;
            function.Evaluate(inputs.data(), m);  // outputs stay 0 when it cannot be evaluated
            for (int j = 0; j < n; ++j) target[j] = OutputByte(function.outputs()[j], j, alternate.get());
        };
        if (m == 1) {
            // Every evaluation depends on the byte alone: one table of 256 entries serves the whole image.
            std::vector<uint8_t> table(size_t(256) * size_t(n));
            for (int b = 0; b < 256; ++b) {
                const uint8_t byte = uint8_t(b);
                evaluate(&byte, &table[size_t(b) * size_t(n)]);
            }
            for (qsizetype k = 0; k < count; ++k)
                std::copy_n(&table[size_t(src[k]) * size_t(n)], n, dst + k * n);
            return out;
        }
        // DeviceN: neighbouring pixels often repeat, so the last one is remembered.
        const uint8_t* previous = nullptr;
        for (qsizetype k = 0; k < count; ++k) {
            // A calculator program per pixel can take long on a large image.
            if (deadline && k % 4096 == 0 && deadline->expired()) return std::nullopt;
            const uint8_t* pixel = src + k * m;
            if (previous && std::equal(pixel, pixel + m, previous)) {
                std::copy_n(dst + (k - 1) * n, n, dst + k * n);
            } else {
                evaluate(pixel, dst + k * n);
            }
            previous = pixel;
        }
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<QByteArray> ConvertSeparationSamples(QPDFObjectHandle spaceArray, const QByteArray& samples) {
    return ConvertTints(spaceArray, samples, false, nullptr);
}

std::optional<QByteArray> ConvertDeviceNSamples(QPDFObjectHandle spaceArray, const QByteArray& samples,
                                                const PageDeadline* deadline) {
    return ConvertTints(spaceArray, samples, true, deadline);
}

std::optional<QByteArray> ApplyDecodeArray(const QByteArray& samples, int declaredBitsPerComponent,
                                           const std::vector<double>& decode) {
    const size_t pairs = decode.size() / 2;
    if (pairs == 0 || declaredBitsPerComponent < 1 || declaredBitsPerComponent > 16) return std::nullopt;
    const double a = double((1 << declaredBitsPerComponent) - 1);
    QByteArray out(samples.size(), Qt::Uninitialized);
    const auto* src = reinterpret_cast<const uint8_t*>(samples.constData());
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    for (qsizetype k = 0; k < samples.size(); ++k) {
        const size_t p = size_t(k) % pairs;
        const double dmin = decode[2 * p];
        const double dmax = decode[2 * p + 1];
        double value = std::trunc(src[k] * (dmax - dmin) / a + dmin);
        if (!std::isfinite(value)) value = 0.0;
        dst[k] = uint8_t(std::clamp(value, 0.0, 255.0));
    }
    return out;
}

QByteArray LookUpIndexes(const PDFColorSpace& space, const QByteArray& indexes) {
    if (space.family != PDFColorSpace::Family::Indexed || !space.base || space.lookup.isEmpty()) return {};
    const int c = space.base->componentCount;
    const int last = std::min(space.highestIndex, int(space.lookup.size() / c) - 1);
    if (last < 0) return {};
    QByteArray out(indexes.size() * c, Qt::Uninitialized);
    const auto* table = reinterpret_cast<const uint8_t*>(space.lookup.constData());
    const auto* src = reinterpret_cast<const uint8_t*>(indexes.constData());
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    for (qsizetype k = 0; k < indexes.size(); ++k) {
        const int index = std::min(int(src[k]), last);
        std::copy_n(table + index * c, c, dst + k * c);
    }
    return out;
}

std::optional<QByteArray> ExpandIndexedSamples(const PDFColorSpace& space, int declaredBitsPerComponent,
                                               const QByteArray& samples) {
    if (space.family != PDFColorSpace::Family::Indexed || !space.base || space.lookup.isEmpty())
        return std::nullopt;
    int divisor = 0;
    switch (declaredBitsPerComponent) {
    case 1: divisor = 255; break;
    case 2: divisor = 85; break;
    case 4: divisor = 17; break;
    case 8: divisor = 1; break;
    default: return std::nullopt;  // a 16-bit or odd-sized index has no meaning here
    }
    QByteArray indexes(samples.size(), Qt::Uninitialized);
    for (qsizetype k = 0; k < samples.size(); ++k) indexes[k] = char(uint8_t(samples[k]) / divisor);
    return LookUpIndexes(space, indexes);
}
