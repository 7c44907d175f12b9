// Evaluation of sampled (type 0), exponential (type 2) and stitching (type 3) PDF functions.
#include "PDFFunction.h"

#include <algorithm>
#include <cmath>

namespace {

// The largest Size entry accepted, INT32_MAX.
constexpr double kLargestSizeEntry = 2147483647.0;

// NaN clips to the low end rather than passing through min and max.
double ClipNumber(double value, double low, double high) {
    if (std::isnan(value)) return low;
    return std::min(std::max(value, low), high);
}

bool SupportedBitsPerSample(int bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 12 || bits == 16 || bits == 24 ||
           bits == 32;
}

}  // namespace

// The sample with the given number in the bit-packed, big-endian table (the caller checked the bounds).
double PDFFunction::SampleAt(uint64_t index) const {
    // Reads the bit-packed sample through a window of whole bytes. For 12 bits and index 3: bit
    // 36, first byte 4, offset 4, byteCount (4+12+7)/8 = 2. The two bytes are shifted right by
    // 16-4-12 = 0 and masked to 12 bits. At most 5 bytes are read (offset 7 with 32 bits), so the
    // window fits in 64 bits.
    const uint64_t bit = index * m_bitsPerSample;
    const size_t first = size_t(bit >> 3);
    const unsigned offset = unsigned(bit & 7);
    const unsigned byteCount = (offset + m_bitsPerSample + 7) / 8;
    uint64_t window = 0;
    for (unsigned i = 0; i < byteCount; ++i) window = (window << 8) | m_samples[first + i];
    window >>= byteCount * 8 - offset - m_bitsPerSample;
    return double(window & ((uint64_t(1) << m_bitsPerSample) - 1));
}

bool PDFFunction::EvaluateSampled(const double* inputs, int m) {
    ClearOutputs();
    const int n = m_outputCount;
    const int bits = m_bitsPerSample;
    // Outputs are already zero, so every early false leaves them at 0.
    if (!inputs || m < 1 || m > kMaxSampledInputs || n < 1 || !SupportedBitsPerSample(bits)) return false;
    if (m_domain.size() < 2 * size_t(m) || m_size.size() < size_t(m) || m_range.size() < 2 * size_t(n))
        return false;

    // The table must hold every sample that the Size entries promise: product(Size) x n values of bits each.
    const uint64_t availableValues = uint64_t(m_samples.size()) * 8 / uint64_t(bits) / uint64_t(n);
    uint64_t sizes[kMaxSampledInputs];
    uint64_t strides[kMaxSampledInputs];
    uint64_t product = 1;
    for (int i = 0; i < m; ++i) {
        const double size = m_size[size_t(i)];
        // Written negated so that NaN also fails.
        if (!(size >= 1 && size <= kLargestSizeEntry)) return false;
        sizes[i] = uint64_t(size);
        // The first input varies fastest, so its stride is 1 and each later stride is the product
        // of the sizes before it.
        strides[i] = product;
        // The check divides instead of multiplying, so product cannot overflow. With 33 points
        // available, Size [5 7] fails because 7 > 33/5 = 6, since 35 grid points would be needed.
        if (sizes[i] > availableValues / product) return false;
        product *= sizes[i];
    }

    // Each input's position in the table, split into a grid point and a fraction towards the next one.
    uint64_t base = 0;
    int active[kMaxSampledInputs];
    double fractions[kMaxSampledInputs];
    int activeCount = 0;
    for (int i = 0; i < m; ++i) {
        const size_t pair = 2 * size_t(i);
        const double d0 = m_domain[pair];
        const double d1 = m_domain[pair + 1];
        const double last = double(sizes[i] - 1);
        const bool hasEncode = m_encode.size() >= pair + 2;
        const double e0 = hasEncode ? m_encode[pair] : 0.0;
        const double e1 = hasEncode ? m_encode[pair + 1] : last;
        double e = 0;
        // A zero-width Domain leaves e at 0, which puts the input at grid point 0 whatever Encode
        // says.
        if (d1 - d0 != 0) {
            const double x = ClipNumber(inputs[i], d0, d1);
            e = e0 + (x - d0) * (e1 - e0) / (d1 - d0);
        }
        e = ClipNumber(e, 0.0, last);
        const double grid = std::floor(e);
        base += uint64_t(grid) * strides[i];
        // Only an input strictly between grid points adds a dimension to interpolate. e = 2.25
        // with last 4 gives grid 2 and fraction 0.25, while e = 4 stays at grid 4 with no
        // fraction. At most 16 dimensions means at most 65536 corners.
        if (e - grid > 0 && grid < last) {
            active[activeCount] = i;
            fractions[activeCount] = e - grid;
            ++activeCount;
        }
    }

    // Multilinear interpolation over the corners of the cell that holds the point.
    double accumulated[kMaxOutputs] = {};
    for (uint32_t corner = 0; corner < (uint32_t(1) << activeCount); ++corner) {
        double weight = 1;
        uint64_t index = base;
        for (int a = 0; a < activeCount; ++a) {
            if (corner & (uint32_t(1) << a)) {
                weight *= fractions[a];
                index += strides[active[a]];
            } else {
                weight *= 1 - fractions[a];
            }
        }
        // Each grid point holds its n outputs next to each other, so output j of point index is
        // sample index*n + j.
        for (int j = 0; j < n; ++j) accumulated[j] += weight * SampleAt(index * uint64_t(n) + uint64_t(j));
    }

    // The largest sample value, for example 255 for 8 bits. Without Decode, the Range pair maps
    // the samples, so a value of 255 with [0 1] decodes to 1.
    const double maximum = std::ldexp(1.0, bits) - 1;
    for (int j = 0; j < n; ++j) {
        const size_t pair = 2 * size_t(j);
        const bool hasDecode = m_decode.size() >= pair + 2;
        const double dec0 = hasDecode ? m_decode[pair] : m_range[pair];
        const double dec1 = hasDecode ? m_decode[pair + 1] : m_range[pair + 1];
        m_outputs[size_t(j)] = ClipToRange(j, dec0 + accumulated[j] * (dec1 - dec0) / maximum);
    }
    return true;
}

bool PDFFunction::EvaluateExponential(double x) {
    ClearOutputs();
    if (m_outputCount < 1) return false;
    // A negative x with a non-integer exponent gives NaN here, which ClipToRange turns into the
    // Range low end, or 0.
    const double t = std::pow(x, m_exponent);
    for (int j = 0; j < m_outputCount; ++j) {
        // Missing C0 and C1 entries take their defaults, 0 and 1, for every output.
        const double c0 = size_t(j) < m_c0.size() ? m_c0[size_t(j)] : 0.0;
        const double c1 = size_t(j) < m_c1.size() ? m_c1[size_t(j)] : 1.0;
        m_outputs[size_t(j)] = ClipToRange(j, c0 + t * (c1 - c0));
    }
    return true;
}

bool PDFFunction::EvaluateStitching(double x) {
    ClearOutputs();
    const size_t k = m_subFunctions.size();
    // Bounds must hold exactly k-1 entries and Encode a pair for each sub-function.
    if (m_outputCount < 1 || k < 1 || m_domain.size() < 2 || m_encode.size() < 2 * k || m_bounds.size() != k - 1)
        return false;

    const double d0 = m_domain[0];
    const double d1 = m_domain[1];
    x = ClipNumber(x, d0, d1);
    size_t i = 0;
    while (i < k - 1 && x >= m_bounds[i]) ++i;
    const double low = i == 0 ? d0 : m_bounds[i - 1];
    const double high = i == k - 1 ? d1 : m_bounds[i];
    const double e0 = m_encode[2 * i];
    const double e1 = m_encode[2 * i + 1];
    // A zero-width interval maps to its Encode start.
    const double t = high == low ? e0 : e0 + (x - low) * (e1 - e0) / (high - low);

    PDFFunction& sub = m_subFunctions[i];
    bool evaluated = false;
    switch (sub.m_functionType) {
    case 0:
        evaluated = sub.EvaluateSampled(&t, 1);
        break;
    case 2:
        evaluated = sub.EvaluateExponential(t);
        break;
    case 3:
        evaluated = sub.EvaluateStitching(t);
        break;
    default:
        break;
    }
    if (!evaluated) return false;
    // Only outputs that both functions have are copied; any further outputs stay 0.
    const int count = std::min(m_outputCount, sub.m_outputCount);
    for (int j = 0; j < count; ++j) m_outputs[size_t(j)] = ClipToRange(j, sub.m_outputs[size_t(j)]);
    return true;
}
