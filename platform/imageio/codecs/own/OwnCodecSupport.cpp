// Helpers shared by our own codecs: see OwnCodecSupport.h.
#include "OwnCodecSupport.h"

#include <cstring>
#include <lcms2.h>

#include "ImageProperties.h"

namespace owncodecs {

bool ByteCursor::skip(qint64 n) {
    if (!has(n)) {
        m_ok = false;
        return false;
    }
    m_pos += n;
    return true;
}

bool ByteCursor::seek(qint64 position) {
    if (!m_ok || position < 0 || position > m_size) {
        m_ok = false;
        return false;
    }
    m_pos = position;
    return true;
}

quint8 ByteCursor::u8() {
    if (!has(1)) return m_ok = false, 0;
    return m_data[m_pos++];
}

quint16 ByteCursor::be16() {
    if (!has(2)) return m_ok = false, 0;
    const quint16 v = BE16(m_data + m_pos);
    m_pos += 2;
    return v;
}

quint32 ByteCursor::be32() {
    if (!has(4)) return m_ok = false, 0;
    const quint32 v = BE32(m_data + m_pos);
    m_pos += 4;
    return v;
}

quint64 ByteCursor::be64() {
    if (!has(8)) return m_ok = false, 0;
    const quint64 v = BE64(m_data + m_pos);
    m_pos += 8;
    return v;
}

qint64 UnpackBits(const uchar* src, qint64 srcLength, uchar* dst, qint64 dstLength) {
    qint64 in = 0;
    qint64 out = 0;
    while (out < dstLength) {
        if (in >= srcLength) return -1;
        const int n = qint8(src[in++]);
        if (n >= 0) {
            const qint64 count = n + 1;
            if (count > srcLength - in || count > dstLength - out) return -1;
            std::memcpy(dst + out, src + in, size_t(count));
            in += count;
            out += count;
        } else if (n != -128) {
            const qint64 count = 1 - n;
            if (in >= srcLength || count > dstLength - out) return -1;
            std::memset(dst + out, src[in++], size_t(count));
            out += count;
        }
    }
    return in;
}

QByteArray TIFFStructuredExif(const QByteArray& exif) {
    QByteArray blob = exif.startsWith(QByteArray("Exif\0\0", 6)) ? exif.mid(6) : exif;
    if (blob.startsWith(QByteArray("II*\0", 4)) || blob.startsWith(QByteArray("MM\0*", 4))) return blob;
    return {};
}

void AddProfileProperties(QVariantMap& properties, const QByteArray& profile) {
    if (profile.isEmpty()) return;
    properties[ImageProperty::ICCProfile] = profile;
    cmsContext ctx = cmsCreateContext(nullptr, nullptr);
    if (!ctx) return;
    cmsHPROFILE handle = cmsOpenProfileFromMemTHR(ctx, profile.constData(), cmsUInt32Number(profile.size()));
    if (handle) {
        char name[256] = {};
        if (cmsGetProfileInfoASCII(handle, cmsInfoDescription, "en", "US", name, sizeof name) > 1)
            properties[ImageProperty::ProfileName] = QString::fromLatin1(name);
        cmsCloseProfile(handle);
    }
    cmsDeleteContext(ctx);
}

namespace {

class SingleFrameDecoder : public ImageDecoder {
public:
    SingleFrameDecoder(const ImageFrameInfo& info, DecodeFunction decode)
        : m_info(info), m_decode(std::move(decode)) {}
    int frameCount() const override { return 1; }
    ImageFrameInfo frameInfo(int index) const override { return index == 0 ? m_info : ImageFrameInfo{}; }
    std::optional<RasterImage> decodeFrame(int index, QString* error) override {
        if (index != 0) {
            SetError(error, QStringLiteral("no image at index %1").arg(index));
            return std::nullopt;
        }
        return m_decode(error);
    }

private:
    ImageFrameInfo m_info;
    DecodeFunction m_decode;
};

}  // namespace

std::unique_ptr<ImageDecoder> MakeSingleFrameDecoder(const ImageFrameInfo& info, DecodeFunction decode) {
    return std::make_unique<SingleFrameDecoder>(info, std::move(decode));
}

}  // namespace owncodecs
