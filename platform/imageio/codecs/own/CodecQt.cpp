// The formats read through Qt's image handlers: ICO/CUR, ICNS, XBM, PBM/PGM/PPM, XPM, WBMP and MNG.
//
// Each file is read with a QImageReader on a QBuffer over the file's bytes, with the handler named (content
// auto-detection off, so a file never ends up in another format's handler). The allocation limit is raised
// to the layer's 2 GiB, and the size the handler reads from the header is checked against the layer's limits
// before any pixels are read. ICO, CUR and ICNS give one frame per entry (imageCount / jumpToImage); MNG
// gives its first frame.
//
// A reader is made per call; Qt's handlers keep no state between readers, so files decode on several
// threads at once.
#include <QBuffer>
#include <QImageReader>
#include <QVariantMap>
#include <algorithm>
#include <cstring>

#include "ImageProperties.h"
#include "OwnCodecSupport.h"

namespace owncodecs {
namespace {

constexpr int kAllocationLimitMB = int(kMaxImageBytes >> 20);

struct QtFormat {
    const char* name;
    const char* typeIdentifier;
    QStringList extensions;
    QByteArray qtFormat;
    bool multiFrame;
    std::function<bool(const uchar*, qsizetype)> sniff;
};

// A reader over the bytes, positioned on frame `index`; false when the handler cannot get there.
bool PrepareReader(QImageReader& reader, int index) {
    reader.setAutoDetectImageFormat(false);
    reader.setAllocationLimit(kAllocationLimitMB);
    if (index == 0) return reader.canRead();
    if (reader.jumpToImage(index)) return true;
    for (int i = 0; i < index; ++i)  // handlers without random access: step over the earlier frames
        if (!reader.jumpToNextImage()) return false;
    return true;
}

quint32 LE32(const uchar* p) { return quint32(LE16(p)) | (quint32(LE16(p + 2)) << 16); }

class QtImageDecoder : public ImageDecoder {
public:
    // frames[i] is the handler's image qtIndexes[i]; an index of -1 marks an entry that cannot be read, whose
    // decoding fails with brokenReasons[i].
    QtImageDecoder(std::shared_ptr<const ImageBytes> bytes, QByteArray qtFormat, std::vector<ImageFrameInfo> frames,
                   std::vector<int> qtIndexes, std::vector<QString> brokenReasons)
        : m_bytes(std::move(bytes)), m_format(std::move(qtFormat)), m_frames(std::move(frames)),
          m_qtIndexes(std::move(qtIndexes)), m_brokenReasons(std::move(brokenReasons)) {}
    int frameCount() const override { return int(m_frames.size()); }
    ImageFrameInfo frameInfo(int index) const override {
        return index >= 0 && index < frameCount() ? m_frames[size_t(index)] : ImageFrameInfo{};
    }
    std::optional<RasterImage> decodeFrame(int index, QString* error) override {
        if (index < 0 || index >= frameCount())
            return SetError(error, QStringLiteral("no image at index %1").arg(index)), std::nullopt;
        if (m_qtIndexes[size_t(index)] < 0) return SetError(error, m_brokenReasons[size_t(index)]), std::nullopt;
        QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(m_bytes->data), m_bytes->size);
        QBuffer buffer(&raw);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, m_format);
        if (!PrepareReader(reader, m_qtIndexes[size_t(index)]))
            return SetError(error, QStringLiteral("cannot read image %1: %2").arg(index).arg(reader.errorString())),
                   std::nullopt;
        const QSize size = reader.size();
        if (size.isValid() && !RasterImage::SizeIsAllowed(size.width(), size.height(), 4))
            return SetError(error, QStringLiteral("image too large")), std::nullopt;
        QImage image;
        if (!reader.read(&image) || image.isNull())
            return SetError(error, reader.errorString()), std::nullopt;
        RasterImage result = RasterImage::fromQImage(image);
        if (result.isNull()) return SetError(error, QStringLiteral("image too large")), std::nullopt;
        return result;
    }

private:
    std::shared_ptr<const ImageBytes> m_bytes;
    QByteArray m_format;
    std::vector<ImageFrameInfo> m_frames;
    std::vector<int> m_qtIndexes;
    std::vector<QString> m_brokenReasons;
};

std::unique_ptr<ImageDecoder> OpenWithQt(const QtFormat& format, std::shared_ptr<const ImageBytes> bytes,
                                         QString* error) {
    QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes->data), bytes->size);
    QBuffer buffer(&raw);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format.qtFormat);
    if (!PrepareReader(reader, 0)) return SetError(error, reader.errorString()), nullptr;
    const int count = format.multiFrame ? qMax(1, reader.imageCount()) : 1;
    std::vector<ImageFrameInfo> frames;
    std::vector<int> qtIndexes;
    std::vector<QString> brokenReasons;
    // An entry after the first that cannot be read stays in the list as a frame whose decoding fails with
    // the reason, so that the file never loses an entry unnoticed.
    const auto keepBroken = [&](const QString& reason) {
        ImageFrameInfo info;
        info.width = info.height = 1;
        frames.push_back(info);
        qtIndexes.push_back(-1);
        brokenReasons.push_back(reason);
    };
    for (int i = 0; i < count && i < 1024; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) {
            keepBroken(QStringLiteral("the entry cannot be found: %1").arg(reader.errorString()));
            continue;
        }
        QSize size = reader.size();
        QImage::Format qtFormat = reader.imageFormat();
        if (!size.isValid()) {
            // Handlers that cannot tell the size from the header (ICNS): the frame is read to learn it.
            QImage image;
            if (!reader.read(&image) || image.isNull()) {
                if (i == 0) return SetError(error, reader.errorString()), nullptr;
                keepBroken(reader.errorString());
                continue;
            }
            size = image.size();
            qtFormat = image.format();
        }
        if (size.isEmpty()) {
            if (i == 0) return SetError(error, QStringLiteral("cannot read the image size")), nullptr;
            keepBroken(QStringLiteral("cannot read the image size"));
            continue;
        }
        if (!RasterImage::SizeIsAllowed(size.width(), size.height(), 4)) {
            keepBroken(QStringLiteral("image too large (%1 × %2)").arg(size.width()).arg(size.height()));
            continue;
        }
        ImageFrameInfo info;
        info.width = size.width();
        info.height = size.height();
        const QPixelFormat pixelFormat = QImage::toPixelFormat(qtFormat);
        info.hasAlpha = qtFormat != QImage::Format_Invalid && pixelFormat.alphaUsage() == QPixelFormat::UsesAlpha;
        const bool gray = qtFormat == QImage::Format_Mono || qtFormat == QImage::Format_MonoLSB ||
                          qtFormat == QImage::Format_Grayscale8 || qtFormat == QImage::Format_Grayscale16;
        info.properties[ImageProperty::ColorModel] = gray ? QStringLiteral("Gray") : QStringLiteral("RGB");
        info.properties[ImageProperty::Depth] =
            qtFormat == QImage::Format_Mono || qtFormat == QImage::Format_MonoLSB ? 1
            : qtFormat == QImage::Format_Grayscale16 || qtFormat == QImage::Format_RGBA64 ? 16 : 8;
        frames.push_back(info);
        qtIndexes.push_back(i);
        brokenReasons.emplace_back();
    }
    if (std::none_of(qtIndexes.begin(), qtIndexes.end(), [](int index) { return index >= 0; }))
        return SetError(error, brokenReasons.empty() ? QStringLiteral("image too large") : brokenReasons.front()),
               nullptr;
    return std::make_unique<QtImageDecoder>(std::move(bytes), format.qtFormat, std::move(frames),
                                            std::move(qtIndexes), std::move(brokenReasons));
}

bool StartsWith(const uchar* head, qsizetype length, const char* text) {
    const size_t n = std::strlen(text);
    return length >= qsizetype(n) && std::memcmp(head, text, n) == 0;
}

// ICONDIR with type 1 (icon) or 2 (cursor), a sane entry count, and a first entry whose reserved byte is 0
// and whose data lies after the directory.
bool SniffICO(const uchar* head, qsizetype length) {
    if (length < 22 || LE16(head) != 0) return false;
    const int type = LE16(head + 2);
    const int count = LE16(head + 4);
    if ((type != 1 && type != 2) || count < 1 || count > 1024 || head[9] != 0) return false;
    const quint32 size = LE32(head + 14);
    const quint32 offset = LE32(head + 18);
    return size > 0 && offset >= quint32(6 + 16 * count);
}

bool SniffPNM(const uchar* head, qsizetype length, char first, char second) {
    return length >= 3 && head[0] == 'P' && (head[1] == first || head[1] == second) &&
           (head[2] == ' ' || head[2] == '\t' || head[2] == '\n' || head[2] == '\r' || head[2] == '#');
}

std::vector<QtFormat> QtFormats() {
    return {
        {"ico", "com.microsoft.ico", {"ico", "cur"}, "ico", true, SniffICO},
        {"icns", "com.apple.icns", {"icns"}, "icns", true,
         [](const uchar* h, qsizetype n) { return StartsWith(h, n, "icns") && n >= 8 && BE32(h + 4) >= 8; }},
        {"xbm", "public.xbitmap-image", {"xbm"}, "xbm", false, nullptr},
        {"pbm", "public.pbm", {"pbm"}, "pbm", false,
         [](const uchar* h, qsizetype n) { return SniffPNM(h, n, '1', '4'); }},
        {"pgm", "public.pgm", {"pgm"}, "pgm", false,
         [](const uchar* h, qsizetype n) { return SniffPNM(h, n, '2', '5'); }},
        {"ppm", "public.ppm", {"ppm", "pnm"}, "ppm", false,
         [](const uchar* h, qsizetype n) { return SniffPNM(h, n, '3', '6'); }},
        {"xpm", "public.xpm", {"xpm"}, "xpm", false,
         [](const uchar* h, qsizetype n) { return StartsWith(h, n, "/* XPM */"); }},
        {"wbmp", "com.wapforum.wbmp", {"wbmp"}, "wbmp", false, nullptr},
        {"mng", "org.libmng.mng", {"mng"}, "mng", false,
         [](const uchar* h, qsizetype n) { return StartsWith(h, n, "\x8AMNG\r\n\x1A\n"); }},
    };
}

}  // namespace

void AppendQtCodecs(std::vector<ImageCodec>& codecs) {
    for (const QtFormat& format : QtFormats()) {
        ImageCodec codec;
        codec.name = QString::fromLatin1(format.name);
        codec.typeIdentifier = QString::fromLatin1(format.typeIdentifier);
        codec.extensions = format.extensions;
        codec.sniff = format.sniff;
        codec.open = [format](std::shared_ptr<const ImageBytes> bytes, QString* error) {
            return OpenWithQt(format, std::move(bytes), error);
        };
        codecs.push_back(std::move(codec));
    }
}

}  // namespace owncodecs
