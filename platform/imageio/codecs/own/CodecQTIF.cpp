// QuickTime image files (.qtif, .qti): a sequence of atoms (32-bit big-endian size, four-character type;
// size 1 = a 64-bit size follows, 0 = to the end of the file). The `idsc` atom describes the image (codec
// four-character code, pixel size, resolution), `idat` holds the compressed image and `iicc` an optional
// ICC profile. The image data is handed to the JPEG, PNG, TIFF, GIF or BMP codec by its code; other codecs
// cannot be read.
//
// The inner data is referenced inside the file's bytes (no copy), except BMP data stored without its
// 14-byte file header, which gets one. Per-call state only.
#include <QVariantMap>
#include <cstring>

#include "ICCProfileInfo.h"
#include "ImageProperties.h"
#include "OwnCodecSupport.h"

namespace owncodecs {
namespace {

QString CodecNameFor(quint32 fourcc) {
    switch (fourcc) {
    case FourCC("jpeg"): return QStringLiteral("jpeg");
    case FourCC("png "): return QStringLiteral("png");
    case FourCC("tiff"): return QStringLiteral("tiff");
    case FourCC("gif "): return QStringLiteral("gif");
    case FourCC("WRLE"): return QStringLiteral("bmp");
    default: return {};
    }
}

// BMP data as QuickTime stores it may lack the file header; make one in front of the info header.
std::shared_ptr<const ImageBytes> BMPWithFileHeader(const std::shared_ptr<const ImageBytes>& dib) {
    if (dib->size >= 2 && dib->data[0] == 'B' && dib->data[1] == 'M') return dib;
    if (dib->size < 16) return dib;
    const quint32 infoSize = quint32(dib->data[0]) | (quint32(dib->data[1]) << 8) | (quint32(dib->data[2]) << 16) |
                             (quint32(dib->data[3]) << 24);
    if (infoSize != 12 && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124)
        return dib;
    if (dib->size < qint64(infoSize)) return dib;
    const bool core = infoSize == 12;
    const int bitCount = core ? LE16(dib->data + 10) : LE16(dib->data + 14);
    const quint32 compression = core ? 0 : quint32(LE16(dib->data + 16));
    quint32 colors = core ? 0 : quint32(LE16(dib->data + 32));
    if (bitCount <= 8 && colors == 0) colors = 1u << bitCount;
    quint32 dataOffset = 14 + infoSize + colors * (core ? 3 : 4);
    if (infoSize == 40 && (compression == 3 || compression == 6)) dataOffset += compression == 3 ? 12 : 16;
    QByteArray file(14, '\0');
    const quint32 total = quint32(qMin<qint64>(dib->size + 14, 0x7FFFFFFF));
    file[0] = 'B';
    file[1] = 'M';
    for (int i = 0; i < 4; ++i) {
        file[2 + i] = char((total >> (8 * i)) & 0xFF);
        file[10 + i] = char((dataOffset >> (8 * i)) & 0xFF);
    }
    file.append(reinterpret_cast<const char*>(dib->data), dib->size);
    return ImageBytes::fromByteArray(file, dib->fileName);
}

class QuickTimeImageDecoder : public ImageDecoder {
public:
    QuickTimeImageDecoder(std::unique_ptr<ImageDecoder> inner, double dpiX, double dpiY, QByteArray icc)
        : m_inner(std::move(inner)), m_dpiX(dpiX), m_dpiY(dpiY), m_icc(std::move(icc)) {}
    int frameCount() const override { return m_inner->frameCount() > 0 ? 1 : 0; }
    ImageFrameInfo frameInfo(int index) const override {
        if (index != 0) return {};
        ImageFrameInfo info = m_inner->frameInfo(0);
        if (m_dpiX > 0 && m_dpiY > 0) {
            info.dpiX = m_dpiX;
            info.dpiY = m_dpiY;
        }
        if (!m_icc.isEmpty() && !info.properties.contains(ImageProperty::ICCProfile))
            AddICCProfileProperties(info.properties, m_icc);
        return info;
    }
    std::optional<RasterImage> decodeFrame(int index, QString* error) override {
        if (index != 0) return SetError(error, QStringLiteral("no image at index %1").arg(index)), std::nullopt;
        std::optional<RasterImage> image = m_inner->decodeFrame(0, error);
        if (image && image->iccProfile.isEmpty() && image->model != PixelModel::CMYK) image->iccProfile = m_icc;
        return image;
    }

private:
    std::unique_ptr<ImageDecoder> m_inner;
    double m_dpiX, m_dpiY;
    QByteArray m_icc;
};

std::unique_ptr<ImageDecoder> OpenQuickTimeImage(std::shared_ptr<const ImageBytes> bytes, QString* error) {
    std::vector<Box> atoms;
    if (!ReadBoxes(bytes->data, bytes->size, &atoms))
        return SetError(error, QStringLiteral("corrupt QuickTime image atoms")), nullptr;
    const Box* idsc = nullptr;
    const Box* idat = nullptr;
    QByteArray icc;
    for (const Box& atom : atoms) {
        if (atom.type == FourCC("idsc") && !idsc) idsc = &atom;
        if (atom.type == FourCC("idat") && !idat) idat = &atom;
        if (atom.type == FourCC("iicc") && icc.isEmpty())
            icc = QByteArray(reinterpret_cast<const char*>(bytes->data + atom.offset), qsizetype(atom.length));
    }
    if (!idsc || !idat || idsc->length < 86 || idat->length == 0)
        return SetError(error, QStringLiteral("QuickTime image without image description or data")), nullptr;
    const uchar* d = bytes->data + idsc->offset;
    const quint32 fourcc = BE32(d + 4);
    const double dpiX = BE32(d + 36) / 65536.0;
    const double dpiY = BE32(d + 40) / 65536.0;
    const QString name = CodecNameFor(fourcc);
    const ImageCodec* codec = name.isEmpty() ? nullptr : ImageCodecRegistry::instance().byName(name);
    if (!codec || !codec->open)
        return SetError(error, QStringLiteral("unsupported QuickTime image codec")), nullptr;

    auto inner = std::make_shared<ImageBytes>();
    inner->data = bytes->data + idat->offset;
    inner->size = idat->length;
    inner->fileName = bytes->fileName;
    inner->keepAlive = std::const_pointer_cast<ImageBytes>(bytes);
    std::shared_ptr<const ImageBytes> innerBytes = inner;
    if (name == QLatin1String("bmp")) innerBytes = BMPWithFileHeader(innerBytes);
    std::unique_ptr<ImageDecoder> decoder = codec->open(innerBytes, error);
    if (!decoder || decoder->frameCount() < 1) return nullptr;
    return std::make_unique<QuickTimeImageDecoder>(std::move(decoder), dpiX, dpiY, icc);
}

}  // namespace

ImageCodec MakeQuickTimeImageCodec() {
    ImageCodec codec;
    codec.name = QStringLiteral("qtif");
    codec.typeIdentifier = QStringLiteral("com.apple.quicktime-image");
    codec.extensions = {QStringLiteral("qtif"), QStringLiteral("qti"), QStringLiteral("qif")};
    codec.sniff = [](const uchar* head, qsizetype length) {
        if (length < 8) return false;
        const quint32 type = BE32(head + 4);
        const quint32 size = BE32(head);
        const bool known = type == FourCC("idsc") || type == FourCC("idat") || type == FourCC("iicc") ||
                           type == FourCC("pnot");  // a preview note may come first
        return known && (size == 1 || size >= 8);
    };
    codec.open = OpenQuickTimeImage;
    return codec;
}

}  // namespace owncodecs
