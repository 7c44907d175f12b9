// The Photoshop writer: a flat PSD (version 1) of 8 or 16-bit gray, RGB or CMYK samples with the alpha as the
// one extra channel, each row PackBits-compressed; an image with alpha also gets one layer of the whole
// picture, which is how readers learn that the extra channel is transparency. CMYK is stored as Photoshop does, 0 meaning
// full ink. Image resources carry the resolution (0x03ED, pixels per inch), the ICC profile (0x040F) and an
// EXIF block with the orientation (0x0422) when there is one. The format holds at most 30000 pixels a side.
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <vector>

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

// One channel of the image, PackBits-compressed row by row: the rows' byte counts (two bytes each) and the
// packed data. CMYK colour channels are stored inverted, as Photoshop keeps inks.
struct PackedChannel {
    QByteArray counts;
    QByteArray data;
};
PackedChannel PackChannel(const RasterImage& image, int channel, bool inverted) {
    const int w = image.width, channels = image.channels(), sampleBytes = image.bytesPerSample();
    const qint64 rowBytes = qint64(w) * sampleBytes;
    PackedChannel packed;
    QByteArray plane(qsizetype(rowBytes), '\0');
    auto* planeBytes = reinterpret_cast<uchar*>(plane.data());
    for (int y = 0; y < image.height; ++y) {
        const uchar* row = image.row(y);
        for (int x = 0; x < w; ++x) {
            if (sampleBytes == 1) {
                const uchar v = row[qsizetype(x) * channels + channel];
                planeBytes[x] = inverted ? uchar(255 - v) : v;
            } else {
                quint16 v;
                std::memcpy(&v, row + (qsizetype(x) * channels + channel) * 2, 2);
                qToBigEndian<quint16>(inverted ? quint16(65535 - v) : v, planeBytes + x * 2);
            }
        }
        const qsizetype before = packed.data.size();
        PackBits(planeBytes, int(rowBytes), &packed.data);
        Append16(&packed.counts, quint32(packed.data.size() - before));
    }
    return packed;
}

// The layer section of an image with transparency: one layer holding the whole picture, and a negative layer
// count, which tells readers that the composite's first extra channel is its transparency (without it,
// readers take the extra channel for a spot or mask channel and show the picture opaque).
QByteArray LayerSection(const RasterImage& image) {
    const int colours = image.colorChannels();
    const bool cmyk = image.model == PixelModel::CMYK;
    std::vector<PackedChannel> packed;
    std::vector<int> ids;
    packed.push_back(PackChannel(image, colours, false));  // the transparency first
    ids.push_back(-1);
    for (int c = 0; c < colours; ++c) {
        packed.push_back(PackChannel(image, c, cmyk));
        ids.push_back(c);
    }
    QByteArray info;
    Append16(&info, quint32(quint16(-1)));  // one layer; the composite's alpha is its first extra channel
    for (quint32 edge : {0u, 0u, quint32(image.height), quint32(image.width)}) Append32(&info, edge);
    Append16(&info, quint32(packed.size()));
    for (size_t i = 0; i < packed.size(); ++i) {
        Append16(&info, quint32(quint16(ids[i])));
        Append32(&info, quint32(2 + packed[i].counts.size() + packed[i].data.size()));
    }
    info.append("8BIMnorm", 8);
    info.append(char(255));  // opacity
    info.append(char(0));    // clipping: base
    info.append(char(0));    // flags: visible
    info.append(char(0));    // filler
    const QByteArray name("\x05Layer\0\0", 8);  // Pascal string padded to a multiple of four
    Append32(&info, quint32(4 + 4 + name.size()));
    Append32(&info, 0);  // no layer mask
    Append32(&info, 0);  // no blending ranges
    info.append(name);
    for (const PackedChannel& channel : packed) {
        Append16(&info, 1);  // PackBits
        info.append(channel.counts);
        info.append(channel.data);
    }
    if (info.size() % 4) info.append(4 - info.size() % 4, '\0');
    QByteArray section;
    Append32(&section, quint32(4 + info.size() + 4));
    Append32(&section, quint32(info.size()));
    section.append(info);
    Append32(&section, 0);  // no global layer mask
    return section;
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
    if (image->alpha == AlphaMode::None) {
        Append32(&file, 0);  // no layers
    } else {
        if (2 * worst > kMaxImageBytes) return false;  // the layer holds the pixels a second time
        file.append(LayerSection(*image));
    }

    Append16(&file, 1);  // PackBits
    QByteArray counts, data;
    const bool invert = image->model == PixelModel::CMYK;
    for (int c = 0; c < channels; ++c) {
        const PackedChannel packed = PackChannel(*image, c, invert && c < colours);
        counts.append(packed.counts);
        data.append(packed.data);
    }
    file.append(counts);
    file.append(data);
    *out = file;
    return true;
}

}  // namespace imagewriters
