// Picture readers for WebP encoding: pixels of PNG (palette + tRNS, 16-bit gray, interlaced), JPEG (gray,
// RGB, CMYK refused) and TIFF (multi-directory, unassociated alpha) files checked in the WebPPicture, and the
// metadata they collect: PNG raw profiles and XMP text, JPEG EXIF/XMP segments and ICC profiles split over
// APP2 segments, TIFF ICC and XMP tags; what they say on the way (failure reasons and notes in the image
// logging category, never a line on stderr).
#include <gtest/gtest.h>

#include <png.h>
#include <tiffio.h>

#include <QColorSpace>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Failure.h"
#include "ImageMetadata.h"
#include "JPEGMemoryCodec.h"
#include "PictureReaders.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A block with no bytes reads as the empty string, so a missing block compares equal to "".
std::string Text(const MetadataBlock& block) {
    return block.bytes ? std::string(reinterpret_cast<const char*>(block.bytes), block.size) : std::string();
}

// What a reader says while it lives, as lines: the notes it logs in the image category (turned on here) and,
// last, the failure reason it records. Nothing may reach stderr.
class Listener {
public:
    // The previous handler is kept to be restored on destruction. Turning on debug output for the
    // image category lets the readers' notes reach Collect. The shared buffer is cleared because
    // it is static and outlives earlier listeners, and stderr capture starts here and is ended by
    // said().
    Listener() : m_previous(qInstallMessageHandler(Collect)) {
        QLoggingCategory::setFilterRules(QStringLiteral("pagloom.image.debug=true"));
        Lines().clear();
        testing::internal::CaptureStderr();
    }
    ~Listener() {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Call once, at the end.
    std::string said() {
        // GetCapturedStderr ends the capture begun in the constructor; any byte written to stderr
        // while the listener lived fails the test.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        std::string lines = Lines();
        // The recorded failure reason is added after the logged notes, so a failing read's last
        // line is its reason.
        if (m_scope.hasReason()) lines += m_scope.reason().toStdString() + "\n";
        return lines;
    }

private:
    // Collect is installed as a plain function pointer with no object to reach, so the lines live
    // in a function-local static shared by every Listener.
    static std::string& Lines() {
        static std::string lines;
        return lines;
    }
    // Type and context are ignored: every message, whatever its level, becomes one line.
    static void Collect(QtMsgType, const QMessageLogContext&, const QString& message) {
        Lines() += message.toStdString() + "\n";
    }
    // Collects the failure reason that said() appends; it lives exactly as long as the Listener.
    FailureScope m_scope;
    QtMessageHandler m_previous;
};

// A picture and a metadata record released at the end of a test.
struct Loaded {
    WebPPicture picture;
    ImageMetadata metadata;
    int result = 0;
    std::string messages;
    // Both records are put in their empty state before any reader touches them, so the destructor
    // can free them whether the load succeeded or not.
    Loaded() {
        WebPPictureInit(&picture);
        InitImageMetadata(&metadata);
    }
    ~Loaded() {
        WebPPictureFree(&picture);
        FreeImageMetadata(&metadata);
    }
    // Rows are argb_stride pixels apart, which may be more than the width.
    uint32_t argb(int x, int y) const { return picture.argb[y * picture.argb_stride + x]; }
};

enum class Reader { PNG, JPEG };

// Runs a reader over bytes through a memory stream, capturing what it prints.
void Load(Reader reader, const Bytes& bytes, Loaded* out, int keepAlpha = 1, bool withMetadata = true) {
    // fmemopen gives the readers a FILE* over the vector without a temporary file; the cast is
    // only for its non-const buffer parameter, and the stream is opened for reading. ASSERT_NE in
    // a void function returns early on failure.
    FILE* file = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
    ASSERT_NE(file, nullptr);
    // Set before the call so the readers fill the argb plane, which argb() reads.
    out->picture.use_argb = 1;
    // A null record tells the reader to collect no metadata.
    ImageMetadata* metadata = withMetadata ? &out->metadata : nullptr;
    // Created right before the call, so only the reader's messages are collected, and said() is
    // called before the stream is closed.
    Listener listener;
    out->result = reader == Reader::PNG ? LoadPNGPicture(file, &out->picture, keepAlpha, metadata)
                                        : LoadJPEGPicture(file, &out->picture, metadata);
    out->messages = listener.said();
    std::fclose(file);
}

// ---- PNG fixtures written with libpng ----

struct PNGText {
    const char* keyword;
    std::string text;
    int compression;  // PNG_TEXT_COMPRESSION_NONE, PNG_TEXT_COMPRESSION_zTXt, PNG_ITXT_COMPRESSION_NONE, ...
};

// The defaults give a 4 × 3, 8-bit RGB image; fillRow must fill one row of png_get_rowbytes bytes
// for each y.
struct PNGFixture {
    int width = 4, height = 3, bitDepth = 8, colorType = PNG_COLOR_TYPE_RGB;
    int interlace = PNG_INTERLACE_NONE;
    std::vector<png_color> palette;
    std::vector<png_byte> trns;
    std::vector<PNGText> texts;
    std::string icc;
    std::function<void(png_bytep row, int y)> fillRow;
};

Bytes WritePNG(const PNGFixture& fixture) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Any libpng error jumps back here and the fixture becomes an empty vector, which the readers
    // then see as an empty stream.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(fixture.width), png_uint_32(fixture.height), fixture.bitDepth, fixture.colorType,
                 fixture.interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!fixture.palette.empty()) png_set_PLTE(png, info, fixture.palette.data(), int(fixture.palette.size()));
    if (!fixture.trns.empty()) png_set_tRNS(png, info, fixture.trns.data(), int(fixture.trns.size()), nullptr);
    if (!fixture.icc.empty())
        png_set_iCCP(png, info, "icc", 0, reinterpret_cast<png_const_bytep>(fixture.icc.data()), png_uint_32(fixture.icc.size()));
    std::vector<png_text> texts;
    for (const PNGText& t : fixture.texts) {
        png_text text{};
        text.compression = t.compression;
        text.key = const_cast<char*>(t.keyword);
        text.text = const_cast<char*>(t.text.c_str());
        // For iTXt entries libpng takes the length from itxt_length; tEXt and zTXt entries use
        // text_length.
        if (t.compression >= PNG_ITXT_COMPRESSION_NONE) text.itxt_length = t.text.size();
        else text.text_length = t.text.size();
        texts.push_back(text);
    }
    if (!texts.empty()) png_set_text(png, info, texts.data(), int(texts.size()));
    png_write_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // One buffer per row, all kept alive until png_write_image has consumed them.
    std::vector<Bytes> rows(size_t(fixture.height), Bytes(rowBytes));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < fixture.height; ++y) {
        fixture.fillRow(rows[size_t(y)].data(), y);
        pointers.push_back(rows[size_t(y)].data());
    }
    // png_write_image takes the whole image as rows and produces the Adam7 passes itself when the
    // header asks for interlacing, so fillRow never deals with passes.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Pixel (x, y) is (60x, 100y, 7) on the default 4 × 3 size.
PNGFixture SmallRGB() {
    PNGFixture fixture;
    fixture.fillRow = [](png_bytep row, int y) {
        for (int x = 0; x < 4; ++x) row[x * 3] = png_byte(x * 60), row[x * 3 + 1] = png_byte(y * 100), row[x * 3 + 2] = 7;
    };
    return fixture;
}

// A raw profile text with the given declared count and hexadecimal lines.
std::string RawProfile(const std::string& name, const std::string& count, const std::string& hex) {
    // The count is passed as text so cases can pad it with spaces, make it negative or follow it
    // with junk.
    return "\n" + name + "\n" + count + "\n" + hex;
}

// ---- JPEG fixtures ----

Bytes EncodeJPEG(int components, int width = 6, int height = 4) {
    // Sample i is i × 13 truncated to a byte; colour space codes 1, 2 and 4 match 1, 3 and 4
    // components, and quality 100 with 72 dpi is used throughout.
    std::vector<uint8_t> samples(size_t(width * height * components));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 13);
    uint8_t* jpeg = nullptr;
    uint64_t size = 0;
    const int colorSpace = components == 1 ? 1 : components == 3 ? 2 : 4;
    EncodeJPEGData(uint32_t(width), uint32_t(height), samples.data(), colorSpace, components, &jpeg, 72, 72, &size, 100);
    // If encoding fails the buffer is null and size 0, which gives an empty vector.
    Bytes out(jpeg, jpeg + size);
    std::free(jpeg);
    return out;
}

Bytes Segment(uint8_t marker, const std::string& payload) {
    // The big-endian length counts its own two bytes and the payload but not the marker: a
    // six-byte "Exif\0\0" payload gives length 8.
    const size_t length = payload.size() + 2;
    // Sized once and filled in place (GCC 12 at -O2 misreads a range insert into a four-byte vector).
    Bytes s(4 + payload.size());
    s[0] = 0xFF;
    s[1] = marker;
    s[2] = uint8_t(length >> 8);
    s[3] = uint8_t(length & 0xFF);
    std::copy(payload.begin(), payload.end(), s.begin() + 4);
    return s;
}

Bytes ICCPart(int sequence, int count, const std::string& data) {
    // APP2 with the 12-byte "ICC_PROFILE\0" signature, then one byte of sequence number, one of
    // total count, then this piece of the profile.
    return Segment(0xE2, std::string("ICC_PROFILE\0", 12) + char(sequence) + char(count) + data);
}

// The JPEG with the segments inserted right after its start-of-image marker.
Bytes WithSegments(const Bytes& jpeg, const std::vector<Bytes>& segments) {
    // The first two bytes are the start-of-image marker; everything the encoder wrote after it
    // follows the inserted segments.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    for (const Bytes& s : segments) out.insert(out.end(), s.begin(), s.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// The explicit length keeps the trailing NUL as part of the 29-byte signature; constructing from
// the literal alone would stop before it.
const std::string kXMPSignature("http://ns.adobe.com/xap/1.0/\0", 29);

}  // namespace

TEST(RawProfileText, DecodesAndRefuses) {
    struct Case {
        std::string text;
        int result;
        std::string bytes;
        bool message;
    };
    // Hex may run over several lines, blank lines and mixed case are accepted, a padded count is
    // read, and a count of 0 succeeds with no bytes. Bad counts and bad hex fail silently; only a
    // missing line break produces the message.
    const Case cases[] = {
        {RawProfile("exif", "      4", "0a0b\n0c0d"), 1, "\x0a\x0b\x0c\x0d", false},
        {RawProfile("exif", "      5", "0a0b\n0c0d"), 0, "", false},  // fewer bytes than counted
        {RawProfile("exif", "2", "\n\nfF\n00\n"), 1, std::string("\xff\x00", 2), false},
        {RawProfile("exif", "0", ""), 1, "", false},
        {RawProfile("exif", "-3", "0a0b0c"), 0, "", false},
        {RawProfile("exif", "999999999", "0a0b"), 0, "", false},  // more than the text can hold
        {RawProfile("exif", "2", "0g0b"), 0, "", false},
        {"exif\n2\n0a0b", 0, "", true},                       // no leading newline
        {RawProfile("exif", "2x", "0a0b"), 0, "", true},     // no newline after the count
        {"\nexif", 0, "", true},                              // ends before any count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MetadataBlock block{nullptr, 0};
        Listener listener;
        EXPECT_EQ(ParseRawProfileText(c.text.data(), c.text.size(), &block), c.result);
        const std::string messages = listener.said();
        EXPECT_EQ(Text(block), c.bytes);
        // The message must start with this text; the rest names the offending byte.
        EXPECT_EQ(messages.find("a raw profile is malformed: a line break was expected, not byte 0x") == 0, c.message)
            << messages;
        // Freed on every case, so a failed parse that left the block empty is also covered.
        FreeMetadataBlock(&block);
    }
    MetadataBlock block{nullptr, 0};
    {
        Listener listener;
        // The text starts with "exif" instead of a line break, so the byte named is its first
        // character, 'e'.
        ParseRawProfileText("exif", 4, &block);
        EXPECT_EQ(listener.said(), "a raw profile is malformed: a line break was expected, not byte 0x65\n");
    }
    // A null text and a zero length both fail without needing a message check.
    EXPECT_EQ(ParseRawProfileText(nullptr, 4, &block), 0);
    EXPECT_EQ(ParseRawProfileText("\n", 0, &block), 0);
}

TEST(MetadataBlocks, CopyAndFree) {
    MetadataBlock block{nullptr, 0};
    const uint8_t data[] = {1, 2, 3};
    // Null data, zero size and a null block each return 0 without copying; only the full call
    // below copies.
    EXPECT_EQ(CopyMetadataBlock(nullptr, 3, &block), 0);
    EXPECT_EQ(CopyMetadataBlock(data, 0, &block), 0);
    EXPECT_EQ(CopyMetadataBlock(data, 3, nullptr), 0);
    ASSERT_EQ(CopyMetadataBlock(data, 3, &block), 1);
    EXPECT_EQ(Text(block), std::string("\1\2\3"));
    FreeMetadataBlock(&block);
    EXPECT_EQ(block.bytes, nullptr);
    EXPECT_EQ(block.size, 0u);
    // Freeing or initialising through a null pointer is accepted without effect.
    FreeMetadataBlock(nullptr);
    FreeImageMetadata(nullptr);
    InitImageMetadata(nullptr);
    ICCSegment a{nullptr, 0, 3}, b{nullptr, 0, 1};
    // Segments compare by their third field: 3 sorts after 1 and 1 before 3.
    EXPECT_GT(CompareICCSegments(&a, &b), 0);
    EXPECT_LT(CompareICCSegments(&b, &a), 0);
}

TEST(PNGPicture, PaletteWithTransparencyKeepsOrDropsAlpha) {
    PNGFixture fixture;
    fixture.colorType = PNG_COLOR_TYPE_PALETTE;
    fixture.palette = {{255, 0, 0}, {0, 0, 255}};
    // Only entry 0 has a tRNS value; entry 1 has none and so stays fully opaque.
    fixture.trns = {64};  // entry 0 is 64/255 opaque, entry 1 opaque
    fixture.fillRow = [](png_bytep row, int y) {
        for (int x = 0; x < 4; ++x) row[x] = png_byte((x + y) % 2);
    };
    const Bytes png = WritePNG(fixture);
    Loaded with, without;
    Load(Reader::PNG, png, &with, 1);
    Load(Reader::PNG, png, &without, 0);
    ASSERT_EQ(with.result, 1) << with.messages;
    ASSERT_EQ(without.result, 1) << without.messages;
    EXPECT_EQ(with.picture.width, 4);
    EXPECT_EQ(with.picture.height, 3);
    EXPECT_EQ(with.picture.use_argb, 1);
    // Index 0 becomes red with alpha 0x40, the colour not scaled by alpha; with alpha dropped the
    // same pixel is opaque red.
    EXPECT_EQ(with.argb(0, 0), 0x40FF0000u);
    EXPECT_EQ(with.argb(1, 0), 0xFF0000FFu);
    EXPECT_EQ(without.argb(0, 0), 0xFFFF0000u);
    EXPECT_EQ(without.argb(1, 0), 0xFF0000FFu);
}

TEST(PNGPicture, SixteenBitGrayAndInterlacedRows) {
    PNGFixture gray;
    gray.colorType = PNG_COLOR_TYPE_GRAY;
    gray.bitDepth = 16;
    gray.fillRow = [](png_bytep row, int y) {
        // Each 16-bit sample is 0x10x + y in its high byte and 0xEE in its low byte; only the high
        // byte survives, so (2, 1), stored 0x21EE, reads back as 0x21 in each of red, green and
        // blue.
        for (int x = 0; x < 4; ++x) row[x * 2] = png_byte(0x10 * x + y), row[x * 2 + 1] = 0xEE;
    };
    Loaded g;
    Load(Reader::PNG, WritePNG(gray), &g);
    ASSERT_EQ(g.result, 1) << g.messages;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint32_t v = uint32_t(0x10 * x + y);
            EXPECT_EQ(g.argb(x, y), 0xFF000000u | v << 16 | v << 8 | v) << x << "," << y;
        }

    PNGFixture interlaced;
    // An odd 11 × 9 size leaves the last Adam7 blocks partial, and the check below compares every
    // pixel after the passes are merged.
    interlaced.width = 11;
    interlaced.height = 9;
    interlaced.interlace = PNG_INTERLACE_ADAM7;
    interlaced.fillRow = [](png_bytep row, int y) {
        for (int x = 0; x < 11; ++x) row[x * 3] = png_byte(x * 20), row[x * 3 + 1] = png_byte(y * 25), row[x * 3 + 2] = png_byte(x ^ y);
    };
    Loaded i;
    Load(Reader::PNG, WritePNG(interlaced), &i);
    ASSERT_EQ(i.result, 1) << i.messages;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 11; ++x)
            EXPECT_EQ(i.argb(x, y), 0xFF000000u | uint32_t(x * 20) << 16 | uint32_t(y * 25) << 8 | uint32_t(x ^ y));
}

TEST(PNGPicture, TextChunksAndProfileBecomeMetadata) {
    PNGFixture fixture = SmallRGB();
    const QByteArray profile = QColorSpace(QColorSpace::SRgb).iccProfile();
    ASSERT_FALSE(profile.isEmpty());
    fixture.icc = profile.toStdString();
    // Only the first raw exif profile is used, and its four hex bytes decode to the expected
    // "Exif". The second exif chunk and the APP1 chunk are both passed over with a note, so APP1
    // counts as the same kind as exif. The XMP comes from compressed iTXt and the profile from
    // iCCP; the plain Comment chunk is ignored without a word.
    fixture.texts = {
        {"Raw profile type exif", RawProfile("exif", "4", "45786966"), PNG_TEXT_COMPRESSION_zTXt},
        {"Raw profile type exif", RawProfile("exif", "1", "00"), PNG_TEXT_COMPRESSION_NONE},
        {"Raw profile type APP1", RawProfile("APP1", "1", "11"), PNG_TEXT_COMPRESSION_NONE},
        {"XML:com.adobe.xmp", "<x:xmpmeta/>", PNG_ITXT_COMPRESSION_zTXt},
        {"Comment", "not metadata", PNG_TEXT_COMPRESSION_NONE},
    };
    Loaded l;
    Load(Reader::PNG, WritePNG(fixture), &l);
    ASSERT_EQ(l.result, 1) << l.messages;
    EXPECT_EQ(Text(l.metadata.exif), "Exif");
    EXPECT_EQ(Text(l.metadata.xmp), "<x:xmpmeta/>");
    EXPECT_EQ(Text(l.metadata.icc), fixture.icc);
    EXPECT_EQ(l.messages,
              "ignoring an additional PNG text chunk Raw profile type exif\n"
              "ignoring an additional PNG text chunk Raw profile type APP1\n");

    // Without a record nothing is collected and nothing is said.
    Loaded plain;
    Load(Reader::PNG, WritePNG(fixture), &plain, 1, false);
    EXPECT_EQ(plain.result, 1);
    EXPECT_EQ(plain.messages, "");
}

TEST(PNGPicture, BadMetadataOrDataFailTheRead) {
    PNGFixture fixture = SmallRGB();
    // The raw profile counts 3 bytes but holds one, so it cannot be read; the XMP chunk before it
    // has already been collected.
    fixture.texts = {{"XML:com.adobe.xmp", "<xmp/>", PNG_ITXT_COMPRESSION_NONE},
                  {"Raw profile type exif", RawProfile("exif", "3", "0a"), PNG_TEXT_COMPRESSION_NONE}};
    Loaded bad;
    Load(Reader::PNG, WritePNG(fixture), &bad);
    // One unreadable metadata chunk fails the whole read: no picture, and the XMP gathered before
    // it is released.
    EXPECT_EQ(bad.result, 0);
    EXPECT_EQ(bad.messages, "the PNG text chunk \"Raw profile type exif\" cannot be read\n");
    EXPECT_EQ(bad.metadata.xmp.bytes, nullptr);  // the record is emptied on failure
    EXPECT_EQ(bad.picture.argb, nullptr);

    Loaded notPNG;
    Load(Reader::PNG, EncodeJPEG(3), &notPNG);
    EXPECT_EQ(notPNG.result, 0);
    EXPECT_EQ(notPNG.messages, "not a PNG file\n");

    // A header declaring more pixels than WebP holds is refused before decoding.
    PNGFixture huge = SmallRGB();
    Bytes png = WritePNG(huge);
    // Bytes 16 to 19 of a PNG are the IHDR width (8 signature bytes, 4 of length, 4 of chunk
    // type), and 20000 is over WebP's 16383-pixel limit.
    png[16] = 0, png[17] = 0, png[18] = 0x4E, png[19] = 0x20;  // width 20000 (the CRC no longer matches)
    Loaded big;
    Load(Reader::PNG, png, &big);
    EXPECT_EQ(big.result, 0);
    EXPECT_EQ(big.picture.argb, nullptr);
}

TEST(JPEGPicture, ColourModelsAndPixels) {
    Loaded rgb;
    Load(Reader::JPEG, EncodeJPEG(3), &rgb);
    ASSERT_EQ(rgb.result, 1) << rgb.messages;
    EXPECT_EQ(rgb.picture.width, 6);
    EXPECT_EQ(rgb.picture.height, 4);

    Loaded gray;
    Load(Reader::JPEG, EncodeJPEG(1), &gray);
    ASSERT_EQ(gray.result, 1) << gray.messages;
    // Gray input comes out with equal red, green and blue in every pixel of the row.
    for (int x = 0; x < 6; ++x) {
        const uint32_t p = gray.argb(x, 1);
        EXPECT_EQ((p >> 16) & 0xFF, p & 0xFF);
        EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF);
    }

    // Cut short in the scan data: decoded to the end at full size.
    Bytes jpeg = EncodeJPEG(3, 64, 48);
    // Cutting at two thirds keeps all headers but ends the scan data early; the reader still
    // succeeds at the declared size.
    jpeg.resize(jpeg.size() * 2 / 3);
    Loaded cut;
    Load(Reader::JPEG, jpeg, &cut);
    EXPECT_EQ(cut.result, 1) << cut.messages;
    EXPECT_EQ(cut.picture.width, 64);
    EXPECT_EQ(cut.picture.height, 48);

    Loaded cmyk;
    Load(Reader::JPEG, EncodeJPEG(4), &cmyk);
    // A CMYK JPEG decodes, but the reader refuses it with a reason and leaves no picture.
    EXPECT_EQ(cmyk.result, 0);
    EXPECT_EQ(cmyk.messages, "CMYK JPEG files cannot be made into WebP pictures\n");
    EXPECT_EQ(cmyk.picture.argb, nullptr);

    const Bytes text = {'h', 'e', 'l', 'l', 'o'};
    Loaded notJPEG;
    Load(Reader::JPEG, text, &notJPEG);
    EXPECT_EQ(notJPEG.result, 0);
    EXPECT_EQ(notJPEG.messages, "not a JPEG file\n");
}

TEST(JPEGPicture, SegmentsBecomeMetadata) {
    const Bytes base = EncodeJPEG(3);
    const std::string exif = "MM\0*\0\0\0\x08 tiff body";
    // A segment holding only the Exif signature is not EXIF, so the next one is used, without its
    // signature; the later "again" segment is passed over. The ICC pieces come in the order 2 then
    // 1 and are joined by sequence number.
    const Bytes jpeg = WithSegments(base, {
        Segment(0xE1, std::string("Exif\0\0", 6)),  // exactly the signature: not EXIF
        ICCPart(2, 2, "-second"),
        Segment(0xE1, std::string("Exif\0\0", 6) + exif),
        Segment(0xE1, kXMPSignature + "<xmp/>"),
        ICCPart(1, 2, "first"),
        Segment(0xE1, std::string("Exif\0\0", 6) + "again"),
    });
    Loaded l;
    Load(Reader::JPEG, jpeg, &l);
    ASSERT_EQ(l.result, 1) << l.messages;
    EXPECT_EQ(Text(l.metadata.exif), exif);
    EXPECT_EQ(Text(l.metadata.xmp), "<xmp/>");
    EXPECT_EQ(Text(l.metadata.icc), "first-second");
    EXPECT_EQ(l.messages, "");  // later segments of a kind are passed over without a word

    Loaded none;
    Load(Reader::JPEG, base, &none);
    ASSERT_EQ(none.result, 1);
    EXPECT_EQ(none.metadata.icc.bytes, nullptr);
    EXPECT_EQ(none.metadata.exif.bytes, nullptr);
}

TEST(JPEGPicture, InconsistentICCSegmentsFailTheRead) {
    struct Case {
        std::vector<Bytes> segments;
        std::string message;
    };
    // Each case is a different inconsistency among the ICC pieces: counts that disagree, a
    // repeated sequence number, a zero, a gap, and a missing last piece. The message names the
    // numbers found.
    const Case cases[] = {
        {{ICCPart(1, 2, "a"), ICCPart(3, 3, "b")}, "the ICC profile segments disagree on their count (2 and 3)\n"},
        {{ICCPart(1, 2, "a"), ICCPart(1, 2, "b")}, "ICC profile segment 1 appears twice\n"},
        {{ICCPart(0, 2, "abc")}, "an ICC profile segment has count 2 and sequence number 0 (neither may be 0)\n"},
        {{ICCPart(1, 3, "a"), ICCPart(3, 3, "c")}, "the ICC profile segments have gaps (2 found, the highest is 3)\n"},
        {{ICCPart(1, 3, "a"), ICCPart(2, 3, "b")}, "the ICC profile has 2 of its 3 segments\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Loaded l;
        Load(Reader::JPEG, WithSegments(EncodeJPEG(3), c.segments), &l);
        // Any inconsistency fails the whole read: no profile and no picture.
        EXPECT_EQ(l.result, 0);
        EXPECT_EQ(l.messages, c.message);
        EXPECT_EQ(l.metadata.icc.bytes, nullptr);
        EXPECT_EQ(l.picture.argb, nullptr);
    }
}

namespace {

// A TIFF of RGBA directories with unassociated alpha: pixel (x, y) of directory d is
// (200, 10 × d, x, 128); the first directory carries an ICC profile and an XMP packet.
bool WriteTIFF(const QString& path, int directories, bool exif) {
    // Returns false only when the file cannot be opened; later libtiff errors are not checked.
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif) return false;
    const std::string icc(160, 'C'), xmp = "<x:xmpmeta/>";
    for (int d = 0; d < directories; ++d) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 3);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
        if (d == 0) {
            TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.data());
            TIFFSetField(tif, TIFFTAG_XMLPACKET, uint32_t(xmp.size()), xmp.data());
            // Only the EXIF directory tag is planted, with offset 8, so the reader sees that the
            // tag is present.
            if (exif) TIFFSetField(tif, TIFFTAG_EXIFIFD, uint64_t(8));
        }
        for (uint32_t y = 0; y < 2; ++y) {
            // Three pixels of four 8-bit samples, in the channel order the header comment gives.
            uint8_t row[12];
            for (int x = 0; x < 3; ++x)
                row[x * 4] = 200, row[x * 4 + 1] = uint8_t(10 * d), row[x * 4 + 2] = uint8_t(x), row[x * 4 + 3] = 128;
            TIFFWriteScanline(tif, row, y, 0);
        }
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return true;
}

}  // namespace

TEST(TIFFPicture, FirstDirectoryWithStraightAlphaAndMetadata) {
    QTemporaryDir dir;
    const QString path = dir.filePath("three.tif");
    ASSERT_TRUE(WriteTIFF(path, 3, false));
    const std::string local = path.toStdString();

    Loaded with;
    {
        Listener listener;
        // The reader takes a path, not a stream, so the listener is set up by hand around the
        // call.
        with.result = LoadTIFFPicture(local.c_str(), &with.picture, 1, &with.metadata);
        with.messages = listener.said();
    }
    ASSERT_EQ(with.result, 1) << with.messages;
    EXPECT_EQ(with.messages, "only the first of 3 TIFF directories becomes the WebP picture\n");
    EXPECT_EQ(with.picture.width, 3);
    EXPECT_EQ(with.picture.height, 2);
    EXPECT_EQ(with.picture.use_argb, 1);
    // Pixel (2, 1) of directory 0 is (200, 0, 2) with alpha 128; with unassociated alpha the
    // colour is kept as stored rather than scaled down.
    EXPECT_EQ(with.argb(2, 1), 0x80C80002u);  // straight: not darkened to half
    EXPECT_EQ(Text(with.metadata.icc), std::string(160, 'C'));
    EXPECT_EQ(Text(with.metadata.xmp), "<x:xmpmeta/>");
    EXPECT_EQ(with.metadata.exif.bytes, nullptr);

    Loaded without;
    // Dropping alpha and passing no record still succeeds; the same pixel becomes opaque with the
    // same colour.
    without.result = LoadTIFFPicture(local.c_str(), &without.picture, 0, nullptr);
    ASSERT_EQ(without.result, 1);
    EXPECT_EQ(without.argb(2, 1), 0xFFC80002u);
}

TEST(TIFFPicture, ExifWarningAndUnreadableFiles) {
    QTemporaryDir dir;
    const std::string exifPath = dir.filePath("exif.tif").toStdString();
    ASSERT_TRUE(WriteTIFF(QString::fromStdString(exifPath), 1, true));
    Loaded exif;
    {
        Listener listener;
        exif.result = LoadTIFFPicture(exifPath.c_str(), &exif.picture, 1, &exif.metadata);
        exif.messages = listener.said();
    }
    // The EXIF directory only adds a note; the read still succeeds.
    EXPECT_EQ(exif.result, 1);
    EXPECT_EQ(exif.messages, "the EXIF directory of a TIFF file is not carried into WebP\n");

    const std::string missing = dir.filePath("missing.tif").toStdString();
    Loaded none;
    {
        Listener listener;
        none.result = LoadTIFFPicture(missing.c_str(), &none.picture, 1, &none.metadata);
        none.messages = listener.said();
    }
    EXPECT_EQ(none.result, 0);
    // A missing file fails with the reason alone and nothing else said.
    EXPECT_EQ(none.messages, "no such file\n");
}
