// Colour-space arrays, tint conversion, Decode mapping and Indexed lookup of PDF images, on objects parsed
// into an empty qpdf document.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <string>

#include "PDFColorSpace.h"
#include "PDFImagePixels.h"
#include "TestPDFBuilder.h"

namespace {

using Family = PDFColorSpace::Family;

// Parse builds objects inside the builder's document, so arrays made there can hold indirect
// objects. Stream passes the dictionary and data on to the builder in the builder's own argument
// order.
class ColorSpaceTest : public ::testing::Test {
protected:
    QPDFObjectHandle Parse(const std::string& text) { return QPDFObjectHandle::parse(&pdf, text); }
    QPDFObjectHandle Stream(const std::string& data, const std::string& dictionary) {
        return builder.stream(dictionary, data);
    }
    QByteArray Bytes(std::initializer_list<int> values) {
        QByteArray out;
        for (int v : values) out.append(char(v));
        return out;
    }
    testsupport::TestPDFBuilder builder;
    // This reference is initialised after builder only because builder is declared first; swapping
    // the two declarations would bind it before the builder exists.
    QPDF& pdf = builder.pdf();
};

// made tells whether a space comes back; type is checked in every case, while components and
// family are checked only when a space is made.
struct ArrayCase {
    std::string array;
    bool made;
    Family family;
    PDFColorSpaceType type;
    uint64_t components;
};

// Traces: "[/I /RGB 1 ...]" uses abbreviated names, and with highest index 1 its lookup needs 2 ×
// 3 = 6 bytes, which it has. Highest index 255 over gray needs 256 bytes but has 1. An Indexed
// base that is itself Indexed is refused. Lab or CalRGB without a WhitePoint, and CalGray with no
// dictionary, still report their own type but take a device family. Separation and DeviceN take
// their component count from the alternate: CMYK gives 4. A non-space alternate such as 7 falls
// back to DeviceGray.
TEST_F(ColorSpaceTest, ArraysGiveSpaceTypeAndComponents) {
    const std::string fn = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
    const ArrayCase cases[] = {
        {"[/I /RGB 1 <FF000000FF00>]", true, Family::Indexed, 8, 1},
        {"[/Indexed /DeviceGray 255 <00>]", false, Family::Indexed, 8, 1},      // lookup too short
        {"[/Indexed /DeviceRGB 256 <00>]", false, Family::Indexed, 8, 1},       // highest index above 255
        {"[/Indexed /DeviceRGB -1 <000000>]", false, Family::Indexed, 8, 1},    // negative highest index
        {"[/Indexed [/Indexed /DeviceGray 0 <00>] 0 <00>]", false, Family::Indexed, 8, 1},
        {"[/Lab << /WhitePoint [0.9505 1 1.089] >>]", true, Family::Lab, 6, 3},
        {"[/Lab << /Range [-128 127 -128 127] >>]", true, Family::DeviceRGB, 6, 3},
        {"[/CalRGB << /Gamma [2.2 2.2 2.2] >>]", true, Family::DeviceRGB, 5, 3},
        {"[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]", true, Family::CalRGB, 5, 3},
        {"[/CalGray << /WhitePoint [1 1 1] /Gamma 1.8 >>]", true, Family::CalGray, 4, 1},
        {"[/CalGray]", true, Family::DeviceGray, 4, 1},
        {"[/Separation /Spot /DeviceCMYK " + fn + "]", true, Family::DeviceCMYK, 10, 4},
        {"[/DeviceN [/A /B] /DeviceRGB " + fn + "]", true, Family::DeviceRGB, 11, 3},
        {"[/Separation /Spot 7 " + fn + "]", true, Family::DeviceGray, 10, 1},
        {"[/Pattern]", false, Family::DeviceGray, 0, 0},
        {"[/DeviceRGB]", false, Family::DeviceGray, 0, 0},
    };
    for (const ArrayCase& c : cases) {
        SCOPED_TRACE(c.array);
        // type and components start at 0 in each case, so a failed parse that leaves them
        // untouched reads as 0.
        PDFColorSpaceType type = 0;
        uint64_t components = 0;
        PDFColorSpaceRef space = CreateColorSpaceFromArray(Parse(c.array), &type, &components);
        EXPECT_EQ(bool(space), c.made);
        EXPECT_EQ(type, c.type);
        if (c.made) {
            EXPECT_EQ(components, c.components);
            EXPECT_EQ(space->family, c.family);
        }
    }
    // Element 0 that is no name leaves type and components alone.
    PDFColorSpaceType type = 99;
    uint64_t components = 99;
    EXPECT_FALSE(CreateColorSpaceFromArray(Parse("[1 /DeviceRGB]"), &type, &components));
    EXPECT_EQ(type, 99);
    EXPECT_EQ(components, 99u);
}

// Missing entries keep their defaults. The fourth WhitePoint value is ignored, Gamma [2.2] fills
// only the first gamma and leaves 1 1, and six Matrix values keep the 0 0 1 tail. BlackPoint stays
// at zero, and the Lab Range defaults to -100..100 for both a and b.
TEST_F(ColorSpaceTest, ParametersFillTheirSlotsAndKeepDefaults) {
    PDFColorSpaceType type = 0;
    uint64_t components = 0;
    auto rgb = CreateColorSpaceFromArray(
        Parse("[/CalRGB << /WhitePoint [0.9 1 1.1 7] /Gamma [2.2] /Matrix [0.4 0.2 0.0 0.3 0.7 0.1] >>]"), &type,
        &components);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->whitePoint, (std::array<double, 3>{0.9, 1, 1.1}));
    EXPECT_EQ(rgb->gamma, (std::array<double, 3>{2.2, 1, 1}));
    EXPECT_EQ(rgb->matrix, (std::array<double, 9>{0.4, 0.2, 0.0, 0.3, 0.7, 0.1, 0, 0, 1}));
    EXPECT_EQ(rgb->blackPoint, (std::array<double, 3>{0, 0, 0}));
    auto lab = CreateColorSpaceFromArray(Parse("[/Lab << /WhitePoint [0.9505 1 1.089] >>]"), &type, &components);
    ASSERT_TRUE(lab);
    EXPECT_EQ(lab->range, (std::vector<double>{-100, 100, -100, 100}));
    // Component 0 is L, whose range is fixed at 0..100; components 1 and 2 read pairs from range.
    EXPECT_EQ(lab->componentRange(0), (std::pair<double, double>{0, 100}));
    EXPECT_EQ(lab->componentRange(2), (std::pair<double, double>{-100, 100}));
}

// Names are accepted with or without a slash and in abbreviated form. A failed lookup leaves
// components at 1, the value written by the earlier "G" call.
TEST_F(ColorSpaceTest, NamesAndTypes) {
    uint64_t components = 0;
    EXPECT_EQ(CreateDeviceColorSpaceAndComponentsForName("/CMYK", &components)->family, Family::DeviceCMYK);
    EXPECT_EQ(components, 4u);
    EXPECT_EQ(CreateDeviceColorSpaceAndComponentsForName("G", &components)->family, Family::DeviceGray);
    EXPECT_EQ(components, 1u);
    EXPECT_FALSE(CreateDeviceColorSpaceAndComponentsForName("/Pattern", &components));
    EXPECT_EQ(components, 1u);
    EXPECT_EQ(CreateDeviceColorSpaceForName("RGB")->componentCount, 3);
    EXPECT_EQ(CreateDeviceColorSpaceForType(3)->family, Family::DeviceCMYK);
    EXPECT_FALSE(CreateDeviceColorSpaceForType(4));
    EXPECT_FALSE(CreateColorSpaceFromICCProfile(QByteArray("not a profile")));
}

// A real profile is built from calibrated RGB parameters so that one case can be kept as ICCBased.
TEST_F(ColorSpaceTest, ICCBasedKeepsUsableProfilesAndFallsBackToTheAlternate) {
    PDFColorSpace cal;
    cal.family = Family::CalRGB;
    cal.whitePoint = {0.9505, 1, 1.089};
    cal.matrix = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505};
    const QByteArray profile = CalibratedProfile(cal);
    ASSERT_FALSE(profile.isEmpty());
    const std::string bytes(profile.constData(), size_t(profile.size()));

    struct Case {
        std::string data, dictionary;
        bool made;
        Family family;
        uint64_t components;
    } cases[] = {
        {bytes, "<< /N 3 >>", true, Family::ICCBased, 3},
        {"junk", "<< /N 3 >>", true, Family::DeviceRGB, 3},                      // refused: no Alternate → by N
        {bytes, "<< /N 4 >>", true, Family::DeviceCMYK, 4},                      // an RGB profile is not N 4
        {"junk", "<< /N 1 /Alternate /DeviceRGB >>", true, Family::DeviceRGB, 3},
        {"junk", "<< /N 2 >>", false, Family::DeviceGray, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dictionary);
        QPDFObjectHandle array = QPDFObjectHandle::newArray();
        array.appendItem(QPDFObjectHandle::newName("/ICCBased"));
        array.appendItem(Stream(c.data, c.dictionary));
        PDFColorSpaceType type = 0;
        uint64_t components = 99;
        PDFColorSpaceRef space = CreateColorSpaceFromArray(array, &type, &components);
        // The type is ICCBased even when the profile is refused or no space is made, and
        // components is overwritten from its preset 99 every time.
        EXPECT_EQ(type, kPDFColorSpaceICCBased);
        EXPECT_EQ(components, c.components);
        ASSERT_EQ(bool(space), c.made);
        if (space) {
            EXPECT_EQ(space->family, c.family);
        }
        // A kept profile holds the stream's exact bytes and a default range of 0..1 for each of
        // its three components.
        if (space && space->family == Family::ICCBased) {
            EXPECT_EQ(space->iccProfile, profile);
            EXPECT_EQ(space->range, (std::vector<double>{0, 1, 0, 1, 0, 1}));
        }
    }
    EXPECT_EQ(CreateColorSpaceFromICCProfile(profile)->componentCount, 3);
}

TEST_F(ColorSpaceTest, SelfReferencingArraysGiveNoSpace) {
    // 1: an Indexed space that is its own base; 2: a Separation that is its own alternate; 3: two arrays
    // that name each other.
    QPDFObjectHandle indexed = pdf.makeIndirectObject(QPDFObjectHandle::newArray());
    indexed.appendItem(QPDFObjectHandle::newName("/Indexed"));
    indexed.appendItem(indexed);
    indexed.appendItem(QPDFObjectHandle::newInteger(1));
    indexed.appendItem(QPDFObjectHandle::newString(std::string(6, '\xFF')));
    QPDFObjectHandle separation = pdf.makeIndirectObject(QPDFObjectHandle::newArray());
    separation.appendItem(QPDFObjectHandle::newName("/Separation"));
    separation.appendItem(QPDFObjectHandle::newName("/S"));
    separation.appendItem(separation);
    separation.appendItem(Parse("<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"));
    QPDFObjectHandle a = pdf.makeIndirectObject(QPDFObjectHandle::newArray());
    QPDFObjectHandle b = pdf.makeIndirectObject(QPDFObjectHandle::newArray());
    for (auto [self, other] : {std::pair{a, b}, std::pair{b, a}}) {
        self.appendItem(QPDFObjectHandle::newName("/DeviceN"));
        self.appendItem(Parse("[/A]"));
        self.appendItem(other);
        self.appendItem(Parse("<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"));
    }
    // b is not checked separately, because starting from a already walks the same a→b→a cycle.
    for (QPDFObjectHandle array : {indexed, separation, a}) {
        PDFColorSpaceType type = 0;
        uint64_t components = 0;
        EXPECT_FALSE(CreateColorSpaceFromArray(array, &type, &components));
    }
}

// The table is run through the tint transform: index 0 is tint 0, giving C0 = 1 1 1, which becomes
// 255 255 255. Index 1 reads 0xFF, i.e. tint 1, giving C1 = 1 0 0, which becomes 255 0 0. The base
// becomes the RGB alternate.
TEST_F(ColorSpaceTest, IndexedOverSeparationConvertsItsTable) {
    PDFColorSpaceType type = 0;
    uint64_t components = 0;
    auto space = CreateColorSpaceFromArray(
        Parse("[/Indexed [/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] "
              "/N 1 >>] 1 <00FF>]"),
        &type, &components);
    ASSERT_TRUE(space);
    EXPECT_EQ(space->base->family, Family::DeviceRGB);
    EXPECT_EQ(space->lookup, Bytes({255, 255, 255, 255, 0, 0}));
}

TEST_F(ColorSpaceTest, TintTransformsGiveAlternateBytes) {
    // A type 4 program that averages its two tints, read as a stream with Domain and Range.
    QPDFObjectHandle calculator = Stream("{ add 2 div }", "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] >>");
    // Two RGB samples, FFFFFF and C80000: tint 0 and tint 1 hit them exactly.
    QPDFObjectHandle sampled = Stream(std::string("\xFF\xFF\xFF\xC8\x00\x00", 6),
                                      "<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] "
                                      "/BitsPerSample 8 >>");
    struct Case {
        std::string array;
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"[/Separation /S /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>]",
         Bytes({0, 128, 255}), Bytes({0, 128, 255})},
        // Outputs outside the alternate's range are clamped, not wrapped.
        {"[/Separation /S /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [-1] /C1 [2] /N 1 >>]",
         Bytes({0, 255}), Bytes({0, 255})},
        // A Lab alternate: L 0..100 and a*/b* over the Range become 0..255.
        {"[/Separation /S [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>] "
         "<< /FunctionType 2 /Domain [0 1] /C0 [100 -100 100] /C1 [50 0 -100] /N 1 >>]",
         Bytes({0, 255}), Bytes({255, 0, 255, 127, 127, 0})},
        // DeviceN with a calculator: the mean of two tints.
        {"[/DeviceN [/A /B] /DeviceGray " + calculator.unparse() + "]", Bytes({255, 0, 255, 255, 7}), Bytes({127, 255})},
        // A sampled function over DeviceRGB interpolates between its samples.
        {"[/Separation /S /DeviceRGB " + sampled.unparse() + "]", Bytes({0, 255}), Bytes({255, 255, 255, 200, 0, 0})},
        // A tint transform that is neither dictionary nor stream: no outputs.
        {"[/Separation /S /DeviceGray 5]", Bytes({1, 2}), QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.array);
        QPDFObjectHandle array = Parse(c.array);
        const bool deviceN = c.array.find("DeviceN") != std::string::npos;
        auto out = deviceN ? ConvertDeviceNSamples(array, c.in) : ConvertSeparationSamples(array, c.in);
        // Even the tint transform that is not a function returns a value: an empty byte array
        // rather than nothing.
        ASSERT_TRUE(out);
        EXPECT_EQ(out->toHex().toStdString(), c.out.toHex().toStdString());
    }
    // A DeviceN with no colorant names gives nothing, and the Separation converter refuses a
    // DeviceN array.
    EXPECT_FALSE(ConvertDeviceNSamples(Parse("[/DeviceN [] /DeviceGray << /FunctionType 2 /N 1 >>]"), Bytes({1})));
    EXPECT_FALSE(ConvertSeparationSamples(Parse("[/DeviceN [/A] /DeviceGray << /FunctionType 2 /N 1 >>]"),
                                          Bytes({1})));
}

TEST_F(ColorSpaceTest, DecodeArrays) {
    QByteArray ramp;
    for (int i = 0; i < 256; ++i) ramp.append(char(i));
    // Decode [255 0] over 8-bit samples maps i to 255 - i.
    auto inverted = ApplyDecodeArray(ramp, 8, {255, 0});
    ASSERT_TRUE(inverted);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(uint8_t((*inverted)[i]), 255 - i);
    // Decode pairs apply per component in turn, so 10 maps to 10 and then to 245. The odd trailing
    // 7 is ignored, while a single value is refused below.
    auto alternating = ApplyDecodeArray(Bytes({10, 10, 10, 10}), 8, {0, 255, 255, 0, 7});
    EXPECT_EQ(*alternating, Bytes({10, 245, 10, 245}));
    // Index units for a 4-bit Indexed sample range; results outside 0..255 are clamped.
    EXPECT_EQ(*ApplyDecodeArray(Bytes({15, 0}), 4, {15, 0}), Bytes({0, 15}));
    // 255 maps to 1000, which is clamped to 255.
    EXPECT_EQ(*ApplyDecodeArray(Bytes({255}), 8, {0, 1000}), Bytes({255}));
    EXPECT_FALSE(ApplyDecodeArray(ramp, 8, {1}));

    EXPECT_EQ(ReadDecodeArray(Parse("<< /Decode [1 0 0.5] >>")), (std::vector<double>{1, 0, 0.5}));
    // Only the full key /Decode is read; /D gives nothing. An odd-length array is returned as
    // written.
    EXPECT_FALSE(ReadDecodeArray(Parse("<< /D [1 0] >>")));
}

TEST_F(ColorSpaceTest, IndexedExpansion) {
    PDFColorSpaceType type = 0;
    uint64_t components = 0;
    std::string table;
    // Sixteen RGB entries, each made of distinct bytes, so any mix-up shows.
    for (int i = 0; i < 16; ++i) table += std::string{char(i), char(16 * i), char(255 - i)};
    QPDFObjectHandle array = Parse("[/Indexed /DeviceRGB 15 <>]");
    array.setArrayItem(3, QPDFObjectHandle::newString(table));
    auto space = CreateColorSpaceFromArray(array, &type, &components);
    ASSERT_TRUE(space);
    auto entry = [&](int i) { return QByteArray(table.data() + 3 * i, 3); };
    // Each input byte is one sample, and only its low bits count. 255 at 4 bits is index 15, 170
    // at 2 bits is index 2, and 254 at 1 bit is index 0. Index 200 at 8 bits lies above the
    // highest index 15 and is clamped to entry 15.
    EXPECT_EQ(*ExpandIndexedSamples(*space, 4, Bytes({255, 0})), entry(15) + entry(0));
    EXPECT_EQ(*ExpandIndexedSamples(*space, 2, Bytes({170})), entry(2));
    EXPECT_EQ(*ExpandIndexedSamples(*space, 1, Bytes({255, 254})), entry(1) + entry(0));
    EXPECT_EQ(*ExpandIndexedSamples(*space, 8, Bytes({200})), entry(15));  // above the highest index
    // 16-bit samples and any space that is not Indexed are refused.
    EXPECT_FALSE(ExpandIndexedSamples(*space, 16, Bytes({1, 2})));
    EXPECT_FALSE(ExpandIndexedSamples(*CreateDeviceColorSpaceForName("G"), 8, Bytes({1})));
}

}  // namespace
