// Reading PDF function objects through qpdf. Types are checked before every read (qpdf only warns on
// wrong-type access), and loads of stitching functions are bounded in depth and in records and refuse
// objects already on the path.
#include "PDFFunction.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <exception>
#include <stdexcept>

struct PDFFunction::LoadContext {
    int depth = 0;
    int records = 1;
    int64_t sampleBytes = 0;  // decoded bytes stored by this load so far
    std::vector<QPDFObjGen> path;  // indirect objects being loaded, outermost first
};

namespace {

// Collects decoded bytes and stops the decoding once they pass a limit.
class CappedBytes final : public Pipeline {
public:
    explicit CappedBytes(size_t limit) : Pipeline("function data", nullptr), m_limit(limit) {}
    void write(unsigned char const* data, size_t length) override {
        if (length > m_limit - bytes.size()) throw std::length_error("function data too large");
        bytes.insert(bytes.end(), data, data + length);
    }
    void finish() override {}
    std::vector<uint8_t> bytes;

private:
    size_t m_limit;
};

// The numbers of an array; an element that is no number counts as 0.
std::vector<double> Numbers(QPDFObjectHandle array) {
    std::vector<double> values;
    const int count = array.getArrayNItems();
    values.reserve(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        QPDFObjectHandle item = array.getArrayItem(i);
        values.push_back(item.isNumber() ? item.getNumericValue() : 0.0);
    }
    return values;
}

bool ArrayFor(QPDFObjectHandle& dictionary, const char* key, QPDFObjectHandle& out) {
    if (!dictionary.hasKey(key)) return false;
    out = dictionary.getKey(key);
    return out.isArray();
}

}  // namespace

void PDFFunction::LoadFromDictionary(QPDFObjectHandle dictionary) {
    LoadContext context;
    if (dictionary.isIndirect()) context.path.push_back(dictionary.getObjGen());
    try {
        Load(dictionary, context);
    } catch (const std::exception&) {
        // A damaged object: keep what was read.
    }
}

void PDFFunction::LoadFromStream(QPDFObjectHandle stream) {
    LoadContext context;
    if (stream.isIndirect()) context.path.push_back(stream.getObjGen());
    try {
        if (!stream.isStream()) return;
        LoadData(stream, context);
        Load(stream.getDict(), context);
    } catch (const std::exception&) {
    }
}

void PDFFunction::LoadStreamData(QPDFObjectHandle stream) {
    LoadContext context;
    try {
        LoadData(stream, context);
    } catch (const std::exception&) {
    }
}

void PDFFunction::SetFunctions(QPDFObjectHandle array) {
    LoadContext context;
    try {
        LoadFunctions(array, context);
    } catch (const std::exception&) {
    }
}

void PDFFunction::LoadData(QPDFObjectHandle stream, LoadContext& context) {
    if (!stream.isStream() || context.sampleBytes >= kMaxSampleBytes) return;
    CappedBytes sink(size_t(kMaxSampleBytes - context.sampleBytes));
    bool attempted = false;
    bool ok = false;
    try {
        ok = stream.pipeStreamData(&sink, &attempted, 0, qpdf_dl_specialized, true);
    } catch (const std::exception&) {
        ok = false;
    }
    // Only completely decoded bytes are samples: a stream left raw (an image filter) or cut short is not.
    if (!ok || !attempted || sink.bytes.empty()) return;
    context.sampleBytes += int64_t(sink.bytes.size());
    m_samples = std::move(sink.bytes);
}

void PDFFunction::Load(QPDFObjectHandle dictionary, LoadContext& context) {
    if (!dictionary.isDictionary()) return;
    QPDFObjectHandle value;
    if (dictionary.hasKey("/FunctionType")) {
        value = dictionary.getKey("/FunctionType");
        if (value.isInteger())
            m_functionType = int32_t(std::clamp<long long>(value.getIntValue(), INT32_MIN, INT32_MAX));
    }
    if (ArrayFor(dictionary, "/Domain", value)) SetDomain(Numbers(value));
    if (ArrayFor(dictionary, "/Range", value)) SetRange(Numbers(value));
    if (dictionary.hasKey("/BitsPerSample")) {
        value = dictionary.getKey("/BitsPerSample");
        if (value.isInteger()) m_bitsPerSample = uint8_t(value.getIntValue() & 0xFF);
    }
    if (ArrayFor(dictionary, "/Encode", value)) SetEncode(Numbers(value));
    if (ArrayFor(dictionary, "/Decode", value)) SetDecode(Numbers(value));
    if (ArrayFor(dictionary, "/Size", value)) SetSize(Numbers(value));
    if (ArrayFor(dictionary, "/C0", value)) SetC0(Numbers(value));
    if (ArrayFor(dictionary, "/C1", value)) SetC1(Numbers(value));
    if (ArrayFor(dictionary, "/Bounds", value)) SetBounds(Numbers(value));
    if (ArrayFor(dictionary, "/Functions", value)) LoadFunctions(value, context);
    if (dictionary.hasKey("/N")) {
        value = dictionary.getKey("/N");
        // Real exponents such as 2.2 are common; integers and reals are both read.
        if (value.isNumber()) m_exponent = value.getNumericValue();
    }

    // Output counts that neither Range nor C1 fixed: the defaults of exponential and stitching functions.
    if (!m_outputCountFixed && m_functionType == 2)
        FixOutputCount(m_c0.empty() ? 1 : int(std::min(m_c0.size(), size_t(kMaxOutputs))));
    if (!m_outputCountFixed && m_functionType == 3 && !m_subFunctions.empty())
        FixOutputCount(m_subFunctions.front().outputCount());
}

void PDFFunction::LoadFunctions(QPDFObjectHandle array, LoadContext& context) {
    if (!array.isArray()) return;
    const int k = array.getArrayNItems();
    if (k <= 0) return;
    m_subFunctions.clear();
    // A stitching function needs one bound fewer than it has functions; otherwise there is nothing to stitch.
    if (size_t(k) != m_bounds.size() + 1) return;
    if (context.depth + 1 > kMaxDepth) return;
    if (context.records + k > kMaxRecordsPerLoad) return;
    context.records += k;

    m_subFunctions.resize(size_t(k));
    ++context.depth;
    for (int i = 0; i < k; ++i) {
        QPDFObjectHandle element = array.getArrayItem(i);
        PDFFunction& sub = m_subFunctions[size_t(i)];
        const bool indirect = element.isIndirect();
        if (indirect) {
            const QPDFObjGen id = element.getObjGen();
            // A function that contains itself keeps an empty record here.
            if (std::find(context.path.begin(), context.path.end(), id) != context.path.end()) continue;
            context.path.push_back(id);
        }
        if (element.isStream()) {
            sub.LoadData(element, context);
            sub.Load(element.getDict(), context);
        } else if (element.isDictionary()) {
            sub.Load(element, context);
        }
        if (indirect) context.path.pop_back();
    }
    --context.depth;
}
