#include "ImageFileSource.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "ImageProperties.h"
#include "WebPDecoding.h"

bool ImageFileSource::Load(const QUrl& url) {
    std::shared_ptr<ImageSource> source = ImageSource::createWithURL(url);
    if (!source) return false;
    imageSource = source;
    image = source->createImageAtIndex(0, /*upright=*/false);
    properties = source->propertiesAtIndex(0);
    // The layer always fills in "Orientation" (1 when absent); only an orientation that the file states
    // counts here, so files without one keep 0.
    const ImageFrameInfo info = source->frameInfo(0);
    const QVariantMap tiff = info.properties.value(ImageProperty::TIFFDictionary).toMap();
    if (info.properties.contains(ImageProperty::Orientation))
        exifOrientation = info.properties.value(ImageProperty::Orientation).toInt();
    else if (tiff.contains(ImageProperty::Orientation))
        exifOrientation = tiff.value(ImageProperty::Orientation).toInt();
    else if (info.orientation != 1)
        exifOrientation = info.orientation;
    return image.has_value();
}

namespace {

// A requested side as whole pixels; 0 when it cannot be used.
qint64 WholePixels(double size) {
    if (!(size >= 0) || size >= double(kMaxImagePixels)) return 0;
    return std::max<qint64>(1, qint64(size));
}

}  // namespace

bool ImageFileSource::ResizeTo(double width, double height) {
    const qint64 w = WholePixels(width), h = WholePixels(height);
    if (!image || w == 0 || h == 0 || image->sampleType != SampleType::UInt8) return false;
    if (!RasterImage::SizeIsAllowed(w, h, 4)) return false;
    const QImage source = image->toQImage();
    if (source.isNull()) return false;
    // Qt's smooth scaling averages areas when shrinking; drawing onto white then drops the alpha.
    QImage canvas(int(w), int(h), QImage::Format_RGBX8888);
    if (canvas.isNull()) return false;
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.drawImage(0, 0, source.scaled(int(w), int(h), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    RasterImage resized = RasterImage::fromQImage(canvas.convertToFormat(QImage::Format_RGB888));
    if (resized.isNull()) return false;
    image = std::move(resized);
    return true;
}

bool ImageFileSource::ScaleByPercent(double percent) {
    if (!image) return false;
    const double w = std::trunc(double(image->width) * percent) / 100;
    const double h = std::trunc(double(image->height) * percent) / 100;
    return ResizeTo(w, h);
}

bool ImageFileSource::GetWebPFileSize(const QUrl& url, int* width, int* height) {
    if (!url.isLocalFile()) return false;
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) return false;
    // The dimensions are in the first chunk's header: a bounded read serves any file.
    const QByteArray data = file.read(64 * 1024);
    if (data.isEmpty()) return false;
    return GetWebPDimensions(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), width,
                             height) == 0;
}
