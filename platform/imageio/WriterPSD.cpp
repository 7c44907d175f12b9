// The Photoshop writer: a flat PSD (version 1, no layers) of 8 or 16-bit gray, RGB or CMYK samples with the
// alpha as the one extra channel, each row PackBits-compressed. CMYK is stored as Photoshop does, 0 meaning
// full ink. Image resources carry the resolution (0x03ED, pixels per inch), the ICC profile (0x040F) and an
// EXIF block with the orientation (0x0422) when there is one. The format holds at most 30000 pixels a side.
#include <QtEndian>
#include <cmath>

#include "ImageProperties.h"
#include "ImageWriters.h"
#include "LibraryCodecSupport.h"

namespace imagewriters {
namespace {

constexpr int kPSDMaxSide = 30000;

void Append16(QByteArray* out, quint32 v) {
    uchar b[2];
    qToBigEndian<quint16>(quint16(v), b);
    out->append(reinterpret_cast<const char*>(b), 2);
}

void Append32(QByteArray* out, quint32 v) {
    uchar b[4];
    qToBigEndian<quint32>(v, b);
    out->append(reinterpret_cast<const char*>(b), 4);
}

// PackBits: runs of two or more equal bytes as one repeat packet, everything else in literal packets of at
// most 128 bytes (ended early where a run of three begins).
void PackBits(const uchar* s, int n, QByteArray* out) {
    int i = 0;
    while (i < n) {
        int run = 1;
        while (i + run < n && run < 128 && s[i + run] == s[i]) ++run;
        if (run >= 2) {
            out->append(char(1 - run));
            out->append(char(s[i]));
            i += run;
            continue;
        }
        const int start = i;
        int length = 0;
        while (i < n && length < 128) {
            if (i + 2 < n && s[i] == s[i + 1] && s[i + 1] == s[i + 2]) break;
            ++i;
            ++length;
        }
        out->append(char(length - 1));
        out->append(reinterpret_cast<const char*>(s + start), length);
    }
}

void AppendResource(QByteArray* out, quint16 id, const QByteArray& data) {
    out->append("8BIM", 4);
    Append16(out, id);
    Append16(out, 0);  // empty Pascal name, padded to two bytes
    Append32(out, quint32(data.size()));
    out->append(data);
    if (data.size() % 2) out->append('\0');
}

QByteArray ResolutionInfo(double dpiX, double dpiY) {
    QByteArray info;
    for (double dpi : {dpiX, dpiY}) {
        Append32(&info, quint32(std::lround(std::min(dpi, 32767.0) * 65536.0)));
        Append16(&info, 1);  // pixels per inch
        Append16(&info, 1);  // sizes shown in inches
    }
    return info;
}

}  // namespace

bool EncodePSD(const RasterImage& input, const QVariantMap& properties, QByteArray* out) {
    if (input.width > kPSDMaxSide || input.height > kPSDMaxSide) return false;
    const std::optional<RasterImage> image = librarycodecs::StraightIntegerImage(input, false);
    if (!image) return false;
    const int w = image->width, h = image->height;
    const int colours = image->colorChannels(), channels = image->channels();
    const int sampleBytes = image->bytesPerSample();
    const qint64 rowBytes = qint64(w) * sampleBytes;
    // PackBits grows a row by at most one byte in 128; the whole file must stay within the layer's limit.
    const qint64 worst = (rowBytes + rowBytes / 128 + 2) * h * channels + qint64(h) * channels * 2;
    if (worst > kMaxImageBytes) return false;

    QByteArray file;
    file.append("8BPS", 4);
    Append16(&file, 1);
    file.append(6, '\0');
    Append16(&file, quint32(channels));
    Append32(&file, quint32(h));
    Append32(&file, quint32(w));
    Append16(&file, quint32(sampleBytes * 8));
    Append16(&file, image->model == PixelModel::Gray ? 1 : image->model == PixelModel::RGB ? 3 : 4);
    Append32(&file, 0);  // no colour mode data

    QByteArray resources;
    AppendResource(&resources, 0x03ED,
                   ResolutionInfo(librarycodecs::PropertyDPI(properties, ImageProperty::DPIWidth),
                                  librarycodecs::PropertyDPI(properties, ImageProperty::DPIHeight)));
    const QByteArray profile = librarycodecs::PropertyICCProfile(properties, input);
    if (!profile.isEmpty()) AppendResource(&resources, 0x040F, profile);
    const QByteArray exif = librarycodecs::ExifForWriting(properties);
    if (!exif.isEmpty()) AppendResource(&resources, 0x0422, exif);
    Append32(&file, quint32(resources.size()));
    file.append(resources);
    Append32(&file, 0);  // no layers: an extra channel of the composite is its transparency

    Append16(&file, 1);  // PackBits
    QByteArray counts, data;
    QByteArray plane(qsizetype(rowBytes), '\0');
    auto* planeBytes = reinterpret_cast<uchar*>(plane.data());
    const bool invert = image->model == PixelModel::CMYK;
    for (int c = 0; c < channels; ++c) {
        const bool inverted = invert && c < colours;
        for (int y = 0; y < h; ++y) {
            const uchar* row = image->row(y);
            for (int x = 0; x < w; ++x) {
                if (sampleBytes == 1) {
                    const uchar v = row[qsizetype(x) * channels + c];
                    planeBytes[x] = inverted ? uchar(255 - v) : v;
                } else {
                    quint16 v;
                    std::memcpy(&v, row + (qsizetype(x) * channels + c) * 2, 2);
                    qToBigEndian<quint16>(inverted ? quint16(65535 - v) : v, planeBytes + x * 2);
                }
            }
            const qsizetype before = data.size();
            PackBits(planeBytes, int(rowBytes), &data);
            Append16(&counts, quint32(data.size() - before));
        }
    }
    file.append(counts);
    file.append(data);
    *out = file;
    return true;
}

}  // namespace imagewriters
