// HEIF, HEIC and AVIF reading through libheif 1.15: the primary image of the file.
//
// libheif applies the file's own transformations (rotation, mirroring, cropping) while decoding, and the
// sizes it reports for an image are those after the transformations, so frames are reported upright
// (orientation 1; an EXIF orientation inside a HEIF file does not apply to the pixels). 8-bit images come
// out as 8-bit RGB or RGBA, deeper ones (10/12-bit) as 16-bit, scaled to the full range; alpha is straight
// (premultiplied files are divided back). The ICC profile travels when the file has one (`prof`/`rICC`).
// Resolution is always 72 dpi. Sizes are checked before decoding; each call owns its context.

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>

#include "CodecsExtra.h"
#include "ImageProperties.h"

namespace {

// libheif refuses images with a side above this before allocating (our own pixel limit is checked too).
constexpr int kMaxSide = 1 << 17;

// Reads four bytes as a big-endian unsigned number, for example 00 00 00 18 gives 24, as ISO media
// box sizes are stored.
quint32 ReadU32(const uchar* p) { return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]; }

// The brands of an ISO media file's ftyp box that the first bytes hold; empty when it is no such file.
QList<QByteArray> Brands(const uchar* head, qsizetype length) {
    // The ftyp box holds its size at offset 0, the major brand at 8, a minor version at 12 and
    // compatible brands from 16 on. The list ends at whichever is smaller, the box size or the
    // bytes given. With a box size of 24, the list is the major brand plus the brands at 16 and
    // 20.
    QList<QByteArray> brands;
    if (length < 12 || std::memcmp(head + 4, "ftyp", 4) != 0) return brands;
    // A box size under 20 adds no compatible brand, but the major brand is still read, since the
    // length check guarantees it is there.
    const qsizetype end = std::min<qsizetype>(length, ReadU32(head));
    brands << QByteArray(reinterpret_cast<const char*>(head + 8), 4);
    for (qsizetype pos = 16; pos + 4 <= end; pos += 4) brands << QByteArray(reinterpret_cast<const char*>(head + pos), 4);
    return brands;
}

// True as soon as any wanted brand appears among the major or compatible brands. The brand list is
// rebuilt on each call.
bool HasBrand(const uchar* head, qsizetype length, std::initializer_list<const char*> wanted) {
    const QList<QByteArray> brands = Brands(head, length);
    for (const char* brand : wanted)
        if (brands.contains(QByteArray(brand))) return true;
    return false;
}

bool IsAVIF(const uchar* head, qsizetype length) { return HasBrand(head, length, {"avif", "avis"}); }
// AVIF is tested first so a file whose brands include both avif and a generic one such as mif1 is
// claimed only by the AVIF codec.
bool IsHEIF(const uchar* head, qsizetype length) {
    return !IsAVIF(head, length) &&
           HasBrand(head, length, {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs", "mif1", "msf1"});
}

// These deleters let unique_ptr release each libheif object on every return path, the failing ones
// included.
struct ContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;

// The context and primary image handle of a file; null handle with *error set when it cannot be read.
struct Primary {
    Context context;
    // Members are destroyed in reverse order, so the handle is released before the context that
    // owns it is freed.
    Handle handle;
};

// Opens the file without decoding pixels. On any failure it sets *error and returns a null handle,
// so callers only need to test the handle.
Primary OpenPrimary(const ImageBytes& bytes, QString* error) {
    Primary primary;
    primary.context.reset(heif_context_alloc());
    if (!primary.context) {
        if (error) *error = QStringLiteral("cannot start the HEIF decoder");
        return primary;
    }
    // The side limit is set before reading, so libheif rejects oversized files while parsing
    // instead of later.
    heif_context_set_maximum_image_size_limit(primary.context.get(), kMaxSide);
    heif_image_handle* handle = nullptr;
    // The context reads the caller's buffer in place, so the bytes must stay alive for as long as
    // the context is used.
    if (heif_context_read_from_memory_without_copy(primary.context.get(), bytes.data, size_t(bytes.size), nullptr)
                .code != heif_error_Ok ||
        heif_context_get_primary_image_handle(primary.context.get(), &handle).code != heif_error_Ok || !handle) {
        if (error) *error = QStringLiteral("not a readable HEIF file");
        return primary;
    }
    primary.handle.reset(handle);
    const int width = heif_image_handle_get_width(handle), height = heif_image_handle_get_height(handle);
    // The same over-8-bits test picks 16-bit output in the decoder and Depth 16 in OpenHEIF. The
    // size check therefore assumes 8 bytes per pixel for deep images and 4 otherwise.
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
    if (!RasterImage::SizeIsAllowed(width, height, 4 * (deep ? 2 : 1))) {
        if (error) *error = QStringLiteral("HEIF image too large or empty");
        // Only the handle is dropped; the caller sees failure through the null handle.
        primary.handle.reset();
    }
    return primary;
}

// Returns the raw ICC bytes for prof and rICC profiles. Any other profile type, a zero size or a
// failed read gives an empty array.
QByteArray ICCProfile(const heif_image_handle* handle) {
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) return {};
    QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), Qt::Uninitialized);
    if (icc.isEmpty() || heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok) return {};
    return icc;
}

// Keeps only the bytes. Each decode opens its own context and handle through OpenPrimary, so
// nothing from OpenHEIF is shared with it.
class HEIFDecoder : public SingleFrameDecoder {
public:
    HEIFDecoder(std::shared_ptr<const ImageBytes> bytes, ImageFrameInfo info)
        : SingleFrameDecoder(std::move(info)), m_bytes(std::move(bytes)) {}

protected:
    std::optional<RasterImage> decodeOnlyFrame(QString* error) override {
        Primary primary = OpenPrimary(*m_bytes, error);
        if (!primary.handle) return std::nullopt;
        heif_image_handle* handle = primary.handle.get();
        const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
        const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
        // Deep images ask for interleaved 16-bit little-endian samples, and 8-bit images for one
        // byte per sample. Either way there is a fourth channel only when the handle has alpha.
        const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                        : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
        std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
        heif_image* decoded = nullptr;
        const heif_error status = heif_decode_image(handle, &decoded, heif_colorspace_RGB, chroma, options.get());
        // The result is wrapped before the status is checked, so a partly returned image is still
        // released.
        std::unique_ptr<heif_image, ImageDeleter> image(decoded);
        if (status.code != heif_error_Ok || !image) {
            if (error) *error = QStringLiteral("HEIF data cannot be decoded: %1").arg(QString::fromUtf8(status.message));
            return std::nullopt;
        }
        int stride = 0;
        const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
        // Width and height come from the decoded image, which already reflects libheif's
        // transformations.
        const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
        const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
        auto out = RasterImage::CopyOfRows(plane, stride, width, height, PixelModel::RGB,
                                           deep ? SampleType::UInt16 : SampleType::UInt8,
                                           alpha ? AlphaMode::Straight : AlphaMode::None);
        if (!out) {
            if (error) *error = QStringLiteral("HEIF image cannot be decoded");
            return std::nullopt;
        }
        // Scaling has to come before unpremultiplying, because Unpremultiply treats 65535 as full
        // alpha.
        if (deep) ScaleToSixteenBits(*out, heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved));
        if (alpha && heif_image_is_premultiplied_alpha(image.get())) Unpremultiply(*out);
        out->iccProfile = ICCProfile(handle);
        return out;
    }

private:
    // Stretches n-bit samples to 0..65535 with rounding, clamping values above the range. For 10
    // bits, top is 1023: 512 becomes (512·65535+511)/1023 = 32800, and 1023 becomes 65535. A bit
    // depth of 0 or below, or of 16 or more, leaves the samples unchanged.
    static void ScaleToSixteenBits(RasterImage& image, int bits) {
        if (bits <= 0 || bits >= 16) return;
        const quint32 top = (1u << bits) - 1;
        for (int y = 0; y < image.height; ++y) {
            auto* p = reinterpret_cast<quint16*>(image.row(y));
            for (qsizetype i = 0; i < qsizetype(image.width) * image.channels(); ++i)
                p[i] = quint16((std::min<quint32>(p[i], top) * 65535u + top / 2) / top);
        }
    }
    // Expects four interleaved channels, so it is only called for images with alpha. Pixels with
    // zero alpha are skipped to avoid a division by zero, and opaque pixels are skipped because
    // they would not change.
    static void Unpremultiply(RasterImage& image) {
        const bool wide = image.sampleType == SampleType::UInt16;
        const quint32 top = wide ? 65535 : 255;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                auto get = [&](int c) -> quint32 {
                    return wide ? reinterpret_cast<quint16*>(image.row(y))[x * 4 + c] : image.row(y)[x * 4 + c];
                };
                auto set = [&](int c, quint32 v) {
                    if (wide)
                        reinterpret_cast<quint16*>(image.row(y))[x * 4 + c] = quint16(v);
                    else
                        image.row(y)[x * 4 + c] = uchar(v);
                };
                const quint32 a = get(3);
                if (a == 0 || a == top) continue;
                // Rounded division, capped at top. In 8 bits, 64 at alpha 128 gives
                // (64·255+64)/128 = 128. For 16 bits the largest numerator, 65535·65535+32767,
                // still fits in 32 bits.
                for (int c = 0; c < 3; ++c) set(c, std::min(top, (get(c) * top + a / 2) / a));
            }
    }

    // Shared ownership keeps the buffer alive for the in-place reads of each decode.
    std::shared_ptr<const ImageBytes> m_bytes;
};

// Accepts HEIF or AVIF brands whichever codec calls it. It reads the header only, to fill the
// frame info, and the context is freed on return. The ICC property is set only when a profile was
// read.
std::unique_ptr<ImageDecoder> OpenHEIF(std::shared_ptr<const ImageBytes> bytes, QString* error) {
    if (!bytes || !(IsHEIF(bytes->data, bytes->size) || IsAVIF(bytes->data, bytes->size))) {
        if (error) *error = QStringLiteral("not a HEIF file");
        return nullptr;
    }
    Primary primary = OpenPrimary(*bytes, error);
    if (!primary.handle) return nullptr;
    const heif_image_handle* handle = primary.handle.get();
    ImageFrameInfo info;
    info.width = heif_image_handle_get_width(handle);
    info.height = heif_image_handle_get_height(handle);
    info.hasAlpha = heif_image_handle_has_alpha_channel(handle) != 0;
    info.properties.insert(ImageProperty::PixelWidth, info.width);
    info.properties.insert(ImageProperty::PixelHeight, info.height);
    info.properties.insert(ImageProperty::DPIWidth, 72.0);
    info.properties.insert(ImageProperty::DPIHeight, 72.0);
    info.properties.insert(ImageProperty::HasAlpha, info.hasAlpha);
    info.properties.insert(ImageProperty::Depth, heif_image_handle_get_luma_bits_per_pixel(handle) > 8 ? 16 : 8);
    info.properties.insert(ImageProperty::ColorModel, QStringLiteral("RGB"));
    const QByteArray icc = ICCProfile(handle);
    if (!icc.isEmpty()) info.properties.insert(ImageProperty::ICCProfile, icc);
    return std::make_unique<HEIFDecoder>(std::move(bytes), std::move(info));
}

// Both codecs differ only in name, identifier, extensions and sniff test; they share one open
// function.
ImageCodec MakeCodec(const char* name, const char* identifier, QStringList extensions,
                     bool (*sniff)(const uchar*, qsizetype)) {
    ImageCodec codec;
    codec.name = QString::fromLatin1(name);
    codec.typeIdentifier = QString::fromLatin1(identifier);
    codec.extensions = std::move(extensions);
    codec.sniff = sniff;
    codec.open = OpenHEIF;
    return codec;
}

}  // namespace

ImageCodec MakeHEIFCodec() {
    return MakeCodec("heif", "public.heic", {QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("hif")},
                     IsHEIF);
}

// AVIF gets its own codec entry, with a sniff test that also matches files IsHEIF rejects.
ImageCodec MakeAVIFCodec() { return MakeCodec("avif", "public.avif", {QStringLiteral("avif")}, IsAVIF); }
