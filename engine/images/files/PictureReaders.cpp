// PNG, JPEG and TIFF files into libwebp pictures: pixels through the image layer (its codecs, or for JPEG its
// libjpeg functions, which can decode a file cut short to its end), metadata through ImageMetadata's PNG
// chunk readers (PNG), the layer's JPEG header reader (JPEG) or the layer's properties and libtiff (TIFF).

#include "PictureReaders.h"

#include <tiffio.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstdarg>
#include <vector>

#include "Failure.h"
#include "ImageProperties.h"
#include "ImageSource.h"
#include "JPEGLibrary.h"
#include "LibraryCodecSupport.h"
#include "Logging.h"

namespace {

// The largest file a reader loads into memory (the layer refuses larger pixel buffers anyway).
constexpr qint64 kMaxFileBytes = qint64(1) << 31;

// Records why a read failed, empties the metadata record and answers 0.
int Refuse(ImageMetadata* metadata, const QString& reason) {
    Fail(reason);
    FreeImageMetadata(metadata);
    return 0;
}

bool ReadRest(FILE* file, QByteArray* out) {
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (out->size() + qint64(n) > kMaxFileBytes) return false;
        out->append(buffer, qsizetype(n));
    }
    return !std::ferror(file);
}

// The image layer's source for bytes when its codec is the expected one, else null.
std::shared_ptr<ImageSource> OpenAs(const QByteArray& bytes, const QString& fileName, const char* typeIdentifier) {
    std::shared_ptr<ImageSource> source = ImageSource::createWithData(bytes, fileName);
    if (!source || source->typeIdentifier() != QLatin1String(typeIdentifier) || source->count() < 1) return nullptr;
    return source;
}

// WebP holds at most 16383 pixels per side: larger images are refused before any pixel is decoded.
bool FitsWebP(const ImageFrameInfo& info) {
    if (info.width <= WEBP_MAX_DIMENSION && info.height <= WEBP_MAX_DIMENSION) return true;
    return Fail(QStringLiteral("an image of %1 x %2 pixels is larger than WebP allows (%3 per side)")
                    .arg(info.width)
                    .arg(info.height)
                    .arg(WEBP_MAX_DIMENSION));
}

// The decoded image as 8-bit rows of 3 (RGB) or 4 (RGBA) bytes per pixel, width × bytesPerPixel bytes each:
// gray repeated into R, G and B, CMYK by the naive inverse, 16-bit samples cut to their high byte, alpha
// straight (255 where the image has none). False when the memory cannot be had.
bool PackRGB(const RasterImage& decoded, int bytesPerPixel, std::vector<uint8_t>* out) {
    const std::optional<RasterImage> straight = librarycodecs::StraightIntegerImage(decoded, true);
    if (!straight) return false;
    const RasterImage& image = *straight;
    const int channels = image.channels();
    const bool gray = image.colorChannels() == 1;
    const bool hasAlpha = image.alpha != AlphaMode::None;
    const bool wide = image.sampleType == SampleType::UInt16;
    try {
        out->assign(size_t(image.width) * size_t(image.height) * size_t(bytesPerPixel), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint8_t* target = out->data();
    for (int y = 0; y < image.height; ++y) {
        const uchar* row = image.row(y);
        const auto* row16 = reinterpret_cast<const quint16*>(row);
        for (int x = 0; x < image.width; ++x) {
            auto sample = [&](int c) -> uint8_t {
                const size_t at = size_t(x) * size_t(channels) + size_t(c);
                return wide ? uint8_t(row16[at] >> 8) : row[at];
            };
            target[0] = sample(0);
            target[1] = sample(gray ? 0 : 1);
            target[2] = sample(gray ? 0 : 2);
            if (bytesPerPixel == 4) target[3] = hasAlpha ? sample(channels - 1) : 255;
            target += bytesPerPixel;
        }
    }
    return true;
}

// Copies bytes into block; 1 when done or when there are none to copy.
int CopyBytes(const QByteArray& bytes, MetadataBlock* block) {
    if (bytes.isEmpty()) return 1;
    return CopyMetadataBlock(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), block);
}

int CopyProperty(const QVariantMap& properties, const QString& key, MetadataBlock* block) {
    return CopyBytes(properties.value(key).toByteArray(), block);
}

int QuietTIFFHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Whether the first directory of the TIFF file has an EXIF directory (tag 34665). libtiff's messages are
// dropped: the file has been read once already and anything it says was said then.
bool TIFFHasExifDirectory(const char* path) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return false;
    TIFFOpenOptionsSetErrorHandlerExtR(options, QuietTIFFHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, QuietTIFFHandler, nullptr);
    TIFF* tif = TIFFOpenExt(path, "r", options);
    TIFFOpenOptionsFree(options);
    if (!tif) return false;
    toff_t offset = 0;
    const bool present = TIFFGetField(tif, TIFFTAG_EXIFIFD, &offset) != 0;
    TIFFClose(tif);
    return present;
}

}  // namespace

int LoadPNGPicture(FILE* file, WebPPicture* picture, int keepAlpha, ImageMetadata* metadata) {
    QByteArray bytes;
    if (!file || !picture || !ReadRest(file, &bytes)) {
        return Refuse(metadata, QStringLiteral("the PNG file cannot be read"));
    }
    const std::shared_ptr<ImageSource> source = OpenAs(bytes, {}, "public.png");
    if (!source) {
        return Refuse(metadata, QStringLiteral("not a PNG file"));
    }
    if (!FitsWebP(source->frameInfo(0))) return Refuse(metadata, CurrentFailureReason());
    QString error;
    const std::optional<RasterImage> image = source->createImageAtIndex(0, false, &error);
    if (!image) {
        return Refuse(metadata, error);
    }
    const bool alpha = keepAlpha && image->alpha != AlphaMode::None;
    const int bytesPerPixel = alpha ? 4 : 3;
    std::vector<uint8_t> rows;
    if (!PackRGB(*image, bytesPerPixel, &rows)) {
        return Refuse(metadata, QStringLiteral("out of memory"));
    }
    if (metadata) {
        if (!ReadPNGTextMetadata(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()),
                                 metadata) ||
            !CopyProperty(source->propertiesAtIndex(0), ImageProperty::ICCProfile, &metadata->icc)) {
            return Refuse(metadata, QStringLiteral("the PNG file's metadata cannot be read"));
        }
    }
    picture->width = image->width;
    picture->height = image->height;
    picture->use_argb = 1;
    const int stride = image->width * bytesPerPixel;
    const int ok = alpha ? WebPPictureImportRGBA(picture, rows.data(), stride)
                         : WebPPictureImportRGB(picture, rows.data(), stride);
    return ok ? 1 : Refuse(metadata, QStringLiteral("out of memory"));
}

int LoadJPEGPicture(FILE* file, WebPPicture* picture, ImageMetadata* metadata) {
    QByteArray bytes;
    if (!file || !picture || !ReadRest(file, &bytes)) {
        return Refuse(metadata, QStringLiteral("the JPEG file cannot be read"));
    }
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    QString error;
    const std::optional<JPEGInfo> header = ReadJPEGInfo(data, size_t(bytes.size()), &error);
    if (!header) {
        return Refuse(metadata, error);
    }
    ImageFrameInfo size;
    size.width = header->width;
    size.height = header->height;
    if (!FitsWebP(size)) return Refuse(metadata, CurrentFailureReason());
    if (header->outComponents != 1 && header->outComponents != 3) {
        // CMYK and YCCK data cannot become the RGB a WebP picture takes.
        return Refuse(metadata, QStringLiteral("CMYK JPEG files cannot be made into WebP pictures"));
    }
    // Data cut off in the scans decode to their end (libjpeg fills in what is missing), as a file read
    // through libjpeg's stdio source does.
    std::optional<RasterImage> image;
    JPEGInfo info;
    const bool decoded = DecodeJPEG(
        data, size_t(bytes.size()), false, &info,
        [&image](const JPEGInfo& decoding, size_t) -> uchar* {
            image = RasterImage::Allocate(decoding.outputWidth, decoding.outputHeight,
                                          decoding.outComponents == 1 ? PixelModel::Gray : PixelModel::RGB,
                                          SampleType::UInt8, AlphaMode::None);
            return image ? image->row(0) : nullptr;
        },
        &error);
    if (!decoded || !image) return Refuse(metadata, error.isEmpty() ? QStringLiteral("out of memory") : error);
    std::vector<uint8_t> rows;
    if (!PackRGB(*image, 3, &rows)) {
        return Refuse(metadata, QStringLiteral("out of memory"));
    }
    if (metadata) {
        // The header reader collected the APP1 and APP2 segments: an ICC profile whose segments do not fit
        // together fails the read; EXIF and XMP are the first segments of their kind.
        if (!header->iccProblem.isEmpty()) return Refuse(metadata, header->iccProblem);
        if (!CopyBytes(header->icc, &metadata->icc) || !CopyBytes(header->exif, &metadata->exif) ||
            !CopyBytes(header->xmp, &metadata->xmp))
            return Refuse(metadata, QStringLiteral("out of memory"));
    }
    picture->width = image->width;
    picture->height = image->height;
    return WebPPictureImportRGB(picture, rows.data(), image->width * 3) ? 1 : Refuse(metadata, QStringLiteral("out of memory"));
}

int LoadTIFFPicture(const char* path, WebPPicture* picture, int keepAlpha, ImageMetadata* metadata) {
    if (!path || !picture) return Refuse(metadata, QStringLiteral("no file was given"));
    const QString fileName = QFile::decodeName(path);
    QFile file(fileName);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) return Refuse(metadata, ReadFailureReason(fileName, errno ? errno : ENOENT));
    QByteArray bytes;
    if (file.size() <= kMaxFileBytes) bytes = file.readAll();
    const std::shared_ptr<ImageSource> source = bytes.isEmpty() ? nullptr : OpenAs(bytes, fileName, "public.tiff");
    if (!source) return Refuse(metadata, QStringLiteral("the TIFF file cannot be read"));
    if (source->count() >= 2)
        qCDebug(lcImage) << "only the first of" << source->count() << "TIFF directories becomes the WebP picture";
    const ImageFrameInfo info = source->frameInfo(0);
    if (info.width <= 0 || info.height <= 0) {
        return Refuse(metadata, QStringLiteral("the TIFF file has no image size"));
    }
    if (!FitsWebP(info)) return Refuse(metadata, CurrentFailureReason());
    QString error;
    const std::optional<RasterImage> image = source->createImageAtIndex(0, true, &error);
    if (!image) return Refuse(metadata, error);
    std::vector<uint8_t> raster;
    if (!PackRGB(*image, 4, &raster)) {
        return Refuse(metadata, QStringLiteral("out of memory"));
    }
    picture->width = image->width;
    picture->height = image->height;
    picture->use_argb = 1;
    const int stride = image->width * 4;
    const int ok = keepAlpha ? WebPPictureImportRGBA(picture, raster.data(), stride)
                             : WebPPictureImportRGBX(picture, raster.data(), stride);
    if (!ok) return Refuse(metadata, QStringLiteral("out of memory"));
    if (metadata) {
        const QVariantMap properties = source->propertiesAtIndex(0);
        if (!CopyProperty(properties, ImageProperty::ICCProfile, &metadata->icc) ||
            !CopyProperty(properties, ImageProperty::XMPData, &metadata->xmp)) {
            WebPPictureFree(picture);
            return Refuse(metadata, QStringLiteral("the TIFF file's metadata cannot be read"));
        }
        if (TIFFHasExifDirectory(path)) qCDebug(lcImage) << "the EXIF directory of a TIFF file is not carried into WebP";
    }
    return 1;
}
