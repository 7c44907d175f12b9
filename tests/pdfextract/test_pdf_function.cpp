// Loading PDF functions from qpdf objects and evaluating sampled, exponential and stitching functions.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cmath>
#include <string>
#include <vector>

#include "PDFFunction.h"
#include "TestPDFBuilder.h"

namespace {

// Builds objects inside the builder's document, so stream data and indirect references resolve
// there, and gives a helper that evaluates a loaded function at several inputs.
class PDFFunctionTest : public ::testing::Test {
protected:
    QPDFObjectHandle Object(const std::string& text) { return QPDFObjectHandle::parse(&m_pdf, text); }

    QPDFObjectHandle Stream(const std::string& dictionary, const std::string& data) {
        return m_builder.stream(dictionary, data);
    }

    // Loads a dictionary and evaluates it at each input; the outputs of every evaluation, flattened.
    std::vector<double> Outputs(PDFFunction& f, const std::vector<std::vector<double>>& inputs) {
        std::vector<double> all;
        for (const auto& x : inputs) {
            // A failed evaluation is reported, but its outputs are still appended, so later values
            // keep their positions for ExpectNear.
            EXPECT_TRUE(f.Evaluate(x.data(), int(x.size())));
            all.insert(all.end(), f.outputs(), f.outputs() + f.outputCount());
        }
        return all;
    }

    testsupport::TestPDFBuilder m_builder;
    // m_builder is declared first, so it is constructed before this reference binds to its
    // document.
    QPDF& m_pdf = m_builder.pdf();
};

void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected, const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    // Requires equal lengths, then compares element by element within 1e-9. The size assertion
    // returns only from this helper, so later cases still run.
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << what << " [" << i << "]";
}

}  // namespace

TEST_F(PDFFunctionTest, ExponentialFunctions) {
    struct Case {
        const char* dictionary;
        int outputCount;
        std::vector<std::vector<double>> inputs;
        std::vector<double> outputs;
    };
    // Each output is C0 + x^N·(C1 − C0). In the second case, 1 + 0.5²·(0 − 1) = 0.75; with C0 [0.2
    // 0.4] and C1 defaulting to 1, 0.2 + 0.5·0.8 = 0.6. The third case shows that outputs are
    // clipped to Range, since 2² = 4 comes back as 1, while the fourth case, which has no Range,
    // keeps 2^2.2.
    const Case cases[] = {
        {"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0] /N 1 /Range [0 1 0 1 0 1] >>", 3,
         {{0.5}}, {0.5, 0.25, 0}},
        {"<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 2 >>", 1, {{0.5}}, {0.75}},
        {"<< /FunctionType 2 /Domain [0 1] /N 2 /Range [0 1] >>", 1, {{0.5}, {2}}, {0.25, 1}},
        // Real exponents count; the input is not clipped to Domain.
        {"<< /FunctionType 2 /Domain [0 1] /N 2.2 >>", 1, {{0.5}, {2}}, {std::pow(0.5, 2.2), std::pow(2, 2.2)}},
        // Two outputs from Range without C0 and C1: every output uses the defaults 0 and 1.
        {"<< /FunctionType 2 /Domain [0 1] /N 1 /Range [0 1 0 1] >>", 2, {{0.25}}, {0.25, 0.25}},
        // Neither Range nor C1: as many outputs as C0 (else one).
        {"<< /FunctionType 2 /Domain [0 1] /C0 [0.2 0.4] /N 1 >>", 2, {{0.5}}, {0.6, 0.7}},
        {"<< /FunctionType 2 /Domain [0 1] /N 1 >>", 1, {{0.3}}, {0.3}},
        // C1 shorter than Range: missing entries are 1.
        {"<< /FunctionType 2 /Domain [0 1] /C1 [0.5] /N 1 /Range [0 1 0 1] >>", 2, {{1}}, {0.5, 1}},
        // NaN (a negative base with a fractional exponent) becomes the low end of Range, or 0 without one.
        {"<< /FunctionType 2 /Domain [-1 1] /N 0.5 /Range [0.1 1] >>", 1, {{-1}}, {0.1}},
        {"<< /FunctionType 2 /Domain [-1 1] /N 0.5 >>", 1, {{-1}}, {0}},
    };
    for (const Case& c : cases) {
        PDFFunction f;
        f.LoadFromDictionary(Object(c.dictionary));
        // Type 2 is read from the dictionary itself, unlike in the sampled tests below, which set
        // the type after loading.
        EXPECT_EQ(f.functionType(), 2);
        ASSERT_EQ(f.outputCount(), c.outputCount) << c.dictionary;
        ExpectNear(Outputs(f, c.inputs), c.outputs, c.dictionary);
    }
}

TEST_F(PDFFunctionTest, SampledFunctionsInterpolate) {
    struct Case {
        const char* dictionary;
        std::string samples;
        std::vector<std::vector<double>> inputs;
        std::vector<double> outputs;
    };
    // Built with an explicit length so the leading zero byte is kept; constructing from the
    // literal alone would stop at it.
    const std::string ramp("\x00\xff", 2);
    // The ramp returns its input: 0.49 stays 0.49, and inputs outside Domain are clipped, so 2
    // gives 1 and −1 gives 0. Decode [1 0] flips the output, so 0.49 gives 0.51. Encode [1 0]
    // flips the sample position, so 0.25 reads position 0.75. With two inputs, sample i0 + 2·i1 is
    // read, so (0, 1) picks the third byte and (0.5, 0.5) averages all four.
    const Case cases[] = {
        {"<< /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>", ramp,
         {{0.49}, {0.5}, {0}, {1}, {2}, {-1}}, {0.49, 0.5, 0, 1, 1, 0}},
        {"<< /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Decode [1 0] >>", ramp, {{0.49}, {0.5}},
         {0.51, 0.5}},
        {"<< /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Encode [1 0] >>", ramp, {{0}, {0.25}},
         {1, 0.75}},
        // The first input varies fastest.
        {"<< /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8 >>", std::string("\x00\x40\x80\xff", 4),
         {{0, 1}, {1, 0}, {0.5, 0.5}}, {128 / 255.0, 64 / 255.0, (0 + 64 + 128 + 255) / 4.0 / 255.0}},
        // Three outputs per sample: white to red.
        {"<< /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] /BitsPerSample 8 >>",
         std::string("\xff\xff\xff\xc8\x00\x00", 6), {{0.51}},
         {(255 - 0.51 * 55) / 255, 0.49, 0.49}},
        {"<< /Domain [0 1] /Range [0 1] /Size [1] /BitsPerSample 16 >>", std::string("\x80\x00", 2), {{0.3}},
         {32768 / 65535.0}},
        {"<< /Domain [0 1] /Range [0 1] /Size [1] /BitsPerSample 32 >>", std::string("\x80\x00\x00\x00", 4),
         {{0.3}}, {2147483648.0 / 4294967295.0}},
        {"<< /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 24 >>", std::string("\x00\x00\x00\xff\xff\xff", 6),
         {{0.25}}, {0.25}},
        // Bit-packed samples: 4 bits (0, 15, 5, 10), 1 bit (1 0 1 0 0 1 0 1), 12 bits (FFF, 000).
        {"<< /Domain [0 3] /Range [0 1] /Size [4] /BitsPerSample 4 >>", std::string("\x0f\x5a", 2),
         {{0}, {1}, {2}, {3}, {2.5}}, {0, 1, 1 / 3.0, 2 / 3.0, 0.5}},
        {"<< /Domain [0 7] /Range [0 1] /Size [8] /BitsPerSample 1 >>", std::string("\xa5", 1),
         {{0}, {1}, {2}, {5}, {6}, {7}, {0.5}}, {1, 0, 1, 1, 0, 1, 0.5}},
        {"<< /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 12 >>", std::string("\xff\xf0\x00", 3),
         {{0}, {1}}, {1, 0}},
        // A flat Domain maps every input to the first sample.
        {"<< /Domain [0.5 0.5] /Range [0 1] /Size [2] /BitsPerSample 8 >>", ramp, {{0.9}}, {0}},
    };
    for (const Case& c : cases) {
        PDFFunction f;
        f.LoadFromStream(Stream(c.dictionary, c.samples));
        // None of these dictionaries carries /FunctionType; SetType(0) selects sampled evaluation
        // after loading.
        f.SetType(0);
        // sampleByteCount must equal the length of the stream data given.
        ASSERT_EQ(f.sampleByteCount(), int64_t(c.samples.size())) << c.dictionary;
        ExpectNear(Outputs(f, c.inputs), c.outputs, c.dictionary);
    }
}

TEST_F(PDFFunctionTest, UnusableSampledFunctionsGiveZeros) {
    // Each table is unusable for one reason: too few bytes (3 samples need 3 bytes, and 2 are
    // given), a size of zero, a negative size, a size too large (up to 65536 × 65536 samples), a
    // 3-bit depth, or a missing key.
    const char* dictionaries[] = {
        "<< /Domain [0 1] /Range [0 1] /Size [3] /BitsPerSample 8 >>",      // table too short
        "<< /Domain [0 1] /Range [0 1] /Size [0] /BitsPerSample 8 >>",
        "<< /Domain [0 1] /Range [0 1] /Size [-2] /BitsPerSample 8 >>",
        "<< /Domain [0 1] /Range [0 1] /Size [1e10] /BitsPerSample 8 >>",
        "<< /Domain [0 1 0 1] /Range [0 1] /Size [65536 65536] /BitsPerSample 8 >>",
        "<< /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 3 >>",
        "<< /Domain [0 1] /Range [0 1] /Size [2] >>",                       // no BitsPerSample
        "<< /Range [0 1] /Size [2] /BitsPerSample 8 >>",                    // no Domain
        "<< /Domain [0 1] /Size [2] /BitsPerSample 8 >>",                   // no Range
        "<< /Domain [0 1] /Range [0 1] /BitsPerSample 8 >>",                // no Size
    };
    for (const char* dictionary : dictionaries) {
        PDFFunction f;
        f.LoadFromStream(Stream(dictionary, std::string("\x00\xff", 2)));
        f.SetType(0);
        const double x = 0.7;
        // The call returns false, and every output reads 0.
        EXPECT_FALSE(f.Evaluate(&x, 1)) << dictionary;
        for (int j = 0; j < f.outputCount(); ++j) EXPECT_EQ(f.outputs()[j], 0.0) << dictionary;
    }
    // Two inputs against a one-input Domain.
    PDFFunction f;
    f.LoadFromStream(Stream("<< /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>", std::string("\x00\xff", 2)));
    const double two[2] = {0.5, 0.5};
    // EvaluateSampled checks the input count against Domain, which holds one pair, even when it is
    // called directly without SetType.
    EXPECT_FALSE(f.EvaluateSampled(two, 2));
}

TEST_F(PDFFunctionTest, StitchingPicksTheSubDomainAndKeepsItsOutputCount) {
    const char* pieces = "/Functions [ << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"
                         " << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> ]";
    PDFFunction f;
    f.LoadFromDictionary(Object(std::string("<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] ") +
                                pieces + " /Range [0 1] >>"));
    // One bound splits the Domain into two pieces.
    EXPECT_EQ(f.subFunctionCount(), 2);
    EXPECT_EQ(f.boundsCount(), 1);
    // 0.25 lies in [0, 0.5] and is encoded to 0.5, where the rising piece gives 0.5. 0.5 belongs
    // to the upper piece, is encoded to 0 and gives 1. 1 gives 0, and −1 is first clipped to 0.
    // The repeated 0.25 shows that no state carries from one call to the next.
    ExpectNear(Outputs(f, {{0.25}, {0.5}, {0.75}, {1}, {-1}, {0.25}}), {0.5, 1, 0.5, 0, 0, 0.5}, "two halves");
    EXPECT_EQ(f.outputCount(), 1);

    // Reversed Encode pairs, and the output count of the first piece when there is no Range.
    PDFFunction reversed;
    reversed.LoadFromDictionary(Object(
        "<< /FunctionType 3 /Domain [0 2] /Bounds [1] /Encode [1 0 0 1] /Functions ["
        " << /FunctionType 2 /C0 [0 0] /C1 [1 0.5] /N 1 >> << /FunctionType 2 /C0 [0 0] /C1 [0.5 1] /N 1 >> ] >>"));
    EXPECT_EQ(reversed.outputCount(), 2);
    // 0.25 lies in [0, 1], which Encode [1 0] maps to 0.75, giving 0.75 and 0.375. 1.5 lies in [1,
    // 2] and is mapped to 0.5, giving 0.25 and 0.5.
    ExpectNear(Outputs(reversed, {{0.25}, {1.5}}), {0.75, 0.375, 0.25, 0.5}, "reversed");

    // One function needs no bounds; nested stitching and sampled pieces evaluate too.
    PDFFunction single;
    single.LoadFromDictionary(Object("<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 2] /Range [0 1]"
                                     " /Functions [ << /FunctionType 3 /Domain [0 2] /Bounds [1] /Encode [0 1 0 1]"
                                     "   /Functions [ << /FunctionType 2 /N 1 /C0 [0] /C1 [0.5] >> "
                                     "                << /FunctionType 2 /N 1 /C0 [0.5] /C1 [1] >> ] >> ] >>"));
    EXPECT_EQ(single.subFunctionCount(), 1);
    // Encode [0 2] sends 0.25 to 0.5 in the inner function, whose first piece yields 0 + 0.5·0.5 =
    // 0.25. 0.75 goes to 1.5, which the second piece sees as 0.5, giving 0.75.
    ExpectNear(Outputs(single, {{0.25}, {0.75}}), {0.25, 0.75}, "nested");

    PDFFunction sampled;
    // Loaded without /Functions, so the pieces are supplied afterwards through SetFunctions; the
    // sampled piece is a ramp, so 0.4 comes back unchanged.
    sampled.LoadFromDictionary(Object("<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Range [0 1] >>"));
    QPDFObjectHandle functions = QPDFObjectHandle::newArray();
    functions.appendItem(Stream("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>",
                                std::string("\x00\xff", 2)));
    sampled.SetFunctions(functions);
    ExpectNear(Outputs(sampled, {{0.4}}), {0.4}, "sampled piece");
}

TEST_F(PDFFunctionTest, StitchingWithoutMatchingBoundsLoadsNothing) {
    // Two functions need exactly one bound. A missing /Bounds, an empty one and one with two
    // entries all load no pieces.
    const char* dictionaries[] = {
        "<< /FunctionType 3 /Domain [0 1] /Encode [0 1 0 1] /Range [0 1]"
        " /Functions [ << /FunctionType 2 /N 1 >> << /FunctionType 2 /N 1 >> ] >>",
        "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1 0 1] /Range [0 1]"
        " /Functions [ << /FunctionType 2 /N 1 >> << /FunctionType 2 /N 1 >> ] >>",
        "<< /FunctionType 3 /Domain [0 1] /Bounds [0.3 0.6] /Encode [0 1 0 1] /Range [0 1]"
        " /Functions [ << /FunctionType 2 /N 1 >> << /FunctionType 2 /N 1 >> ] >>",
    };
    for (const char* dictionary : dictionaries) {
        PDFFunction f;
        f.LoadFromDictionary(Object(dictionary));
        EXPECT_EQ(f.subFunctionCount(), 0) << dictionary;
        const double x = 0.5;
        EXPECT_FALSE(f.Evaluate(&x, 1)) << dictionary;
    }
    // Encode too short for the functions, and a calculator piece (pieces never get a program).
    PDFFunction shortEncode;
    // Two pieces need four Encode numbers; only two are given, so evaluation fails even though the
    // bounds match.
    shortEncode.LoadFromDictionary(Object("<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1] /Range [0 1]"
                                          " /Functions [ << /FunctionType 2 /N 1 >> << /FunctionType 2 /N 1 >> ] >>"));
    const double x = 0.7;
    EXPECT_FALSE(shortEncode.Evaluate(&x, 1));
    PDFFunction calculatorPiece;
    calculatorPiece.LoadFromDictionary(
        Object("<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Range [0 1] >>"));
    QPDFObjectHandle functions = QPDFObjectHandle::newArray();
    functions.appendItem(Stream("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "{ 0.5 }"));
    calculatorPiece.SetFunctions(functions);
    EXPECT_EQ(calculatorPiece.subFunctionCount(), 1);
    // The function is refused, and its first output is set to 0.
    EXPECT_FALSE(calculatorPiece.Evaluate(&x, 1));
    EXPECT_EQ(calculatorPiece.outputs()[0], 0.0);
}

TEST_F(PDFFunctionTest, SelfReferencesAndDeepChainsStayBounded) {
    // A stitching function that lists itself twice.
    QPDFObjectHandle self = m_pdf.makeIndirectObject(
        Object("<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Range [0 1] >>"));
    // The array lists the same indirect object twice, so loading would recurse into it with no
    // natural stop.
    self.replaceKey("/Functions", QPDFObjectHandle::newArray({self, self}));
    PDFFunction f;
    f.LoadFromDictionary(self);
    // The two entries load, but each one loads as an empty piece one level down, so evaluation
    // fails instead of recursing.
    EXPECT_EQ(f.subFunctionCount(), 2);
    EXPECT_EQ(f.subFunction(0).subFunctionCount(), 0);
    const double x = 0.25;
    EXPECT_FALSE(f.Evaluate(&x, 1));

    // Thirty levels, each listing the next one twice: 2^30 paths, cut by the depth limit.
    QPDFObjectHandle next = m_pdf.makeIndirectObject(Object("<< /FunctionType 2 /N 1 /C0 [0] /C1 [1] >>"));
    // Each level is indirect and lists the level below twice, so a walk that followed every path
    // would reach 2^30 leaves.
    for (int level = 0; level < 30; ++level) {
        QPDFObjectHandle stitch = m_pdf.makeIndirectObject(
            Object("<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Range [0 1] >>"));
        stitch.replaceKey("/Functions", QPDFObjectHandle::newArray({next, next}));
        next = stitch;
    }
    PDFFunction deep;
    deep.LoadFromDictionary(next);
    EXPECT_EQ(deep.subFunctionCount(), 2);
    // Loading stops at the depth limit, and evaluation through the cut chain fails.
    EXPECT_FALSE(deep.Evaluate(&x, 1));

    // A chain within the depth limit evaluates to its leaf.
    QPDFObjectHandle chain = Object("<< /FunctionType 2 /N 1 /C0 [0] /C1 [1] >>");
    // Wraps one leaf in kMaxDepth stitching functions made of direct objects. Each Encode [0 1]
    // passes the input through, so 0.25 reaches the rising leaf and returns 0.25; the limit
    // therefore admits at least this many levels.
    for (int level = 0; level < PDFFunction::kMaxDepth; ++level) {
        QPDFObjectHandle stitch = Object("<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Range [0 1] >>");
        stitch.replaceKey("/Functions", QPDFObjectHandle::newArray({chain}));
        chain = stitch;
    }
    PDFFunction ok;
    ok.LoadFromDictionary(chain);
    ASSERT_TRUE(ok.Evaluate(&x, 1));
    EXPECT_DOUBLE_EQ(ok.outputs()[0], 0.25);
}

TEST_F(PDFFunctionTest, LoadingReadsOnlyWellTypedKeysAndDecodedStreams) {
    PDFFunction f;
    // Every key has the wrong type: a name for /FunctionType, a number for /Domain, a string
    // inside /Range, a string for /C1 and a name for /N.
    f.LoadFromDictionary(Object("<< /FunctionType /Two /Domain 5 /Range [0 1 (x) 1] /C1 (text) /N /Big"
                                " /BitsPerSample 264 >>"));
    EXPECT_EQ(f.functionType(), 0);
    EXPECT_TRUE(f.domain().empty());
    // The string inside Range reads as 0 and the array keeps its length, so two outputs remain.
    EXPECT_EQ(f.range(), (std::vector<double>{0, 1, 0, 1}));
    EXPECT_EQ(f.outputCount(), 2);
    EXPECT_EQ(f.exponent(), 0.0);
    EXPECT_EQ(f.bitsPerSample(), 8);

    // An empty Range fixes the output count at 0 before C1 could.
    PDFFunction empty;
    empty.LoadFromDictionary(Object("<< /FunctionType 2 /Range [] /C1 [1 1] /N 1 >>"));
    EXPECT_EQ(empty.outputCount(), 0);
    const double x = 0.5;
    EXPECT_FALSE(empty.Evaluate(&x, 1));

    // Filters that qpdf decodes give samples; image filters and damaged data give none.
    PDFFunction hex;
    // qpdf decodes ASCIIHexDecode into two bytes, 0 and 255, which form a ramp that returns 0.5 at
    // 0.5.
    hex.LoadFromStream(Stream("<< /FunctionType 0 /Filter /ASCIIHexDecode /Domain [0 1] /Range [0 1] /Size [2]"
                              " /BitsPerSample 8 >>", "00 FF>"));
    EXPECT_EQ(hex.sampleByteCount(), 2);
    ASSERT_TRUE(hex.Evaluate(&x, 1));
    EXPECT_NEAR(hex.outputs()[0], 0.5, 1e-12);
    PDFFunction dct;
    // The DCT data is not decoded, so no samples load, while the /FunctionType 0 in the dictionary
    // is still read.
    dct.LoadFromStream(Stream("<< /FunctionType 0 /Filter /DCTDecode >>", "\xff\xd8\xff\xd9"));
    EXPECT_EQ(dct.sampleByteCount(), 0);
    EXPECT_EQ(dct.functionType(), 0);
    PDFFunction damaged;
    damaged.LoadFromStream(
        Stream("<< /FunctionType 4 /Filter /FlateDecode /Domain [0 1] /Range [0 1] >>", "not flate"));
    // Data that fails to inflate leaves no bytes, but the type is still read from the dictionary.
    EXPECT_EQ(damaged.sampleByteCount(), 0);
    EXPECT_EQ(damaged.functionType(), 4);

    // A calculator function from its stream.
    PDFFunction calculator;
    calculator.LoadFromStream(Stream("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "{ dup mul }"));
    // Type 4 needs BuildProgram after loading. The text between the braces becomes two tokens,
    // which square the input, so 0.5 gives 0.25.
    calculator.BuildProgram();
    ASSERT_NE(calculator.program(), nullptr);
    EXPECT_EQ(calculator.program()->tokens().size(), 2u);
    ASSERT_TRUE(calculator.Evaluate(&x, 1));
    EXPECT_DOUBLE_EQ(calculator.outputs()[0], 0.25);

    // Types other than 0, 2, 3 and 4 are not evaluated.
    PDFFunction unknown;
    unknown.LoadFromDictionary(Object("<< /FunctionType 1 /Domain [0 1] /Range [0 1] >>"));
    // Type 1 is refused, and so is a null input with a count of 0.
    EXPECT_FALSE(unknown.Evaluate(&x, 1));
    EXPECT_FALSE(unknown.Evaluate(nullptr, 0));
}
