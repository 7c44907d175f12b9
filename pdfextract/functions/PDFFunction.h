#pragma once
// One PDF function object (FunctionType 0 sampled, 2 exponential, 3 stitching, 4 PostScript calculator),
// read from a dictionary or a stream, and its evaluation. Used for the tint transforms of Separation and
// DeviceN colour spaces.
//
// Use:
//     PDFFunction f;
//     f.LoadFromStream(stream);                  // or LoadFromDictionary(dict)
//     if (f.functionType() == 4) f.BuildProgram();
//     const int n = f.outputCount();            // fixed once loaded; evaluations never change it
//     if (f.Evaluate(inputs, m)) use(f.outputs(), n);
// The individual evaluations (EvaluateSampled, EvaluateExponential, EvaluateStitching, EvaluateCalculator)
// may be called directly instead of Evaluate; each answers whether the function could be evaluated.
//
// Outputs: outputCount() values in outputs(), set to 0 at the start of every evaluation, so values that an
// evaluation does not write (a short program, an unusable function) are 0. Outputs with a Range are clipped
// to it; outputs without one may lie anywhere (type 2 without Range), but are never NaN.
//
// The number of outputs n comes from the first of Range (n = count / 2) and C1 (n = count) that the
// dictionary holds; a type 2 function with neither has as many outputs as C0 (1 without C0), a type 3
// function without Range as many as its first sub-function. n is at most kMaxOutputs.
//
// Hostile input: every array is read with its count, so short Domain, Size, Encode, Decode, Range, C0, C1 or
// Bounds arrays and short sample tables make a function unusable (outputs 0) rather than read past their
// ends. Sample tables and programs are limited in size, stitching functions in depth (kMaxDepth) and in the
// number of records one load may create, and a function that lists itself (directly or further down) gets
// an empty record in place of the repeated one.
//
// Sampled functions interpolate multilinearly between samples of 1, 2, 4, 8, 12, 16, 24 or 32 bits (the
// first input varies fastest through the table). Exponential functions do not clip their input to Domain.
// Stitching functions pick the sub-domain by Bounds (the last interval closed), map the input through its
// Encode pair and evaluate sub-functions of types 0, 2 and 3; others contribute zeros.
//
// Threads: a function is used by one thread at a time (evaluation writes outputs and the calculator's
// stack); different functions may be evaluated on different threads.

#include <cstdint>
#include <memory>
#include <vector>

#include "PSCalculatorStack.h"
#include "PSProgram.h"

class QPDFObjectHandle;

class PDFFunction {
public:
    static constexpr int kMaxOutputs = 32;
    static constexpr int kMaxSampledInputs = 16;
    static constexpr int kMaxDepth = 8;
    static constexpr int kMaxRecordsPerLoad = 1024;
    static constexpr int64_t kMaxSampleBytes = 64 * 1024 * 1024;

    PDFFunction();
    ~PDFFunction();
    PDFFunction(PDFFunction&&) noexcept;
    PDFFunction& operator=(PDFFunction&&) noexcept;
    PDFFunction(const PDFFunction&) = delete;
    PDFFunction& operator=(const PDFFunction&) = delete;

    // Loading (PDFFunctionLoad.cpp). An absent key, or one of another type, leaves its field as it was.
    // qpdf exceptions from damaged files are caught: what was read so far stays.
    void LoadFromDictionary(QPDFObjectHandle dictionary);
    // LoadStreamData, then LoadFromDictionary on the stream's dictionary.
    void LoadFromStream(QPDFObjectHandle stream);
    // The stream's fully decoded bytes become the samples; nothing is stored when the stream cannot be
    // decoded completely (an image filter, a damaged stream) or decodes to more than kMaxSampleBytes.
    void LoadStreamData(QPDFObjectHandle stream);
    // Functions of a stitching function, read only when Bounds holds one entry fewer than the array.
    void SetFunctions(QPDFObjectHandle array);

    // Number arrays: an empty array stores nothing, except that Range and C1 still fix the output count
    // when it is not fixed yet.
    void SetDomain(const std::vector<double>& values);
    void SetRange(const std::vector<double>& values);
    void SetEncode(const std::vector<double>& values);
    void SetDecode(const std::vector<double>& values);
    void SetSize(const std::vector<double>& values);
    void SetC0(const std::vector<double>& values);
    void SetC1(const std::vector<double>& values);
    void SetBounds(const std::vector<double>& values);
    void SetType(int32_t type) { m_functionType = type; }
    void SetExponent(double exponent) { m_exponent = exponent; }
    // Copies bytes as the samples (the sample table of type 0, the program text of type 4); drops the program.
    void SetSamples(const uint8_t* bytes, int64_t count);

    // Parses the samples as the calculator program of a type 4 function (replacing any earlier program).
    void BuildProgram();

    // Evaluates by functionType: 0 sampled and 4 calculator on all m inputs, 2 exponential and 3 stitching
    // on the last input (as a DeviceN tint transform hands them); builds a type 4 program on first use.
    // False, with outputs 0, for other types, no inputs or an unusable function.
    bool Evaluate(const double* inputs, int m);
    bool EvaluateSampled(const double* inputs, int m);
    bool EvaluateExponential(double x);
    bool EvaluateStitching(double x);
    bool EvaluateCalculator(const double* inputs, int m);  // PSProgramExecute.cpp

    int32_t functionType() const { return m_functionType; }
    int bitsPerSample() const { return m_bitsPerSample; }
    double exponent() const { return m_exponent; }
    int outputCount() const { return m_outputCount; }
    const double* outputs() const { return m_outputs.data(); }
    int subFunctionCount() const { return int(m_subFunctions.size()); }
    const PDFFunction& subFunction(int index) const { return m_subFunctions[size_t(index)]; }
    int boundsCount() const { return int(m_bounds.size()); }
    int64_t sampleByteCount() const { return int64_t(m_samples.size()); }
    const PSProgram* program() const { return m_program.get(); }
    const std::vector<double>& domain() const { return m_domain; }
    const std::vector<double>& range() const { return m_range; }

private:
    struct LoadContext;
    void Load(QPDFObjectHandle dictionary, LoadContext& context);
    void LoadData(QPDFObjectHandle stream, LoadContext& context);
    void LoadFunctions(QPDFObjectHandle array, LoadContext& context);
    void FixOutputCount(int count);
    void ClearOutputs();
    // Clips outputs[j] to Range pair j when Range has it; NaN becomes the low end (or 0 without Range).
    double ClipToRange(int j, double value) const;
    double SampleAt(uint64_t index) const;

    std::vector<uint8_t> m_samples;
    int32_t m_functionType = 0;
    uint8_t m_bitsPerSample = 0;
    std::vector<double> m_domain;
    std::vector<double> m_range;
    std::vector<double> m_size;
    std::vector<double> m_encode;
    std::vector<double> m_decode;
    std::vector<double> m_c0;
    std::vector<double> m_c1;
    double m_exponent = 0;
    std::vector<double> m_bounds;
    std::vector<PDFFunction> m_subFunctions;
    int m_outputCount = 0;
    bool m_outputCountFixed = false;
    std::vector<double> m_outputs;
    std::unique_ptr<PSProgram> m_program;
    std::unique_ptr<PSCalculatorStack> m_stack;
};
