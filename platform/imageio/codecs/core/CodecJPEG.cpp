// The JPEG codec: a decoder and an encoder over JPEGLibrary, with EXIF through ExifBlock.
#include "CodecJPEG.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ExifBlock.h"
#include "ICCProfileInfo.h"
#include "ImageProperties.h"
#include "JPEGLibrary.h"

namespace {

// These codes reach libjpeg as its J_COLOR_SPACE through JPEGEncodeParams::colorSpace and
// ConfigureCompressor's cast, so each must equal libjpeg's value for JCS_GRAYSCALE, JCS_RGB and
// JCS_CMYK.
constexpr int kJCSGrayscale = 1;  // libjpeg's J_COLOR_SPACE codes
constexpr int kJCSRGB = 2;
constexpr int kJCSCMYK = 4;

// ---- Reading ------------------------------------------------------------------------------------------

// An 8-bit image whose pixels are allocated but not cleared: libjpeg writes every row, and the pages of a
// hostile file's rows are never touched when its data end early (the decode then fails).
std::optional<RasterImage> AllocateUnfilled(int width, int height, PixelModel model) {
    RasterImage image;
    image.width = width;
    image.height = height;
    image.model = model;
    // The size is checked before bytesPerRow × height is formed, so the product below is only
    // computed for sizes the raster layer accepts.
    if (!RasterImage::SizeIsAllowed(width, height, image.bytesPerPixel())) return std::nullopt;
    image.bytesPerRow = qsizetype(width) * image.bytesPerPixel();
    try {
        image.pixels = QByteArray(image.bytesPerRow * height, Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // A byte array that comes back at another size than asked counts as a failed allocation, like
    // bad_alloc.
    if (image.pixels.size() != image.bytesPerRow * height) return std::nullopt;
    return image;
}

}  // namespace

// DecodeJPEG is told to fail on truncation, so data that end early give nullopt rather than a
// partly decoded picture; the raster is only allocated in the callback, once libjpeg has reported
// the scaled output size.
std::optional<RasterImage> DecodeJPEGImage(const ImageBytes& bytes, int scaleDenominator, QString* error) {
    std::optional<RasterImage> image;
    JPEGInfo info;
    const bool ok = DecodeJPEG(
        bytes.data, size_t(bytes.size), true, &info,
        [&image](const JPEGInfo& header, size_t count) -> uchar* {
            // DecodeJPEG has already refused every outComponents other than 1, 3 and 4, so the
            // last branch is CMYK.
            const PixelModel model = header.outComponents == 1   ? PixelModel::Gray
                                     : header.outComponents == 3 ? PixelModel::RGB
                                                                 : PixelModel::CMYK;
            image = AllocateUnfilled(header.outputWidth, header.outputHeight, model);
            // count is DecodeJPEG's stride × outputHeight; for 100×50 RGB that is 300 × 50 =
            // 15000, equal to the raster's size because bytesPerRow is unpadded. Returning nullptr
            // makes DecodeJPEG fail with "out of memory".
            if (!image || size_t(image->pixels.size()) != count) return nullptr;
            // The base of row 0 serves for every row because DecodeJPEG writes row y at y ×
            // stride, and the raster's bytesPerRow equals that stride.
            return image->row(0);
        },
        error, scaleDenominator);
    // image stays empty when DecodeJPEG fails before the callback runs.
    if (!ok || !image) return std::nullopt;
    if (info.outComponents == 4 && info.adobe) {
        // Adobe CMYK stores 255 - ink.
        uchar* p = image->row(0);
        const qsizetype n = image->pixels.size();
        // Every byte is inverted, e.g. a stored 55 becomes 200 of ink; only 4-component output
        // with an Adobe marker is changed.
        for (qsizetype i = 0; i < n; ++i) p[i] = uchar(255 - p[i]);
    }
    // icc is empty when the file has no profile or its segments were refused by
    // AssembleICCProfile.
    image->iccProfile = info.icc;
    return image;
}

namespace {

// What the headers tell of the picture without decoding it: size, resolution (JFIF, else EXIF), orientation
// and the properties the file carries.
ImageFrameInfo DescribeJPEG(const JPEGInfo& info) {
    ImageFrameInfo frame;
    frame.width = info.width;
    frame.height = info.height;
    frame.hasAlpha = false;
    QVariantMap& props = frame.properties;
    // An EXIF block that ExifBlock::Read cannot parse leaves exif empty, so resolution and
    // orientation fall back as if there were none.
    const std::optional<ExifBlock::Summary> exif = info.exif.isEmpty() ? std::nullopt : ExifBlock::Read(info.exif);

    // Resolution: the JFIF density in inches or centimetres, else EXIF, else 72.
    double dpiX = 0, dpiY = 0;
    if (info.jfif && info.xDensity > 0 && info.yDensity > 0) {
        // Unit 1 is dots per inch and 2 dots per centimetre (118 per cm gives 299.72 dpi); any
        // other unit leaves dpi at 0, so EXIF or 72 decides.
        if (info.densityUnit == 1) {
            dpiX = info.xDensity;
            dpiY = info.yDensity;
        } else if (info.densityUnit == 2) {
            dpiX = info.xDensity * 2.54;
            dpiY = info.yDensity * 2.54;
        }
    }
    if ((dpiX <= 0 || dpiY <= 0) && exif && exif->dpiX() > 0 && exif->dpiY() > 0) {
        dpiX = exif->dpiX();
        dpiY = exif->dpiY();
    }
    frame.dpiX = dpiX > 0 ? dpiX : 72;
    frame.dpiY = dpiY > 0 ? dpiY : 72;
    // An EXIF orientation of 0 is treated as absent and gives 1.
    frame.orientation = exif && exif->orientation ? exif->orientation : 1;

    // The model names follow the same 1/3/other mapping as the decoded raster's PixelModel.
    props.insert(ImageProperty::ColorModel, info.outComponents == 1   ? QStringLiteral("Gray")
                                            : info.outComponents == 3 ? QStringLiteral("RGB")
                                                                      : QStringLiteral("CMYK"));
    props.insert(ImageProperty::Depth, 8);
    props.insert(ImageProperty::IsFloat, false);
    props.insert(ImageProperty::IsIndexed, false);
    AddICCProfileProperties(props, info.icc);
    if (!info.exif.isEmpty()) props.insert(ImageProperty::ExifData, info.exif);
    if (!info.xmp.isEmpty()) props.insert(ImageProperty::XMPData, info.xmp);
    if (info.jfif) {
        QVariantMap jfif;
        jfif.insert(QStringLiteral("DensityUnit"), info.densityUnit);
        jfif.insert(QStringLiteral("XDensity"), info.xDensity);
        jfif.insert(QStringLiteral("YDensity"), info.yDensity);
        jfif.insert(QStringLiteral("IsProgressive"), info.progressive);
        props.insert(ImageProperty::JFIFDictionary, jfif);
    }
    if (exif) {
        QVariantMap tiff;
        if (exif->orientation) tiff.insert(QStringLiteral("Orientation"), exif->orientation);
        if (exif->xResolution > 0) tiff.insert(QStringLiteral("XResolution"), exif->xResolution);
        if (exif->yResolution > 0) tiff.insert(QStringLiteral("YResolution"), exif->yResolution);
        // ResolutionUnit is inserted for any parsed EXIF, even when neither resolution was
        // present.
        tiff.insert(QStringLiteral("ResolutionUnit"), exif->resolutionUnit);
        props.insert(ImageProperty::TIFFDictionary, tiff);
    }
    return frame;
}

// The frame description is built from the header at construction; the pixels are decoded only when
// decodeOnlyFrame is called, from the shared file bytes, at full size.
class JPEGDecoder : public SingleFrameDecoder {
public:
    JPEGDecoder(std::shared_ptr<const ImageBytes> bytes, const JPEGInfo& info)
        : SingleFrameDecoder(DescribeJPEG(info)), m_bytes(std::move(bytes)) {}

protected:
    std::optional<RasterImage> decodeOnlyFrame(QString* error) override {
        // A denominator of 1 is not one of 2, 4 or 8, so UsableDenominator keeps the full size.
        return DecodeJPEGImage(*m_bytes, 1, error);
    }

private:
    std::shared_ptr<const ImageBytes> m_bytes;
};

// Only the header is read here; the same colour-space, size and data-length checks that DecodeJPEG
// makes are repeated so that such files are refused when opened rather than when decoded.
std::unique_ptr<ImageDecoder> OpenJPEG(std::shared_ptr<const ImageBytes> bytes, QString* error) {
    if (!bytes) return nullptr;
    std::optional<JPEGInfo> info = ReadJPEGInfo(bytes->data, size_t(bytes->size), error);
    if (!info) return nullptr;
    if (info->outComponents != 1 && info->outComponents != 3 && info->outComponents != 4) {
        if (error) *error = QStringLiteral("unsupported JPEG colour space");
        return nullptr;
    }
    if (!RasterImage::SizeIsAllowed(info->width, info->height, info->outComponents)) {
        if (error) *error = QStringLiteral("image too large");
        return nullptr;
    }
    // For an 8000 × 8000 Huffman-coded file, 1,000,000 blocks need at least 125,000 bytes of data.
    if (!JPEGDataCanHold(*info, size_t(bytes->size))) {
        if (error) *error = QStringLiteral("JPEG data too short for the image size");
        return nullptr;
    }
    return std::make_unique<JPEGDecoder>(std::move(bytes), *info);
}

// ---- Writing ------------------------------------------------------------------------------------------

// A stored sample as 0..1 (float samples clamped, those that are not finite read as 0).
float SampleAt(const uchar* p, SampleType type) {
    const float v = ReadSample(p, type);
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}

// Packed 8-bit samples of the colour channels, alpha flattened onto white (no ink for CMYK), CMYK
// inverted as Adobe stores it. Empty when the buffer cannot be had.
QByteArray PackedSamples(const RasterImage& image) {
    // The alpha sample, when present, follows the colour samples in each pixel, at px + colors ×
    // bps.
    const int colors = image.colorChannels();
    const int bps = image.bytesPerSample();
    const int bpp = image.bytesPerPixel();
    const bool cmyk = image.model == PixelModel::CMYK;
    // The simple path copies bytes as they are (inverting CMYK) without converting through floats.
    const bool simple = image.sampleType == SampleType::UInt8 && image.alpha == AlphaMode::None;
    QByteArray out;
    try {
        // A failed allocation gives an empty array, which finalize treats as failure.
        out.resize(qsizetype(image.width) * image.height * colors);
    } catch (const std::bad_alloc&) {
        return {};
    }
    uchar* dst = reinterpret_cast<uchar*>(out.data());
    for (int y = 0; y < image.height; ++y) {
        const uchar* src = image.row(y);
        if (simple) {
            // Only width × colors bytes of each row are copied, so any row padding in bytesPerRow
            // is skipped.
            for (qsizetype i = 0; i < qsizetype(image.width) * colors; ++i)
                *dst++ = cmyk ? uchar(255 - src[i]) : src[i];
            continue;
        }
        for (int x = 0; x < image.width; ++x) {
            const uchar* px = src + qsizetype(x) * bpp;
            const float a = image.alpha == AlphaMode::None ? 1.0f : SampleAt(px + colors * bps, image.sampleType);
            for (int c = 0; c < colors; ++c) {
                float v = SampleAt(px + c * bps, image.sampleType);
                // Straight alpha is weighted here; premultiplied samples already carry it.
                if (image.alpha == AlphaMode::Straight) v *= a;
                // Onto white: colour gains (1 - a) of white; ink (already weighted by alpha) gains nothing.
                if (!cmyk && image.alpha != AlphaMode::None) v += 1.0f - a;
                // 0.75 × 255 = 191.25 rounds to 191.
                const int byte = int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
                *dst++ = uchar(cmyk ? 255 - byte : byte);
            }
        }
    }
    return out;
}

// A missing, non-numeric, non-finite or non-positive value gives 72; larger values are capped at
// 65535, the most the JFIF density field can hold.
double Resolution(const QVariantMap& properties, const QString& key) {
    bool ok = false;
    const double dpi = properties.value(key).toDouble(&ok);
    return ok && std::isfinite(dpi) && dpi > 0 ? std::min(dpi, 65535.0) : 72.0;
}

// Quality, density and metadata of an output of width × height pixels in model from an encoder's
// properties; the samples are the caller's.
JPEGEncodeParams EncodeParams(int width, int height, PixelModel model, const QByteArray& icc,
                              const QVariantMap& properties) {
    JPEGEncodeParams params;
    params.width = width;
    params.height = height;
    // Any model other than Gray and RGB is encoded as 4-component CMYK.
    params.components = model == PixelModel::Gray ? 1 : model == PixelModel::RGB ? 3 : 4;
    params.colorSpace = model == PixelModel::Gray ? kJCSGrayscale : model == PixelModel::RGB ? kJCSRGB : kJCSCMYK;
    // Packed rows; finalize replaces this with the image's own bytesPerRow when it encodes the
    // rows where they are.
    params.bytesPerRow = size_t(width) * size_t(params.components);

    bool ok = false;
    double quality = properties.value(ImageProperty::LossyCompressionQuality).toDouble(&ok);
    if (!ok || !std::isfinite(quality)) quality = 0.75;
    // The scale is truncated: 0.75 gives 75 and 0.999 gives 99; values outside 0..1 are clamped
    // first.
    params.quality = int(std::clamp(quality, 0.0, 1.0) * 100.0);

    const double dpiX = Resolution(properties, ImageProperty::DPIWidth);
    const double dpiY = Resolution(properties, ImageProperty::DPIHeight);
    // JFIF is defined for 1 and 3 components only; CMYK keeps its resolution in EXIF alone.
    params.writeJFIF = model != PixelModel::CMYK;
    params.densityUnit = 1;
    params.xDensity = int(std::min(std::lround(dpiX), 65535L));
    params.yDensity = int(std::min(std::lround(dpiY), 65535L));

    ExifBlock::Update update;
    const int orientation = properties.value(ImageProperty::Orientation).toInt();
    // A missing Orientation reads as 0 and, like any value outside 1..8, leaves the update's
    // orientation unset.
    if (orientation >= 1 && orientation <= 8) update.orientation = orientation;
    update.dpiX = dpiX;
    update.dpiY = dpiY;
    update.pixelWidth = width;
    update.pixelHeight = height;
    // An APP1 segment holds at most 65533 bytes, "Exif\0\0" included.
    params.exif = ExifBlock::ForWriting(properties.value(ImageProperty::ExifData).toByteArray(), update, 65527);
    params.xmp = properties.value(ImageProperty::XMPData).toByteArray();
    // The image's own profile wins over the ICCProfile property.
    params.icc = !icc.isEmpty() ? icc : properties.value(ImageProperty::ICCProfile).toByteArray();
    return params;
}

// Holds one image: addImage keeps the image and its properties, a second call returns false, and
// finalize encodes what was kept.
class JPEGEncoder : public ImageEncoder {
public:
    bool addImage(const RasterImage& image, const QVariantMap& properties) override {
        if (m_image || image.isNull()) return false;
        // Larger sides are refused when the image is added rather than when it is encoded.
        if (image.width > 65500 || image.height > 65500) return false;
        // Each row must hold width × bytesPerPixel bytes and the buffer every row, so the row
        // reads in PackedSamples and in libjpeg stay inside pixels.
        if (image.bytesPerRow < qsizetype(image.width) * image.bytesPerPixel() ||
            image.pixels.size() < image.bytesPerRow * image.height)
            return false;
        m_image = image;
        m_properties = properties;
        return true;
    }

    bool finalize(QByteArray* out) override {
        // finalize without a successful addImage fails.
        if (!m_image || !out) return false;
        const RasterImage& image = *m_image;
        JPEGEncodeParams params = EncodeParams(image.width, image.height, image.model, image.iccProfile, m_properties);
        // 8-bit gray or RGB without alpha is what libjpeg reads: the rows are encoded where they are.
        QByteArray samples;
        // CMYK is excluded because its samples must be inverted, which only PackedSamples does.
        const bool asStored = image.sampleType == SampleType::UInt8 && image.alpha == AlphaMode::None &&
                              image.model != PixelModel::CMYK;
        if (asStored) {
            params.samples = image.row(0);
            // libjpeg reads each row at row × bytesPerRow, so padded rows can be passed as stored.
            params.bytesPerRow = size_t(image.bytesPerRow);
        } else {
            samples = PackedSamples(image);
            if (samples.isEmpty()) return false;
            params.samples = reinterpret_cast<const uchar*>(samples.constData());
        }
        return EncodeJPEG(params, out, nullptr);
    }

private:
    std::optional<RasterImage> m_image;
    QVariantMap m_properties;
};

}  // namespace

ImageCodec MakeJPEGCodec() {
    ImageCodec codec;
    codec.name = QStringLiteral("jpeg");
    codec.typeIdentifier = QStringLiteral("public.jpeg");
    codec.extensions = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"), QStringLiteral("jfif")};
    codec.sniff = [](const uchar* head, qsizetype length) {
        // The first three bytes must be the SOI marker followed by the start of another marker.
        return length >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
    };
    codec.open = OpenJPEG;
    codec.createEncoder = [] { return std::unique_ptr<ImageEncoder>(std::make_unique<JPEGEncoder>()); };
    return codec;
}

bool TranscodeJPEGImage(const ImageBytes& bytes, int scaleDenominator, PixelModel model, const QByteArray& icc,
                        const QVariantMap& properties, QByteArray* out, QString* error) {
    // Only RGB and gray outputs are made; CMYK or any other model is refused before the data are
    // read.
    if (!out || (model != PixelModel::RGB && model != PixelModel::Gray)) {
        if (error) *error = QStringLiteral("unsupported output");
        return false;
    }
    const std::optional<JPEGInfo> header = ReadJPEGInfo(bytes.data, size_t(bytes.size), error);
    if (!header) return false;
    JPEGTranscodeParams params;
    params.scaleDenominator = scaleDenominator;
    params.components = model == PixelModel::RGB ? 3 : 1;
    // The output size uses the same rounding that DecodeJPEG checks libjpeg's scaled size against,
    // e.g. a side of 1001 at 1/8 gives 126.
    params.encode = EncodeParams(JPEGScaledSide(header->width, scaleDenominator),
                                 JPEGScaledSide(header->height, scaleDenominator), model, icc, properties);
    // The header TranscodeJPEG reports is not used here.
    JPEGInfo info;
    return TranscodeJPEG(bytes.data, size_t(bytes.size), params, &info, out, error);
}
