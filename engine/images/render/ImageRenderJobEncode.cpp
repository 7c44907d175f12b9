// ImageRenderJob: encoding drawn images through the image layer's destinations with the properties the
// job's settings call for, the CMYK JPEG encoder over the in-memory JPEG codec, and decoding encoded data.
#include <cstdlib>

#include "ExifBlock.h"
#include "ImageProperties.h"
#include "ImageRenderJob.h"
#include "ImagePDFPage.h"
#include "ImageSource.h"
#include "ImageTypeCodes.h"
#include "JPEGMemoryCodec.h"

namespace {

bool IsTIFFOutput(std::int32_t type) {
    return type == ImageTypeTIFF || type == ImageTypeCMYKTIFF || type == ImageTypeMultiPageTIFF;
}

constexpr int kTIFFCompressionLZW = 5;
constexpr int kResolutionUnitInch = 2;
constexpr int kJPEGColorSpaceCMYK = 4;

// The source dictionaries carried over unchanged, in this order. Exif, GPS, ExifAux and the maker notes
// live in the one EXIF blob as well, which travels beside them.
const QStringList& CopiedDictionaries() {
    static const QStringList keys = {
        ImageProperty::GIFDictionary,   ImageProperty::JFIFDictionary,      ImageProperty::ExifDictionary,
        ImageProperty::PNGDictionary,   ImageProperty::IPTCDictionary,      ImageProperty::GPSDictionary,
        QStringLiteral("{Raw}"),        QStringLiteral("{CIFF}"),           ImageProperty::PhotoshopDictionary,
        QStringLiteral("{DNG}"),        QStringLiteral("{ExifAux}"),        QStringLiteral("{MakerCanon}"),
        QStringLiteral("{MakerNikon}"),
    };
    return keys;
}

}  // namespace

QString ImageRenderJob::GetOutputTypeIdentifier() const { return OutputTypeIdentifierForImageType(outputType); }

QVariantMap ImageRenderJob::CreateEncoderProperties() const {
    QVariantMap properties;
    if (keepMetadata && OutputTypeKeepsMetadata()) CopySourceMetadata(&properties);
    if (exifOrientation != 0) properties.insert(ImageProperty::Orientation, exifOrientation);
    if (outputType == ImageTypeGIF || outputType == ImageTypeJPEG2000 || outputType == ImageTypePNG)
        properties.insert(ImageProperty::HasAlpha, true);
    if (horizontalDPI != 0 || verticalDPI != 0) {
        properties.insert(ImageProperty::DPIWidth, horizontalDPI);
        properties.insert(ImageProperty::DPIHeight, verticalDPI);
    }
    if (!properties.contains(ImageProperty::TIFFDictionary) && IsTIFFOutput(outputType))
        properties.insert(ImageProperty::TIFFDictionary,
                          QVariantMap{{QStringLiteral("Compression"), kTIFFCompressionLZW}});
    if (outputType == ImageTypeJPEG2000 || outputType == ImageTypeJPEG)
        properties.insert(ImageProperty::LossyCompressionQuality, compressionQuality);
    return properties;
}

void ImageRenderJob::CopySourceMetadata(QVariantMap* properties) const {
    const std::shared_ptr<ImageSource> source = ImageSource::createWithURL(sourceURL);
    const QVariantMap found = source ? source->propertiesAtIndex(0) : QVariantMap();
    if (found.isEmpty()) return;
    // The pixels are drawn upright, so the copied orientation is the job's own (1 when it sets none).
    const int orientation = exifOrientation != 0 ? exifOrientation : 1;
    if (found.contains(ImageProperty::TIFFDictionary)) {
        QVariantMap tiff = found.value(ImageProperty::TIFFDictionary).toMap();
        tiff.insert(QStringLiteral("Orientation"), orientation);
        tiff.insert(QStringLiteral("XResolution"), horizontalDPI);
        tiff.insert(QStringLiteral("YResolution"), verticalDPI);
        // Inches: "no unit" next to DPI values makes readers treat the size as unknown.
        tiff.insert(QStringLiteral("ResolutionUnit"), kResolutionUnitInch);
        if (IsTIFFOutput(outputType)) tiff.insert(QStringLiteral("Compression"), kTIFFCompressionLZW);
        properties->insert(ImageProperty::TIFFDictionary, tiff);
    }
    for (const QString& key : CopiedDictionaries())
        if (found.contains(key)) properties->insert(key, found.value(key));
    // The EXIF blob is what writers embed; its orientation must agree with the upright pixels. A blob that
    // cannot be patched is dropped rather than carry a stale orientation.
    const QByteArray exif = ExifBlock::StripExifHeader(found.value(ImageProperty::ExifData).toByteArray());
    if (!exif.isEmpty()) {
        ExifBlock::Update update;
        update.orientation = orientation;
        const QByteArray patched = ExifBlock::Patch(exif, update);
        if (!patched.isEmpty()) properties->insert(ImageProperty::ExifData, patched);
    }
    if (found.contains(ImageProperty::IPTCData))
        properties->insert(ImageProperty::IPTCData, found.value(ImageProperty::IPTCData));
}

bool ImageRenderJob::EncodeToData(const RasterImage& pixels, QByteArray* data) const {
    if (!data) return false;
    const QVariantMap properties = CreateEncoderProperties();
    const QString identifier = GetOutputTypeIdentifier();
    // The image layer writes no PDF: a PDF output is one page showing the image at its printed size.
    if (identifier == QLatin1String("com.adobe.pdf")) {
        const QByteArray pdf = PDFDataForImage(pixels, horizontalDPI, verticalDPI, QString(), QString());
        if (pdf.isEmpty()) return false;
        *data = pdf;
        return true;
    }
    const std::unique_ptr<ImageDestination> destination = ImageDestination::create(identifier);
    if (!destination || !destination->addImage(pixels, properties)) return false;
    QByteArray bytes;
    if (!destination->finalize(&bytes)) return false;
    *data = bytes;
    return true;
}

bool ImageRenderJob::EncodeCMYKJPEG(std::uint32_t width, std::uint32_t height, const std::uint8_t* samples,
                                    int colorSpaceCode, int components) {
    if (!samples || components <= 0 || width == 0 || height == 0) return false;
    const std::uint64_t count = std::uint64_t(width) * height * std::uint64_t(components);
    if (count > std::uint64_t(kMaxImageBytes)) return false;
    // The image layer reads Adobe CMYK JPEGs as inverted (as every common reader does), so ink amounts are
    // stored inverted to come back as the same inks.
    QByteArray stored;
    const std::uint8_t* input = samples;
    if (colorSpaceCode == kJPEGColorSpaceCMYK) {
        stored.resize(qsizetype(count));
        auto* out = reinterpret_cast<std::uint8_t*>(stored.data());
        for (std::uint64_t i = 0; i < count; ++i) out[i] = std::uint8_t(255 - samples[i]);
        input = out;
    }
    std::uint8_t* jpeg = nullptr;
    std::uint64_t size = 0;
    EncodeJPEGData(width, height, input, colorSpaceCode, components, &jpeg, horizontalDPI, verticalDPI, &size,
                   int(compressionQuality * 100.0));
    if (!jpeg || size == 0) {
        std::free(jpeg);
        return false;
    }
    encodedData = QByteArray(reinterpret_cast<const char*>(jpeg), qsizetype(size));
    std::free(jpeg);
    return true;
}

bool DecodeImageData(const QByteArray& data, std::optional<RasterImage>* image) {
    if (!image) return false;
    *image = ImageSource::decodeFirstFrame(data, /*upright=*/false);
    return image->has_value();
}
