#include "RasterImage.h"

bool RasterImage::SizeIsAllowed(qint64 width, qint64 height, int bytesPerPixel) {
    if (width <= 0 || height <= 0 || bytesPerPixel <= 0) return false;
    if (width > kMaxImagePixels / height) return false;
    return width * height <= kMaxImagePixels && width * height * bytesPerPixel <= kMaxImageBytes;
}
