// ImageSource and ImageDestination: the file-level front of the image layer over the codec registry.
#include "ImageSource.h"

#include "Failure.h"
#include "ImageProperties.h"

namespace {
const QString kCannotOpen = QStringLiteral("not an image file of a known type");

// Hands the reason to the caller's error text and records it as the thread's failure reason.
void SetError(QString* error, const QString& text) {
    if (error) *error = text;
    Fail(text);
}


// Finds the codec for the bytes and opens them; false with *error set when nothing reads them.
bool OpenBytes(const std::shared_ptr<const ImageBytes>& bytes, const ImageCodec** codec,
               std::unique_ptr<ImageDecoder>* decoder, QString* error) {
    *codec = ImageCodecRegistry::instance().codecFor(*bytes);
    if (!*codec) {
        SetError(error, kCannotOpen);
        return false;
    }
    // The codec's own reason is collected separately. A codec that fails without one still yields
    // a text naming the format, e.g. "the PNG file cannot be read" for the name "png".
    QString codecError;
    *decoder = (*codec)->open(bytes, &codecError);
    // A decoder reporting zero frames counts as a failure, so a source that comes back from either
    // factory always has at least one frame.
    if (!*decoder || (*decoder)->frameCount() <= 0) {
        SetError(error, codecError.isEmpty() ? QStringLiteral("the %1 file cannot be read").arg((*codec)->name.toUpper())
                                             : codecError);
        return false;
    }
    return true;
}
}  // namespace

std::shared_ptr<ImageSource> ImageSource::createWithURL(const QUrl& url, QString* error) {
    // Only local files are read; any other URL fails before any I/O.
    if (!url.isLocalFile()) {
        SetError(error, QStringLiteral("not a local file"));
        return nullptr;
    }
    std::shared_ptr<const ImageBytes> bytes;
    QString unreadable;
    {
        // fromFile reports its failures through Fail inside this scope, and the text for *error is
        // taken before the scope closes. SetError then records it outside the scope.
        FailureScope scope;
        bytes = ImageBytes::fromFile(url.toLocalFile());
        if (!bytes) unreadable = scope.reason(QStringLiteral("the file cannot be read"));
    }
    if (!bytes) {
        SetError(error, unreadable);
        return nullptr;
    }
    // The constructor is private, which std::make_shared cannot reach, hence new.
    std::shared_ptr<ImageSource> source(new ImageSource);
    if (!OpenBytes(bytes, &source->m_codec, &source->m_decoder, error)) return nullptr;
    // The bytes are kept only on success. A mapped file then stays mapped while the source, or any
    // holder of bytes(), lives.
    source->m_bytes = std::move(bytes);
    return source;
}

std::shared_ptr<ImageSource> ImageSource::createWithData(const QByteArray& data, const QString& fileName,
                                                         QString* error) {
    // Empty data is refused here, before any codec sniffs it.
    if (data.isEmpty()) {
        SetError(error, QStringLiteral("the file is empty"));
        return nullptr;
    }
    std::shared_ptr<const ImageBytes> bytes = ImageBytes::fromByteArray(data, fileName);
    std::shared_ptr<ImageSource> source(new ImageSource);
    if (!OpenBytes(bytes, &source->m_codec, &source->m_decoder, error)) return nullptr;
    source->m_bytes = std::move(bytes);
    return source;
}

std::optional<RasterImage> ImageSource::decodeFirstFrame(const QByteArray& bytes, bool upright, QString* error) {
    // The temporary source has no file name, so only formats with a signature can be found;
    // codecFor's extension fallback needs an extension.
    const std::shared_ptr<ImageSource> source = createWithData(bytes, {}, error);
    return source ? source->createImageAtIndex(0, upright, error) : std::nullopt;
}

QString ImageSource::typeIdentifier() const {
    return m_codec ? m_codec->typeIdentifier : QString();
}

QString ImageSource::codecName() const {
    return m_codec ? m_codec->name : QString();
}

int ImageSource::count() const {
    return m_decoder ? m_decoder->frameCount() : 0;
}

ImageFrameInfo ImageSource::frameInfo(int index) const {
    // Out-of-range queries answer DPI 0 and orientation 0. These differ from the ImageFrameInfo
    // defaults and never occur for a real frame after the clean-up below.
    if (!m_decoder || index < 0 || index >= m_decoder->frameCount()) {
        ImageFrameInfo empty;
        empty.dpiX = empty.dpiY = 0;
        empty.orientation = 0;
        return empty;
    }
    ImageFrameInfo info = m_decoder->frameInfo(index);
    // The test is written as !(x > 0), so NaN, zero and negatives all fall back to 72.
    if (!(info.dpiX > 0)) info.dpiX = 72;
    if (!(info.dpiY > 0)) info.dpiY = 72;
    // Orientations outside 1..8 become 1, meaning as stored.
    if (info.orientation < 1 || info.orientation > 8) info.orientation = 1;
    return info;
}

QSizeF ImageSource::sizeInPoints(int index, bool upright) const {
    if (!m_decoder || index < 0 || index >= m_decoder->frameCount()) return {};
    const ImageFrameInfo info = frameInfo(index);
    // For example, 300 pixels at 144 DPI is 300 × 72 / 144 = 150 points. frameInfo has already
    // made both DPI values positive, so there is no division by zero.
    QSizeF size(info.width * 72.0 / info.dpiX, info.height * 72.0 / info.dpiY);
    // EXIF orientations 5..8 include a quarter turn, so the upright picture swaps its sides.
    if (upright && info.orientation >= 5) size.transpose();
    return size;
}

QVariantMap ImageSource::propertiesAtIndex(int index) const {
    if (!m_decoder || index < 0 || index >= m_decoder->frameCount()) return {};
    const ImageFrameInfo info = frameInfo(index);
    // Decoder properties go in first; the fixed keys then overwrite any entries of the same name
    // with the cleaned-up values.
    QVariantMap properties = info.properties;
    properties.insert(ImageProperty::PixelWidth, info.width);
    properties.insert(ImageProperty::PixelHeight, info.height);
    properties.insert(ImageProperty::DPIWidth, info.dpiX);
    properties.insert(ImageProperty::DPIHeight, info.dpiY);
    properties.insert(ImageProperty::Orientation, info.orientation);
    properties.insert(ImageProperty::HasAlpha, info.hasAlpha);
    return properties;
}

std::optional<RasterImage> ImageSource::createImageAtIndex(int index, bool upright, QString* error) {
    return createReducedImageAtIndex(index, 1, upright, error);
}

std::optional<RasterImage> ImageSource::createReducedImageAtIndex(int index, int denominator, bool upright,
                                                                  QString* error) {
    if (!m_decoder || index < 0 || index >= m_decoder->frameCount()) {
        SetError(error, QStringLiteral("no image at index %1").arg(index));
        return std::nullopt;
    }
    QString decodeError;
    // Only a denominator above 1 asks for reduction, which a decoder may still answer with the
    // whole frame. 1, 0 and negatives decode whole.
    std::optional<RasterImage> image = denominator > 1 ? m_decoder->decodeFrameReduced(index, denominator, &decodeError)
                                                       : m_decoder->decodeFrame(index, &decodeError);
    // A null image without an error text still fails, with a generic reason.
    if (!image || image->isNull()) {
        SetError(error, decodeError.isEmpty() ? QStringLiteral("the image data cannot be decoded") : decodeError);
        return std::nullopt;
    }
    if (upright) {
        // The orientation comes from frameInfo, so stored values outside 1..8 have already become
        // 1 and skip ApplyOrientation.
        const int orientation = frameInfo(index).orientation;
        if (orientation != 1) image = ApplyOrientation(*image, orientation);
    }
    return image;
}

std::unique_ptr<ImageDestination> ImageDestination::create(const QString& typeIdentifier) {
    const ImageCodec* codec = ImageCodecRegistry::instance().encoderFor(typeIdentifier);
    // Null also results when the codec's factory answers no encoder.
    if (!codec) return nullptr;
    std::unique_ptr<ImageEncoder> encoder = codec->createEncoder();
    if (!encoder) return nullptr;
    std::unique_ptr<ImageDestination> destination(new ImageDestination);
    destination->m_encoder = std::move(encoder);
    return destination;
}

bool ImageDestination::addImage(const RasterImage& image, const QVariantMap& properties) {
    // Null images are refused before the encoder sees them.
    return m_encoder && !image.isNull() && m_encoder->addImage(image, properties);
}

bool ImageDestination::finalize(QByteArray* out) {
    // A null out is refused without calling the encoder.
    return m_encoder && out && m_encoder->finalize(out);
}
