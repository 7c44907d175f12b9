// JPEG 2000 reading (JP2 files and raw J2K codestreams) through OpenJPEG 2.5.
//
// OpenJPEG reads from a memory stream of our own. The header is read first and the declared size checked
// before opj_decode allocates anything large; truncated codestreams fail (strict mode) instead of decoding
// half a picture. Components are brought to one grid (subsampled ones upsampled by nearest neighbour),
// precisions under 8 bits are scaled to 0..255 and precisions above 8 to 0..65535, signed data is shifted to
// unsigned, and sYCC is converted to RGB. Resolution (the JP2 `res ` box), the ICC profile (`colr`) and the
// channel definitions (`cdef`, for alpha in the header) come from our own walk of the JP2 boxes, since
// OpenJPEG exposes neither the resolution nor the channel roles before decoding.
//
// Every call owns its codec and stream; the library's messages go to handlers that drop them.

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CodecsExtra.h"
#include "ImageProperties.h"
#include "OwnCodecSupport.h"

namespace {

const uchar kJP2Signature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
const uchar kJ2KSignature[4] = {0xFF, 0x4F, 0xFF, 0x51};

bool IsJP2(const uchar* head, qsizetype length) {
    return length >= 12 && std::memcmp(head, kJP2Signature, 12) == 0;
}
bool IsJ2K(const uchar* head, qsizetype length) {
    return length >= 4 && std::memcmp(head, kJ2KSignature, 4) == 0;
}

// ---- Our own walk of the JP2 header boxes ----

struct JP2Header {
    double dpiX = 0;  // 0 = not stated
    double dpiY = 0;
    QByteArray icc;
    bool hasChannelDefinitions = false;  // a cdef box
    bool hasAlphaChannel = false;        // a cdef entry of type 1 (opacity) or 2 (premultiplied opacity)
};

using owncodecs::BE16;
using owncodecs::FourCC;

// Calls fn(type, payload, payloadLength) for each box in [data, data + length); stops at a malformed box.
template <typename Fn>
void WalkBoxes(const uchar* data, qsizetype length, Fn fn) {
    std::vector<owncodecs::Box> boxes;
    owncodecs::ReadBoxes(data, length, &boxes);
    for (const owncodecs::Box& box : boxes) fn(box.type, data + box.offset, qsizetype(box.length));
}

// A resolution record (resc or resd): vertical then horizontal, each numerator/denominator × 10^exponent
// grid points per metre.
bool ReadResolution(const uchar* p, qsizetype length, double* dpiX, double* dpiY) {
    if (length < 10) return false;
    const double vN = BE16(p), vD = BE16(p + 2), hN = BE16(p + 4), hD = BE16(p + 6);
    const int vE = qint8(p[8]), hE = qint8(p[9]);
    if (vN == 0 || vD == 0 || hN == 0 || hD == 0) return false;
    const double y = vN / vD * std::pow(10.0, vE) * 0.0254;
    const double x = hN / hD * std::pow(10.0, hE) * 0.0254;
    if (!(x > 0 && y > 0 && std::isfinite(x) && std::isfinite(y))) return false;
    *dpiX = x;
    *dpiY = y;
    return true;
}

JP2Header ParseJP2Header(const uchar* data, qsizetype length) {
    JP2Header header;
    WalkBoxes(data, length, [&](quint32 type, const uchar* p, qsizetype n) {
        if (type != FourCC("jp2h")) return;
        WalkBoxes(p, n, [&](quint32 inner, const uchar* q, qsizetype m) {
            if (inner == FourCC("colr") && m >= 3 && (q[0] == 2 || q[0] == 3) && header.icc.isEmpty()) {
                header.icc = QByteArray(reinterpret_cast<const char*>(q + 3), m - 3);
            } else if (inner == FourCC("cdef") && m >= 2) {
                const int count = BE16(q);
                header.hasChannelDefinitions = true;
                for (int i = 0; i < count && 2 + (i + 1) * 6 <= m; ++i) {
                    const int role = BE16(q + 2 + i * 6 + 2);
                    if (role == 1 || role == 2) header.hasAlphaChannel = true;
                }
            } else if (inner == FourCC("res ")) {
                // The display resolution is what the file asks to be shown at; the capture resolution
                // stands in when it is missing.
                double cx = 0, cy = 0, dx = 0, dy = 0;
                bool capture = false, display = false;
                WalkBoxes(q, m, [&](quint32 r, const uchar* s, qsizetype k) {
                    if (r == FourCC("resc")) capture = ReadResolution(s, k, &cx, &cy);
                    if (r == FourCC("resd")) display = ReadResolution(s, k, &dx, &dy);
                });
                if (display) {
                    header.dpiX = dx;
                    header.dpiY = dy;
                } else if (capture) {
                    header.dpiX = cx;
                    header.dpiY = cy;
                }
            }
        });
    });
    return header;
}

// ---- OpenJPEG over memory ----

struct MemoryStream {
    const uchar* data;
    OPJ_UINT64 size;
    OPJ_UINT64 pos = 0;
};

OPJ_SIZE_T StreamRead(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    if (s->pos >= s->size) return OPJ_SIZE_T(-1);
    const OPJ_SIZE_T n = OPJ_SIZE_T(std::min<OPJ_UINT64>(count, s->size - s->pos));
    std::memcpy(buffer, s->data + s->pos, n);
    s->pos += n;
    return n;
}
OPJ_OFF_T StreamSkip(OPJ_OFF_T count, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    if (count < 0) {
        if (OPJ_UINT64(-count) > s->pos) return -1;
        s->pos -= OPJ_UINT64(-count);
        return count;
    }
    const OPJ_UINT64 n = std::min<OPJ_UINT64>(OPJ_UINT64(count), s->size - s->pos);
    s->pos += n;
    return OPJ_OFF_T(n);
}
OPJ_BOOL StreamSeek(OPJ_OFF_T offset, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    if (offset < 0 || OPJ_UINT64(offset) > s->size) return OPJ_FALSE;
    s->pos = OPJ_UINT64(offset);
    return OPJ_TRUE;
}
void Quiet(const char*, void*) {}

// Codec, stream and image of one call, released together.
class Session {
public:
    Session(const ImageBytes& bytes) : m_memory{bytes.data, OPJ_UINT64(bytes.size)} {
        const bool jp2 = IsJP2(bytes.data, bytes.size);
        m_codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
        m_stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    }
    ~Session() {
        if (m_image) opj_image_destroy(m_image);
        if (m_stream) opj_stream_destroy(m_stream);
        if (m_codec) opj_destroy_codec(m_codec);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Header only: the image record with sizes and component descriptions, no sample buffers.
    opj_image_t* readHeader(QString* error) {
        if (!m_codec || !m_stream) return fail(error, QStringLiteral("cannot start the JPEG 2000 decoder"));
        opj_set_error_handler(m_codec, Quiet, nullptr);
        opj_set_warning_handler(m_codec, Quiet, nullptr);
        opj_set_info_handler(m_codec, Quiet, nullptr);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        if (!opj_setup_decoder(m_codec, &parameters) || !opj_decoder_set_strict_mode(m_codec, OPJ_TRUE))
            return fail(error, QStringLiteral("cannot set up the JPEG 2000 decoder"));
        opj_stream_set_user_data(m_stream, &m_memory, nullptr);
        opj_stream_set_user_data_length(m_stream, m_memory.size);
        opj_stream_set_read_function(m_stream, StreamRead);
        opj_stream_set_skip_function(m_stream, StreamSkip);
        opj_stream_set_seek_function(m_stream, StreamSeek);
        if (!opj_read_header(m_stream, m_codec, &m_image) || !m_image)
            return fail(error, QStringLiteral("not a readable JPEG 2000 file"));
        if (m_image->x1 <= m_image->x0 || m_image->y1 <= m_image->y0 || m_image->numcomps == 0)
            return fail(error, QStringLiteral("JPEG 2000 file without pixels"));
        // OpenJPEG keeps 4 bytes per sample of every component while decoding.
        const qint64 width = m_image->x1 - m_image->x0, height = m_image->y1 - m_image->y0;
        if (!RasterImage::SizeIsAllowed(width, height, 4) ||
            width * height * 4 * qint64(m_image->numcomps) > kMaxImageBytes)
            return fail(error, QStringLiteral("JPEG 2000 image too large"));
        return m_image;
    }

    bool decode(QString* error) {
        if (!opj_decode(m_codec, m_stream, m_image) || !opj_end_decompress(m_codec, m_stream)) {
            fail(error, QStringLiteral("JPEG 2000 data cannot be decoded"));
            return false;
        }
        return true;
    }

private:
    opj_image_t* fail(QString* error, const QString& text) {
        if (error) *error = text;
        return nullptr;
    }
    MemoryStream m_memory;
    opj_codec_t* m_codec = nullptr;
    opj_stream_t* m_stream = nullptr;
    opj_image_t* m_image = nullptr;
};

// Which components make the colour and which (if any) the alpha.
struct Layout {
    PixelModel model = PixelModel::RGB;
    int color[4] = {0, 0, 0, 0};
    int alpha = -1;
};

// Before decoding, OpenJPEG has not yet applied the channel definitions, so the header's cdef box tells
// whether there is an alpha channel; after decoding the components carry the flag themselves (and OpenJPEG
// has put them in cdef order).
Layout ChooseLayout(const opj_image_t& image, const JP2Header& header) {
    const int n = int(image.numcomps);
    Layout layout;
    for (int i = 0; i < n; ++i)
        if (image.comps[i].alpha) layout.alpha = i;
    const bool cmyk = image.color_space == OPJ_CLRSPC_CMYK;
    const int colorCount = cmyk && n >= 4 ? 4 : n >= 3 ? 3 : 1;
    if (layout.alpha < 0 && header.hasAlphaChannel && n > colorCount) layout.alpha = colorCount;
    // Without channel definitions, a second or fourth component is taken as opacity (as writers of gray +
    // alpha and RGBA codestreams mean it).
    if (layout.alpha < 0 && !header.hasChannelDefinitions && !cmyk && (n == 2 || n == 4)) layout.alpha = n - 1;
    if (layout.alpha >= 0 && layout.alpha < colorCount) layout.alpha = -1;  // keep the colour whole
    layout.model = colorCount == 4 ? PixelModel::CMYK : colorCount == 3 ? PixelModel::RGB : PixelModel::Gray;
    for (int c = 0; c < colorCount; ++c) layout.color[c] = c;
    return layout;
}

// The value of component comp at image pixel (x, y), nearest sample for subsampled components, as an
// unsigned value of the component's precision.
inline int SampleAt(const opj_image_comp_t& comp, const opj_image_t& image, OPJ_UINT32 x, OPJ_UINT32 y) {
    OPJ_UINT32 cx = (image.x0 + x) / comp.dx;
    OPJ_UINT32 cy = (image.y0 + y) / comp.dy;
    cx = cx > comp.x0 ? std::min(cx - comp.x0, comp.w - 1) : 0;
    cy = cy > comp.y0 ? std::min(cy - comp.y0, comp.h - 1) : 0;
    int v = comp.data[size_t(cy) * comp.w + cx];
    if (comp.sgnd) v += 1 << (comp.prec - 1);
    return v;
}

inline int Clamp(int v, int maximum) { return v < 0 ? 0 : v > maximum ? maximum : v; }

std::optional<RasterImage> ConvertImage(const opj_image_t& image, const JP2Header& header, QString* error) {
    const Layout layout = ChooseLayout(image, header);
    const int colorCount = layout.model == PixelModel::CMYK ? 4 : layout.model == PixelModel::RGB ? 3 : 1;
    const int used[5] = {layout.color[0], layout.color[1], layout.color[2], layout.color[3], layout.alpha};
    int maxPrecision = 0;
    for (int c = 0; c < colorCount + (layout.alpha >= 0 ? 1 : 0); ++c) {
        const opj_image_comp_t& comp = image.comps[used[c == colorCount ? 4 : c]];
        if (!comp.data || comp.w == 0 || comp.h == 0 || comp.dx == 0 || comp.dy == 0 || comp.prec == 0 ||
            comp.prec > 31) {
            if (error) *error = QStringLiteral("JPEG 2000 component without data");
            return std::nullopt;
        }
        maxPrecision = std::max<int>(maxPrecision, int(comp.prec));
    }
    const bool wide = maxPrecision > 8;
    const int width = int(image.x1 - image.x0), height = int(image.y1 - image.y0);
    auto out = RasterImage::Allocate(width, height, layout.model, wide ? SampleType::UInt16 : SampleType::UInt8,
                                     layout.alpha >= 0 ? AlphaMode::Straight : AlphaMode::None);
    if (!out) {
        if (error) *error = QStringLiteral("JPEG 2000 image too large");
        return std::nullopt;
    }
    const bool sycc = image.color_space == OPJ_CLRSPC_SYCC && colorCount == 3;
    const int outMax = wide ? 65535 : 255;
    const int channels = out->channels();
    for (int y = 0; y < height; ++y) {
        uchar* row8 = out->row(y);
        auto* row16 = reinterpret_cast<quint16*>(row8);
        for (int x = 0; x < width; ++x) {
            int v[5];
            for (int c = 0; c < channels; ++c) {
                const opj_image_comp_t& comp = image.comps[used[c == colorCount ? 4 : c]];
                v[c] = SampleAt(comp, image, OPJ_UINT32(x), OPJ_UINT32(y));
            }
            if (sycc) {
                // ITU-R BT.601 full-range YCbCr to RGB at the components' own precision.
                const int prec = int(image.comps[0].prec);
                const int top = (1 << prec) - 1, half = 1 << (prec - 1);
                const double Y = v[0], cb = v[1] - half, cr = v[2] - half;
                v[0] = Clamp(int(std::lround(Y + 1.402 * cr)), top);
                v[1] = Clamp(int(std::lround(Y - 0.344136 * cb - 0.714136 * cr)), top);
                v[2] = Clamp(int(std::lround(Y + 1.772 * cb)), top);
            }
            for (int c = 0; c < channels; ++c) {
                const int prec = int(image.comps[used[c == colorCount ? 4 : c]].prec);
                const qint64 top = (qint64(1) << prec) - 1;
                const int scaled =
                    prec == (wide ? 16 : 8) ? Clamp(v[c], outMax)
                                            : int((qint64(Clamp(v[c], int(top))) * outMax + top / 2) / top);
                if (wide)
                    row16[x * channels + c] = quint16(scaled);
                else
                    row8[x * channels + c] = uchar(scaled);
            }
        }
    }
    return out;
}

class JPEG2000Decoder : public SingleFrameDecoder {
public:
    JPEG2000Decoder(std::shared_ptr<const ImageBytes> bytes, ImageFrameInfo info, JP2Header header)
        : SingleFrameDecoder(std::move(info)), m_bytes(std::move(bytes)), m_header(std::move(header)) {}

protected:
    std::optional<RasterImage> decodeOnlyFrame(QString* error) override {
        Session session(*m_bytes);
        opj_image_t* image = session.readHeader(error);
        if (!image || !session.decode(error)) return std::nullopt;
        auto result = ConvertImage(*image, m_header, error);
        if (result) result->iccProfile = m_header.icc;
        return result;
    }

private:
    std::shared_ptr<const ImageBytes> m_bytes;
    JP2Header m_header;
};

std::unique_ptr<ImageDecoder> OpenJPEG2000(std::shared_ptr<const ImageBytes> bytes, QString* error) {
    if (!bytes || !(IsJP2(bytes->data, bytes->size) || IsJ2K(bytes->data, bytes->size))) {
        if (error) *error = QStringLiteral("not a JPEG 2000 file");
        return nullptr;
    }
    JP2Header header;
    if (IsJP2(bytes->data, bytes->size)) header = ParseJP2Header(bytes->data, bytes->size);

    Session session(*bytes);
    const opj_image_t* image = session.readHeader(error);
    if (!image) return nullptr;
    const Layout layout = ChooseLayout(*image, header);
    int maxPrecision = 0;
    for (OPJ_UINT32 i = 0; i < image->numcomps; ++i) maxPrecision = std::max<int>(maxPrecision, int(image->comps[i].prec));

    ImageFrameInfo info;
    info.width = int(image->x1 - image->x0);
    info.height = int(image->y1 - image->y0);
    if (header.dpiX > 0) {
        info.dpiX = header.dpiX;
        info.dpiY = header.dpiY;
    }
    info.hasAlpha = layout.alpha >= 0;
    info.properties.insert(ImageProperty::PixelWidth, info.width);
    info.properties.insert(ImageProperty::PixelHeight, info.height);
    info.properties.insert(ImageProperty::DPIWidth, info.dpiX);
    info.properties.insert(ImageProperty::DPIHeight, info.dpiY);
    info.properties.insert(ImageProperty::HasAlpha, info.hasAlpha);
    info.properties.insert(ImageProperty::Depth, maxPrecision > 8 ? 16 : 8);
    info.properties.insert(ImageProperty::ColorModel, layout.model == PixelModel::CMYK  ? QStringLiteral("CMYK")
                                                      : layout.model == PixelModel::RGB ? QStringLiteral("RGB")
                                                                                        : QStringLiteral("Gray"));
    if (!header.icc.isEmpty()) info.properties.insert(ImageProperty::ICCProfile, header.icc);
    return std::make_unique<JPEG2000Decoder>(std::move(bytes), std::move(info), std::move(header));
}

}  // namespace

ImageCodec MakeJPEG2000Codec() {
    ImageCodec codec;
    codec.name = QStringLiteral("jpeg2000");
    codec.typeIdentifier = QStringLiteral("public.jpeg-2000");
    codec.extensions = {QStringLiteral("jp2"), QStringLiteral("j2k"), QStringLiteral("j2c"), QStringLiteral("jpc"),
                        QStringLiteral("jpf"), QStringLiteral("jpx")};
    codec.sniff = [](const uchar* head, qsizetype length) { return IsJP2(head, length) || IsJ2K(head, length); };
    codec.open = OpenJPEG2000;
    return codec;
}
