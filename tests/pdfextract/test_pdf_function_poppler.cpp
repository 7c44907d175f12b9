// Our tint transforms against poppler's: a 256 x 1 Separation or DeviceN image whose samples run through
// every value is converted to RGB by pdfimages -png, and each pixel must match our evaluation of the same
// function within 2 of 255.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <string>

#include "PDFFunction.h"
#include "TestPDFBuilder.h"
#include "TestSupport.h"

namespace {

// With empty streamData, the function is written as an indirect dictionary, as the type 2 and type
// 3 cases below are; otherwise it is written as a stream with those bytes.
struct TintCase {
    const char* name;
    int inputs;                // 1: Separation, 2: DeviceN
    const char* dictionary;    // the function's dictionary
    std::string streamData;    // non-empty: the function is a stream with these bytes
};

// Sample i of the image: one input runs 0..255; with two, the second runs backwards at a third of the pace.
std::string ImageSamples(int inputs) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes += char(i);
        // Integer division: for i = 4 the pair is 4 and 255 − 1 = 254, and the second input falls
        // from 255 to 255 − 85 = 170 at i = 255.
        if (inputs == 2) bytes += char(255 - i / 3);
    }
    return bytes;
}

QPDFObjectHandle MakeFunction(testsupport::TestPDFBuilder& builder, const TintCase& c) {
    if (c.streamData.empty()) return builder.pdf().makeIndirectObject(QPDFObjectHandle::parse(&builder.pdf(), c.dictionary));
    return builder.stream(c.dictionary, c.streamData);
}

bool WriteTintImagePDF(const TintCase& c, const std::string& path) {
    testsupport::TestPDFBuilder builder;
    // The space array has no tint transform yet; it is appended below as the fourth entry, which
    // is read back at index 3.
    const std::string space = c.inputs == 1 ? "[/Separation /Spot /DeviceRGB]" : "[/DeviceN [/SpotA /SpotB] /DeviceRGB]";
    QPDFObjectHandle image = builder.image(
        "<< /Width 256 /Height 1 /BitsPerComponent 8 /ColorSpace " + space + " >>", ImageSamples(c.inputs));
    image.getDict().getKey("/ColorSpace").appendItem(MakeFunction(builder, c));
    testsupport::TestPDFPage page;
    page.media = QRectF(0, 0, 256, 1);
    // Scales the unit image to fill the 256 × 1 media box.
    page.content = "q 256 0 0 1 0 0 cm /Im0 Do Q";
    page.xobjects = {{"/Im0", image}};
    builder.addPage(page);
    return builder.write(QString::fromStdString(path));
}

// Our function, loaded from the written file as the extractor will load it.
int MaxDifferenceFromPoppler(const TintCase& c, const QString& folder) {
    const std::string path = (folder + "/tint.pdf").toStdString();
    WriteTintImagePDF(c, path);
    // qpdf --check must accept the written file.
    const auto check = testsupport::RunTool("qpdf", {"--check", QString::fromStdString(path)});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    const auto extract = testsupport::RunTool("pdfimages", {"-png", QString::fromStdString(path), folder + "/img"});
    EXPECT_EQ(extract.exitCode, 0) << extract.err.toStdString();
    // pdfimages names the first image it writes img-000.png, after the img prefix.
    const QImage rendered(folder + "/img-000.png");
    EXPECT_EQ(rendered.width(), 256);
    // 999 is far above the allowed 2, so a missing image or one of the wrong width also fails the
    // caller's check.
    if (rendered.width() != 256) return 999;

    QPDF pdf;
    // The function is read back from the written file rather than taken from the builder, so it
    // goes through the same round trip as the file pdfimages reads.
    pdf.processFile(path.c_str());
    QPDFObjectHandle page = pdf.getAllPages().at(0);
    QPDFObjectHandle image = page.getKey("/Resources").getKey("/XObject").getKey("/Im0");
    QPDFObjectHandle function = image.getDict().getKey("/ColorSpace").getArrayItem(3);
    PDFFunction f;
    if (function.isStream())
        f.LoadFromStream(function);
    else
        f.LoadFromDictionary(function);
    // Calculator functions need their program built before Evaluate.
    if (f.functionType() == 4) f.BuildProgram();
    EXPECT_EQ(f.outputCount(), 3);

    const std::string samples = ImageSamples(c.inputs);
    int worst = 0;
    for (int x = 0; x < 256; ++x) {
        double inputs[2];
        // Samples are interleaved per pixel, so input k of pixel x is byte x·inputs + k, scaled
        // from 0..255 to 0..1.
        for (int k = 0; k < c.inputs; ++k) inputs[k] = uint8_t(samples[size_t(x * c.inputs + k)]) / 255.0;
        EXPECT_TRUE(f.Evaluate(inputs, c.inputs));
        const QRgb theirs = rendered.pixel(x, 0);
        const int channels[3] = {qRed(theirs), qGreen(theirs), qBlue(theirs)};
        for (int j = 0; j < 3; ++j) {
            // Outputs are clipped to 0..1, scaled to 255 and rounded, then compared channel by
            // channel; worst keeps the largest difference over all pixels and channels.
            const int ours = int(std::lround(std::clamp(f.outputs()[j], 0.0, 1.0) * 255));
            worst = std::max(worst, std::abs(ours - channels[j]));
        }
    }
    return worst;
}

}  // namespace

TEST(PDFFunctionAgainstPoppler, TintTransformsMatchPdfimages) {
    const TintCase cases[] = {
        {"exponential", 1, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0.1] /C1 [1 0.6 0.9] /N 2.2 >>", ""},
        {"sampled two-point ramp", 1,
         "<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] /BitsPerSample 8 >>",
         std::string("\xff\xff\xff\xc8\x00\x00", 6)},
        {"sampled 4-bit", 1, "<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [5] /BitsPerSample 4 >>",
         std::string("\x0f\x5a\xc3\x96\x3c\x69\xf0\x12", 8)},
        {"sampled 16-bit with Encode and Decode", 1,
         "<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [3] /BitsPerSample 16"
         " /Encode [2 0] /Decode [0 1 1 0 0.2 0.8] >>",
         std::string("\x00\x00\x80\x00\xff\xff\x12\x34\x56\x78\x9a\xbc\xff\xff\x00\x00\x7f\xff", 18)},
        {"stitching", 1,
         "<< /FunctionType 3 /Domain [0 1] /Bounds [0.4] /Encode [0 1 1 0] /Range [0 1 0 1 0 1] /Functions ["
         " << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0.2] /N 1 >>"
         " << /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [1 0 1] /N 2 >> ] >>",
         ""},
        {"calculator arithmetic", 1, "<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1] >>",
         "{ dup dup mul 1 index 0.5 mul 3 2 roll 1 exch sub }"},
        {"calculator trigonometry and ifelse", 1, "<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1] >>",
         "{ 360 mul sin 2 div 0.5 add dup 0.6 gt { 1 } { 0 } ifelse 0.3 }"},
        {"calculator on two inputs", 2, "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] >>",
         "{ 2 copy add 2 div 3 1 roll 2 copy mul 3 1 roll sub abs }"},
        {"sampled on two inputs", 2,
         "<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Size [2 2] /BitsPerSample 8 >>",
         std::string("\x00\x00\x00\xff\x00\x00\x00\xff\x00\xff\xff\xff", 12)},
    };
    for (const TintCase& c : cases) {
        // A fresh folder for each case, since the file names tint.pdf and img-000.png are fixed.
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        EXPECT_LE(MaxDifferenceFromPoppler(c, folder.path()), 2) << c.name;
    }
}
