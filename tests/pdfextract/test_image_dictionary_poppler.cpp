// Decoded PDF images against poppler's: a page of images in Indexed, Separation, DeviceN, Lab and packed
// gray spaces (and a CCITT G4 image made by tiff2pdf) is extracted by pdfimages -png, and each of our
// decodings must match its PNG within a small tolerance.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <QImage>
#include <QTemporaryDir>

#include <string>

#include "ColorConversion.h"
#include "PDFImageDecoding.h"
#include "TestPDFBuilder.h"
#include "TestSupport.h"

namespace {

// tolerance is the largest channel difference allowed against poppler's PNG.
struct PeerImage {
    const char* name;
    std::string dictionary;
    std::string data;
    int tolerance;
};

// Wraps at 256 through & 0xFF.
std::string Ramp(int count, int step) {
    std::string out;
    for (int i = 0; i < count; ++i) out += char((i * step) & 0xFF);
    return out;
}

// The largest difference of any RGB channel between our image and poppler's PNG; 999 on a size mismatch.
int MaxDifference(const RasterImage& ours, const QImage& theirs) {
    // Every model is converted to sRGB first, so it can be compared with the RGB of the PNG; a
    // failed conversion also returns 999 and fails the check.
    std::optional<RasterImage> rgb = ConvertToSRGB(ours);
    if (!rgb || theirs.width() != ours.width || theirs.height() != ours.height) return 999;
    // RGB888 gives 3 bytes per pixel, the same layout as the converted rows.
    const QImage peer = theirs.convertToFormat(QImage::Format_RGB888);
    int worst = 0;
    for (int y = 0; y < ours.height; ++y)
        for (int x = 0; x < ours.width * 3; ++x)
            worst = std::max(worst, std::abs(int(rgb->row(y)[x]) - int(peer.constScanLine(y)[x])));
    return worst;
}

TEST(ImageDictionaryPoppler, ImagesMatchPdfimages) {
    std::string table;
    for (int i = 0; i < 16; ++i) table += std::string{char(i * 16), char(255 - i * 8), char(i * 3)};
    const std::string tableHex = QByteArray::fromStdString(table).toHex().toStdString();
    std::string deviceN;
    for (int i = 0; i < 64; ++i) deviceN += std::string{char(i * 4), char(255 - i * 3)};
    std::string lab;
    for (int i = 0; i < 64; ++i) lab += std::string{char(40 + i * 3), char(100 + i), char(160 - i)};  // within the sRGB gamut
    // SAMPLED and CALC are placeholders for function streams swapped in below. The 4-bit Indexed
    // rows hold 5 nibbles each and end in a pad nibble, as in 01 23 40; palette lookups are exact,
    // hence tolerance 0.
    const PeerImage images[] = {
        {"Indexed 4-bit width 5", "<< /Width 5 /Height 3 /BitsPerComponent 4 /ColorSpace [/Indexed /DeviceRGB 15 <" +
                                      tableHex + ">] >>",
         "\x01\x23\x40\x56\x78\x90\xAB\xCD\xE0", 0},
        {"Separation sampled", "<< /Width 64 /Height 1 /BitsPerComponent 8 /ColorSpace [/Separation /S /DeviceRGB SAMPLED] >>",
         Ramp(64, 4), 2},
        {"Separation Decode [1 0]",
         "<< /Width 64 /Height 1 /BitsPerComponent 8 /Decode [1 0] /ColorSpace [/Separation /S /DeviceRGB << /FunctionType 2 "
         "/Domain [0 1] /C0 [1 1 1] /C1 [0 0.4 1] /N 1 >>] >>",
         Ramp(64, 4), 2},
        {"DeviceN calculator", "<< /Width 64 /Height 1 /BitsPerComponent 8 /ColorSpace [/DeviceN [/A /B] /DeviceRGB CALC] >>", deviceN, 2},
        {"Lab", "<< /Width 64 /Height 1 /BitsPerComponent 8 /ColorSpace [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] "
                ">>] >>",
         lab, 6},
        {"gray 1-bit width 10", "<< /Width 10 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray >>",
         "\xA5\x40\x3C\xC0", 0},
    };

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = (folder.path() + "/images.pdf").toStdString();
    {
        testsupport::TestPDFBuilder builder;
        // Two samples of three outputs: tint 0 gives white and tint 1 gives red 0xC8 with no green
        // or blue.
        const QPDFObjectHandle sampled = builder.stream(
            "<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] /BitsPerSample 8 >>",
            std::string("\xFF\xFF\xFF\xC8\x00\x00", 6));
        // Traced for inputs a and b: "2 copy add 2 div" leaves a b (a+b)/2; "3 1 roll exch" leaves
        // (a+b)/2 b a; if a > 0.5 then b is dropped for 1, otherwise b becomes 0.2 b; 0.5 is then
        // pushed, giving three RGB outputs.
        const QPDFObjectHandle calculator =
            builder.stream("<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] >>",
                           "{ 2 copy add 2 div 3 1 roll exch 0.5 gt { pop 1 } { 0.2 mul } ifelse 0.5 }");
        testsupport::TestPDFPage page;
        page.media = QRectF(0, 0, 200, 200);
        int index = 0;
        for (const PeerImage& image : images) {
            std::string dictionary = image.dictionary;
            // Only the first occurrence of each token is replaced, by the function stream's
            // unparsed form, an indirect reference.
            for (auto [token, object] : {std::pair{"SAMPLED", sampled}, std::pair{"CALC", calculator}}) {
                const size_t at = dictionary.find(token);
                if (at != std::string::npos) dictionary.replace(at, std::string(token).size(), object.unparse());
            }
            const std::string name = "/Im" + std::to_string(index);
            page.xobjects[name] = builder.image(dictionary, image.data);
            // Each image is drawn 50 × 20 at y = 10 + 30 × index, so all six fit on the 200-point
            // page; pdfimages numbers its files in drawing order, which the check below relies on.
            page.content += "q 50 0 0 20 10 " + std::to_string(10 + 30 * index) + " cm " + name + " Do Q\n";
            ++index;
        }
        builder.addPage(page);
        ASSERT_TRUE(builder.write(QString::fromStdString(path)));
    }
    // A failed check is reported with qpdf's output but does not stop the test.
    const auto check = testsupport::RunTool("qpdf", {"--check", QString::fromStdString(path)});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    const auto extract = testsupport::RunTool("pdfimages", {"-png", QString::fromStdString(path), folder.path() + "/img"});
    ASSERT_EQ(extract.exitCode, 0) << extract.err.toStdString();

    QPDF pdf;
    pdf.processFile(path.c_str());
    QPDFObjectHandle firstPage = pdf.getAllPages().at(0);
    QPDFObjectHandle xobjects = firstPage.getKey("/Resources").getKey("/XObject");
    for (int i = 0; i < int(std::size(images)); ++i) {
        SCOPED_TRACE(images[i].name);
        QPDFObjectHandle stream = xobjects.getKey("/Im" + std::to_string(i));
        // Default settings: no alpha and no page colour spaces, which these dictionaries do not
        // need.
        std::optional<RasterImage> ours = DecodePDFImage({}, stream.getDict(), stream);
        ASSERT_TRUE(ours);
        // Zero-pads the index to three digits, as in img-000.png.
        const QImage theirs(folder.path() + QString("/img-%1.png").arg(i, 3, 10, QChar('0')));
        ASSERT_FALSE(theirs.isNull());
        EXPECT_LE(MaxDifference(*ours, theirs), images[i].tolerance);
    }
}

// A JBIG2 stream around the same G4 data: a page information segment and an immediate lossless generic
// region coded with MMR (which is T.6), so no JBIG2 encoder is needed.
QByteArray JBIG2Around(const QByteArray& g4, int width, int height) {
    // Writes v in big-endian byte order, as JBIG2 fields are stored.
    auto be32 = [](QByteArray& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.append(char((v >> shift) & 0xFF));
    };
    // Segment header: number, then type, a count of 0 referred-to segments, page 1, and the data
    // length.
    auto segment = [&](QByteArray& out, uint32_t number, int type, const QByteArray& data) {
        be32(out, number);
        out.append(char(type)).append(char(0)).append(char(1));  // no referred-to segments; page 1
        be32(out, uint32_t(data.size()));
        out.append(data);
    };
    // Page information: width, height, two resolutions of 0, then flags and striping.
    QByteArray page;
    be32(page, uint32_t(width));
    be32(page, uint32_t(height));
    be32(page, 0);
    be32(page, 0);
    page.append(char(0)).append(char(0)).append(char(0));  // flags, no striping
    // Region segment information: width, height and an x, y position of 0, 0.
    QByteArray region;
    be32(region, uint32_t(width));
    be32(region, uint32_t(height));
    be32(region, 0);
    be32(region, 0);
    region.append(char(0));  // combination operator OR
    region.append(char(1));  // generic region flags: MMR
    region.append(g4);
    QByteArray out;
    // The page information must come before the region placed on it.
    segment(out, 0, 48, page);
    segment(out, 1, 39, region);
    return out;
}

TEST(ImageDictionaryPoppler, CCITTGroup4FromTiff2pdf) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A 37 × 21 bilevel picture with odd row lengths: a diagonal band and a frame.
    QByteArray pbm = "P4\n37 21\n";
    const int rowBytes = (37 + 7) / 8;
    for (int y = 0; y < 21; ++y) {
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < 37; ++x) {
            // Black on the border and where x is within 2 of 2y, the diagonal band.
            const bool black = x == 0 || y == 0 || x == 36 || y == 20 || std::abs(x - 2 * y) < 3;
            if (black) row[x / 8] = char(uchar(row[x / 8]) | (0x80 >> (x % 8)));
        }
        pbm += row;
    }
    const QString base = folder.path() + "/fax";
    ASSERT_TRUE(testsupport::WriteFile(base + ".pbm", pbm));
    ASSERT_EQ(testsupport::RunTool("ppm2tiff", {base + ".pbm", base + "-raw.tif"}).exitCode, 0);
    // Recompresses as CCITT Group 4; the test then asserts that the PDF image carries
    // /CCITTFaxDecode.
    ASSERT_EQ(testsupport::RunTool("tiffcp", {"-c", "g4", base + "-raw.tif", base + ".tif"}).exitCode, 0);
    ASSERT_EQ(testsupport::RunTool("tiff2pdf", {"-o", base + ".pdf", base + ".tif"}).exitCode, 0);
    ASSERT_EQ(testsupport::RunTool("pdfimages", {"-png", base + ".pdf", base + "-img"}).exitCode, 0);

    QPDF pdf;
    pdf.processFile((base + ".pdf").toStdString().c_str());
    QPDFObjectHandle firstPage = pdf.getAllPages().at(0);
    QPDFObjectHandle xobjects = firstPage.getKey("/Resources").getKey("/XObject");
    // Takes the XObject whose key comes first.
    QPDFObjectHandle stream = xobjects.getKey(xobjects.getKeys().begin()->c_str());
    ASSERT_EQ(stream.getDict().getKey("/Filter").unparse(), "/CCITTFaxDecode");
    std::optional<RasterImage> ours = DecodePDFImage({}, stream.getDict(), stream);
    ASSERT_TRUE(ours);
    const QImage theirs(base + "-img-000.png");
    // A bilevel image must match exactly.
    EXPECT_EQ(MaxDifference(*ours, theirs), 0);
    // And the picture itself: black on the frame, white inside it off the band.
    EXPECT_EQ(ours->row(0)[5], 0);
    EXPECT_EQ(ours->row(10)[5], 255);
    EXPECT_EQ(ours->row(10)[20], 0);

    // The same picture through jbig2dec.
    std::shared_ptr<Buffer> raw = stream.getRawStreamData();
    const QByteArray g4(reinterpret_cast<const char*>(raw->getBuffer()), qsizetype(raw->getSize()));
    std::optional<QByteArray> jbig2 = DecodeJBIG2Data(JBIG2Around(g4, 37, 21), {});
    ASSERT_TRUE(jbig2);
    // Decodes 21 rows with the stream's own parameters.
    std::optional<QByteArray> fax = DecodeCCITTFaxData(g4, stream.getDict().getKey("/DecodeParms"), 21);
    ASSERT_TRUE(fax);
    ASSERT_EQ(jbig2->size(), fax->size());
    for (qsizetype i = 0; i < fax->size(); ++i) {
        // Each row is 5 bytes; only the top 5 bits of its last byte hold pixels, so the pad bits
        // are masked out.
        const uint8_t used = (i % 5 == 4) ? 0xF8 : 0xFF;  // 37 = 4 × 8 + 5: the pad bits may differ
        EXPECT_EQ(uint8_t(jbig2->at(i)) & used, uint8_t(fax->at(i)) & used) << i;
    }
}

}  // namespace
