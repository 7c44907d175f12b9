// MacPaint pictures: an optional 128-byte MacBinary header, a 512-byte header (version and fill patterns),
// then 720 PackBits-packed rows of 72 bytes: a 576 × 720 bitmap at 72 dpi, 1 = black. No signature, so the
// registry picks it by extension. Decoded as 8-bit gray (0 black, 255 white). Per-call state only.
#include <QVariantMap>
#include <vector>

#include "ImageProperties.h"
#include "OwnCodecSupport.h"

namespace owncodecs {
namespace {

constexpr int kWidth = 576;
constexpr int kHeight = 720;
constexpr int kRowBytes = kWidth / 8;
constexpr qint64 kHeaderSize = 512;
constexpr qint64 kMacBinarySize = 128;

// A MacBinary header: zero version and filler bytes, a file name of 1..63 bytes, and a data fork that fits
// the file. The file type "PNTG" settles it; without it the data fork length must match what follows.
bool HasMacBinaryHeader(const ImageBytes& bytes) {
    if (bytes.size < kMacBinarySize + kHeaderSize) return false;
    const uchar* p = bytes.data;
    if (p[0] != 0 || p[1] < 1 || p[1] > 63 || p[74] != 0 || p[82] != 0) return false;
    if (p[65] == 'P' && p[66] == 'N' && p[67] == 'T' && p[68] == 'G') return true;
    const qint64 dataFork = BE32(p + 83);
    return dataFork >= kHeaderSize && dataFork <= bytes.size - kMacBinarySize;
}

qint64 PictureOffset(const ImageBytes& bytes, QString* error) {
    const qint64 start = HasMacBinaryHeader(bytes) ? kMacBinarySize : 0;
    if (bytes.size - start < kHeaderSize + 2)
        return SetError(error, QStringLiteral("truncated MacPaint file")), -1;
    if (BE32(bytes.data + start) > 3) return SetError(error, QStringLiteral("not a MacPaint file")), -1;
    return start + kHeaderSize;
}

std::optional<RasterImage> DecodeMacPaint(const ImageBytes& bytes, qint64 offset, QString* error) {
    std::vector<uchar> bits(size_t(kRowBytes) * kHeight);
    if (UnpackBits(bytes.data + offset, bytes.size - offset, bits.data(), qint64(bits.size())) < 0)
        return SetError(error, QStringLiteral("corrupt or truncated MacPaint data")), std::nullopt;
    std::optional<RasterImage> out =
        RasterImage::Allocate(kWidth, kHeight, PixelModel::Gray, SampleType::UInt8, AlphaMode::None);
    if (!out) return SetError(error, QStringLiteral("out of memory")), std::nullopt;
    for (int y = 0; y < kHeight; ++y) {
        const uchar* src = &bits[size_t(y) * kRowBytes];
        uchar* dst = out->row(y);
        for (int x = 0; x < kWidth; ++x) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
    }
    return out;
}

std::unique_ptr<ImageDecoder> OpenMacPaint(std::shared_ptr<const ImageBytes> bytes, QString* error) {
    const qint64 offset = PictureOffset(*bytes, error);
    if (offset < 0) return nullptr;
    ImageFrameInfo info;
    info.width = kWidth;
    info.height = kHeight;
    info.properties[ImageProperty::Depth] = 1;
    info.properties[ImageProperty::ColorModel] = QStringLiteral("Gray");
    return MakeSingleFrameDecoder(info, [bytes, offset](QString* e) { return DecodeMacPaint(*bytes, offset, e); });
}

}  // namespace

ImageCodec MakeMacPaintCodec() {
    ImageCodec codec;
    codec.name = QStringLiteral("macpaint");
    codec.typeIdentifier = QStringLiteral("com.apple.macpaint-image");
    codec.extensions = {QStringLiteral("pntg"), QStringLiteral("pnt"), QStringLiteral("mac")};
    codec.open = OpenMacPaint;  // no signature: chosen by extension
    return codec;
}

}  // namespace owncodecs
