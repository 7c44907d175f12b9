// SourceImageRep: a frame of an image file whose size comes from the headers and whose pixels are decoded
// only when drawn.
#include "SourceImageRep.h"

#include <QPainter>
#include <cmath>

#include "CodecJPEG.h"
#include "Failure.h"
#include "JPEGLibrary.h"

namespace {

// A density of 1 is what files carry when they mean "square pixels, no resolution" (JFIF's 1:1 written with
// a unit); taken literally it makes pages of hundreds of metres.
double UsableDPI(double dpi) {
    return std::isfinite(dpi) && dpi > 1.0 ? dpi : 72.0;
}

}  // namespace

struct SourceImageRep::Upright {
    QSizeF points;
    int pixelsWide = 0;
    int pixelsHigh = 0;
    bool hasAlpha = false;
};

SourceImageRep::Upright SourceImageRep::ReadFrame(const ImageSource* source, int index) {
    Upright frame;
    if (!source) return frame;
    const ImageFrameInfo info = source->frameInfo(index);
    double dpiX = UsableDPI(info.dpiX);
    double dpiY = UsableDPI(info.dpiY);
    int width = info.width;
    int height = info.height;
    // Orientations 5..8 turn the picture a quarter: the upright sides and densities are swapped.
    if (info.orientation >= 5 && info.orientation <= 8) {
        std::swap(width, height);
        std::swap(dpiX, dpiY);
    }
    frame.pixelsWide = width;
    frame.pixelsHigh = height;
    frame.points = QSizeF(width * 72.0 / dpiX, height * 72.0 / dpiY);
    frame.hasAlpha = info.hasAlpha;
    return frame;
}

SourceImageRep::SourceImageRep(std::shared_ptr<ImageSource> source, int index)
    : SourceImageRep(source, index, ReadFrame(source.get(), index)) {}

SourceImageRep::SourceImageRep(std::shared_ptr<ImageSource> source, int index, const Upright& frame)
    : ImageRep(frame.points, frame.pixelsWide, frame.pixelsHigh, frame.hasAlpha),
      m_source(std::move(source)),
      m_index(index) {}

std::vector<std::shared_ptr<ImageRep>> SourceImageRep::RepresentationsOf(const std::shared_ptr<ImageSource>& source) {
    std::vector<std::shared_ptr<ImageRep>> reps;
    if (!source) return reps;
    for (int i = 0; i < source->count(); ++i) reps.push_back(std::make_shared<SourceImageRep>(source, i));
    return reps;
}

std::optional<RasterImage> SourceImageRep::createImage() const {
    if (!m_source) return std::nullopt;
    QString error;
    std::optional<RasterImage> image = m_source->createImageAtIndex(m_index, true, &error);
    if (!image) Fail(QStringLiteral("cannot be decoded: %1").arg(error));
    return image;
}

std::optional<RasterImage> SourceImageRep::createImage(double minWidth, double minHeight) const {
    const int denominator = reductionFor(minWidth, minHeight);
    if (denominator == 1) return createImage();
    if (!isJPEG()) {
        // Decoded band by band into the smaller picture.
        QString error;
        std::optional<RasterImage> image = m_source->createReducedImageAtIndex(m_index, denominator, true, &error);
        if (!image) Fail(QStringLiteral("cannot be decoded: %1").arg(error));
        return image;
    }
    const std::shared_ptr<const ImageBytes> bytes = m_source->bytes();
    if (!bytes) return std::nullopt;
    std::optional<RasterImage> image = DecodeJPEGImage(*bytes, denominator);
    if (!image) {
        Fail(QStringLiteral("cannot be decoded: the JPEG data are damaged"));
        return std::nullopt;
    }
    const int orientation = storedOrientation();
    return orientation == 1 ? image : ApplyOrientation(*image, orientation);
}

bool SourceImageRep::isJPEG() const {
    return m_source && m_index == 0 && m_source->codecName() == QLatin1String("jpeg") && m_source->bytes();
}

int SourceImageRep::storedOrientation() const {
    return m_source ? m_source->frameInfo(m_index).orientation : 1;
}

int SourceImageRep::reductionFor(double minWidth, double minHeight) const {
    const bool jpeg = isJPEG();
    if (!(jpeg || (m_source && m_source->decodesReduced())) || !(minWidth > 0) || !(minHeight > 0) ||
        !std::isfinite(minWidth) || !std::isfinite(minHeight))
        return 1;
    // The stored sides and the upright ones differ by a quarter turn at most; both axes shrink alike.
    const int width = pixelsWide(), height = pixelsHigh();
    const auto reduced = [jpeg](int side, int denominator) {
        return jpeg ? JPEGScaledSide(side, denominator) : (side + denominator - 1) / denominator;
    };
    for (const int denominator : {8, 4, 2}) {
        if (reduced(width, denominator) >= minWidth && reduced(height, denominator) >= minHeight) return denominator;
    }
    return 1;
}

bool SourceImageRep::draw(QPainter& painter, const QRectF& rect) const {
    const std::optional<RasterImage> pixels = createImage();
    if (!pixels) return false;
    const QImage image = pixels->toQImage();
    if (image.isNull()) return false;
    painter.drawImage(rect, image);
    return true;
}
