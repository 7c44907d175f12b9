/*
 * Builds inputs for the library codec tests and checks their results. Byte-level builders assemble
 * PNG chunks with CRCs, zlib IDAT data, GIF streams through giflib's write callback, and ICC
 * profiles through lcms2. Open, Decode and Encode drive a codec entry, and Sample, Pattern and
 * SamePixels read or compare the raster samples. ScratchFile keeps one temporary folder for the
 * whole run, so its files stay valid until the program exits.
 */
#include "LibraryCodecFixtures.h"

#include <gtest/gtest.h>

#include <gif_lib.h>
#include <lcms2.h>

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <cstring>

#include "TestSupport.h"

namespace libfixtures {

std::shared_ptr<const ImageBytes> Bytes(const QByteArray& data) { return ImageBytes::fromByteArray(data); }

std::unique_ptr<ImageDecoder> Open(const ImageCodec& codec, const QByteArray& data, QString* error) {
    // A local reason string is used so that *error is overwritten even on success, leaving no
    // stale text from an earlier call.
    QString why;
    auto decoder = codec.open(Bytes(data), &why);
    if (error) *error = why;
    return decoder;
}

std::optional<RasterImage> Decode(const ImageCodec& codec, const QByteArray& data, int index, QString* error) {
    auto decoder = Open(codec, data, error);
    if (!decoder) return std::nullopt;
    // The same error pointer is passed on, so a decode failure replaces the open step's text.
    return decoder->decodeFrame(index, error);
}

QByteArray Encode(const ImageCodec& codec, const std::vector<RasterImage>& images, const QVariantMap& properties) {
    auto encoder = codec.createEncoder();
    // Stops at the first image the encoder rejects and returns empty. Otherwise finalize writes
    // the whole file into out.
    for (const RasterImage& image : images)
        if (!encoder->addImage(image, properties)) return {};
    QByteArray out;
    return encoder->finalize(&out) ? out : QByteArray();
}

int Sample(const RasterImage& image, int x, int y, int c) {
    const qsizetype i = qsizetype(x) * image.channels() + c;
    switch (image.sampleType) {
    case SampleType::UInt8: return image.row(y)[i];
    case SampleType::UInt16: return reinterpret_cast<const quint16*>(image.row(y))[i];
    // Float samples are scaled by 1000 and rounded, so 0.5 reads as 500 and can be compared with
    // integers. An unlisted sample type yields -1.
    case SampleType::Float32: return int(std::lround(reinterpret_cast<const float*>(image.row(y))[i] * 1000));
    }
    return -1;
}

RasterImage Pattern(int width, int height, PixelModel model, SampleType type, AlphaMode alpha) {
    auto image = RasterImage::Allocate(width, height, model, type, alpha);
    const int channels = image->channels();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                // (37x + 91y + 53c) mod 251 makes neighbouring samples differ. For example x = 1,
                // y = 1, c = 0 gives 128, and the value never exceeds 250.
                const int v = (x * 37 + y * 91 + c * 53) % 251;
                const qsizetype i = qsizetype(x) * channels + c;
                const bool isAlpha = alpha != AlphaMode::None && c == channels - 1;
                // Premultiplied colour samples never exceed their alpha.
                const int a = (x * 37 + y * 91 + (channels - 1) * 53) % 251;
                const int value = alpha == AlphaMode::Premultiplied && !isAlpha ? std::min(v, a) : v;
                if (type == SampleType::UInt8) image->row(y)[i] = uchar(value);
                else if (type == SampleType::UInt16) reinterpret_cast<quint16*>(image->row(y))[i] = quint16(value * 257 + c);
                else reinterpret_cast<float*>(image->row(y))[i] = float(value) / 250.0f;
            }
        }
    }
    return *image;
}

bool SamePixels(const RasterImage& a, const RasterImage& b) {
    if (a.width != b.width || a.height != b.height || a.model != b.model || a.sampleType != b.sampleType ||
        a.alpha != b.alpha)
        return false;
    // Only width × bytesPerPixel bytes per row are compared, so any row padding beyond the pixels
    // is ignored.
    const size_t rowBytes = size_t(a.width) * size_t(a.bytesPerPixel());
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.row(y), b.row(y), rowBytes) != 0) return false;
    return true;
}

namespace {
quint32 Crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        crc ^= uchar(ch);
        // This is the bitwise reflected CRC-32 used by PNG. 0u - (crc & 1) is all ones when the
        // low bit is set, so the polynomial is applied only then.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

QByteArray BigEndian32(quint32 value) {
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}
}  // namespace

QByteArray PNGChunk(const char type[4], const QByteArray& data) {
    const QByteArray body = QByteArray(type, 4) + data;
    // The length counts the data alone, while the CRC covers the type and the data.
    return BigEndian32(quint32(data.size())) + body + BigEndian32(Crc32(body));
}

// qCompress puts a 4-byte big-endian length in front of the zlib stream, and mid(4) removes it.
QByteArray Zlib(const QByteArray& raw) { return qCompress(raw).mid(4); }

QByteArray PNGHeaderChunk(int width, int height, int depth, int colorType, int interlace) {
    QByteArray ihdr = BigEndian32(quint32(width)) + BigEndian32(quint32(height));
    ihdr += char(depth);
    ihdr += char(colorType);
    // Compression method 0 and filter method 0 are the only values PNG defines. Together with the
    // 8 size bytes and 3 other bytes, IHDR holds 13 bytes.
    ihdr += char(0);
    ihdr += char(0);
    ihdr += char(interlace);
    return PNGChunk("IHDR", ihdr);
}

QByteArray MakePNG(int width, int height, int depth, int colorType, const QByteArray& filteredRows,
                   const QByteArray& beforeIDAT, const QByteArray& afterIDAT, int interlace) {
    // After the 8-byte signature, all rows go into a single IDAT chunk.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PNGHeaderChunk(width, height, depth, colorType, interlace) +
           beforeIDAT + PNGChunk("IDAT", Zlib(filteredRows)) + afterIDAT + PNGChunk("IEND", {});
}

void ExpectBrokenFilesFail(const ImageCodec& codec, const std::vector<BrokenFile>& files) {
    for (const BrokenFile& file : files) {
        SCOPED_TRACE(file.name);
        QString error;
        auto decoder = Open(codec, file.bytes, &error);
        // The reason is printed when the open outcome differs from file.opens.
        EXPECT_EQ(decoder != nullptr, file.opens) << error.toStdString();
        if (decoder) {
            EXPECT_FALSE(decoder->decodeFrame(0, &error));
        }
        // The shared error string is checked after both stages, so a file that opens must still
        // leave a reason from its failed decode.
        EXPECT_FALSE(error.isEmpty());
    }
}

QByteArray QtWrite(const QImage& image, const char* format) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image)) return {};
    return data;
}

QByteArray PNMSamples(const QByteArray& pnm) {
    // Header: magic, width, height, maxval, each followed by one whitespace byte.
    int fields = 0;
    qsizetype i = 0;
    // Assumes exactly one whitespace byte after each field and no comments. "P5\n2 1\n255\n" stops
    // at i = 11, so the samples start there.
    while (fields < 4 && i < pnm.size()) {
        while (i < pnm.size() && !QChar(pnm[i]).isSpace()) ++i;
        ++fields;
        ++i;
    }
    return pnm.mid(i);
}

QByteArray ProfileBytes(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    QByteArray bytes;
    // The first call with no buffer only reports the size, and the second fills the resized array.
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(qsizetype(size));
        cmsSaveProfileToMem(profile, bytes.data(), &size);
    }
    // The profile is closed even when saving fails, so a caller's handle is always consumed.
    if (profile) cmsCloseProfile(profile);
    return bytes;
}

QByteArray SRGBProfile() { return ProfileBytes(cmsCreate_sRGBProfile()); }

QString ScratchFile(const QString& name, const QByteArray& bytes) {
    // This single static folder serves every call and is removed only at program exit. A repeated
    // name overwrites the earlier file.
    static QTemporaryDir dir;
    const QString path = dir.filePath(name);
    testsupport::WriteFile(path, bytes);
    return path;
}

namespace {

int AppendBytes(GifFileType* gif, const GifByteType* bytes, int length) {
    // giflib's output callback appends to the QByteArray passed to EGifOpen as user data, and
    // reports every byte as written.
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), length);
    return length;
}

// Four colours: 0 black, 1 red, 2 green, 3 blue.
ColorMapObject* Palette(int shift = 0) {
    const GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    GifColorType shifted[4];
    // Rotating by shift 1 gives 0 red, 1 green, 2 blue, 3 black, the shifted table that frames
    // with localMap use.
    for (int i = 0; i < 4; ++i) shifted[i] = colors[(i + shift) % 4];
    return GifMakeMapObject(4, shifted);
}



}  // namespace

QByteArray MakeGIF(int screenWidth, int screenHeight, const std::vector<GIFFrame>& frames) {
    QByteArray out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendBytes, &error);
    // Turning the version flag on makes giflib write a GIF89a header, which the graphics control
    // extensions need.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = Palette();
    // The screen is declared with colour resolution 8 and background index 0, using the four-entry
    // global table.
    EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, global);
    for (const GIFFrame& f : frames) {
        GraphicsControlBlock control{};
        // Only the transparent index is set: -1 leaves the frame without transparency, and other
        // fields stay zero.
        control.TransparentColor = f.transparent;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension);
        ColorMapObject* local = f.localMap ? Palette(1) : nullptr;
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local);
        std::vector<int> order;
        if (f.interlace) {
            // Interlaced frames must be fed in pass order: every 8th row from 0, every 8th from 4,
            // every 4th from 2, then every 2nd from 1. Height 5 gives 0, 4, 2, 1, 3.
            for (int pass : {0, 4, 2, 1})
                for (int y = pass; y < f.height; y += pass == 0 || pass == 4 ? 8 : pass == 2 ? 4 : 2) order.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y) order.push_back(y);
        }
        for (int y : order) {
            // Converts the int indices of the row to giflib's pixel type before writing.
            std::vector<GifPixelType> line(f.rows[size_t(y)].begin(), f.rows[size_t(y)].end());
            EGifPutLine(gif, line.data(), f.width);
        }
        // The local table is freed once its frame has been written, and the global table is freed
        // after the file is closed.
        GifFreeMapObject(local);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(global);
    return out;
}

}  // namespace libfixtures
