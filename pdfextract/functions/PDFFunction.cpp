// The PDF function record: its number arrays, output count and the choice of evaluation.
#include "PDFFunction.h"

#include <algorithm>
#include <cmath>

PDFFunction::PDFFunction() = default;
PDFFunction::~PDFFunction() = default;
PDFFunction::PDFFunction(PDFFunction&&) noexcept = default;
PDFFunction& PDFFunction::operator=(PDFFunction&&) noexcept = default;

// Once fixed, later SetRange or SetC1 calls leave the count alone. The count is clamped to
// 0..kMaxOutputs, so 40 becomes 32, and the outputs are resized to that many zeros.
void PDFFunction::FixOutputCount(int count) {
    m_outputCountFixed = true;
    m_outputCount = std::clamp(count, 0, kMaxOutputs);
    m_outputs.assign(size_t(m_outputCount), 0.0);
}

void PDFFunction::ClearOutputs() { std::fill(m_outputs.begin(), m_outputs.end(), 0.0); }

// Range pair j sits at indices 2j and 2j+1; for j = 1 a Range of 4 numbers gives [2] and [3]. When
// the pair is missing, the value passes unclipped, except that NaN becomes 0.
double PDFFunction::ClipToRange(int j, double value) const {
    const size_t low = 2 * size_t(j);
    if (low + 1 >= m_range.size()) return std::isnan(value) ? 0.0 : value;
    if (std::isnan(value)) return m_range[low];
    return std::min(std::max(value, m_range[low]), m_range[low + 1]);
}

void PDFFunction::SetDomain(const std::vector<double>& values) {
    if (!values.empty()) m_domain = values;
}

void PDFFunction::SetRange(const std::vector<double>& values) {
    // Even an empty array fixes the count, at 0. Six numbers give 3 outputs, and an odd count of 5
    // gives 2.
    if (!m_outputCountFixed) FixOutputCount(int(std::min<size_t>(values.size() / 2, size_t(kMaxOutputs))));
    if (!values.empty()) m_range = values;
}

void PDFFunction::SetEncode(const std::vector<double>& values) {
    if (!values.empty()) m_encode = values;
}

void PDFFunction::SetDecode(const std::vector<double>& values) {
    if (!values.empty()) m_decode = values;
}

void PDFFunction::SetSize(const std::vector<double>& values) {
    if (!values.empty()) m_size = values;
}

void PDFFunction::SetC0(const std::vector<double>& values) {
    if (!values.empty()) m_c0 = values;
}

void PDFFunction::SetC1(const std::vector<double>& values) {
    // C1 gives one output per entry, capped at kMaxOutputs.
    if (!m_outputCountFixed) FixOutputCount(int(std::min<size_t>(values.size(), size_t(kMaxOutputs))));
    if (!values.empty()) m_c1 = values;
}

void PDFFunction::SetBounds(const std::vector<double>& values) {
    if (!values.empty()) m_bounds = values;
}

// Any program is dropped so that a type 4 function parses the new text again on its next Evaluate.
// More than kMaxSampleBytes is cut to that size.
void PDFFunction::SetSamples(const uint8_t* bytes, int64_t count) {
    m_program.reset();  // a program belongs to the text it was parsed from
    if (!bytes || count <= 0) {
        m_samples.clear();
        return;
    }
    m_samples.assign(bytes, bytes + std::min(count, kMaxSampleBytes));
}

void PDFFunction::BuildProgram() {
    m_program = std::make_unique<PSProgram>(m_samples.data(), int64_t(m_samples.size()));
    m_program->Parse();
}

// Types 2 and 3 read only inputs[m - 1]; types 0 and 4 read all m inputs.
bool PDFFunction::Evaluate(const double* inputs, int m) {
    if (!inputs || m < 1) {
        ClearOutputs();
        return false;
    }
    switch (m_functionType) {
    case 0:
        return EvaluateSampled(inputs, m);
    case 2:
        return EvaluateExponential(inputs[m - 1]);
    case 3:
        return EvaluateStitching(inputs[m - 1]);
    case 4:
        if (!m_program) BuildProgram();
        return EvaluateCalculator(inputs, m);
    default:
        ClearOutputs();
        return false;
    }
}
