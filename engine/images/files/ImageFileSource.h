#pragma once
// ImageFileSource: the engine's small image-file object. It loads the first image of a file with that
// image's properties and EXIF orientation through the image layer (ImageSource), and carries the settings
// with which the same object writes an image file (the writing members come with the image file writer).
//
// The shell uses Load as its last test of whether a file is an image: YES exactly when frame 0 decodes.
// Load parses the headers and decodes frame 0 once, within the image layer's size limits.
//
// `image` holds the pixels as stored in the file, not turned upright: `exifOrientation` says how to turn
// them (1..8, 0 when the file states no orientation). A plain value class used on the stack by one thread
// at a time; it owns image, imageSource and properties. destinationURL is only a stored address.

#include <QUrl>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "ImageSource.h"
#include "RasterImage.h"

class ImageFileSource {
public:
    ImageFileSource() = default;
    ImageFileSource(const ImageFileSource&) = delete;
    ImageFileSource& operator=(const ImageFileSource&) = delete;

    // Opens the file and decodes its first image (raw pixels, float samples allowed) with its properties.
    // YES when `image` was made. A file whose first image cannot be decoded answers NO but keeps its
    // source and properties. A truncated file counts as an image when its decoder hands out the part it
    // could read.
    bool Load(const QUrl& url);

    // Redraws `image` at a new pixel size (each size truncated to whole pixels; a size below 1 becomes 1)
    // as 8-bit RGB without alpha: transparency is flattened onto white, and downscaling averages areas.
    // NO, keeping the image, when there is no image, a size is negative or too large, or the image has
    // more than 8 bits per sample (16-bit and float images cannot be redrawn this way).
    bool ResizeTo(double width, double height);
    // ResizeTo(pixel width × percent / 100, pixel height × percent / 100), each product truncated to a
    // whole number before the division.
    bool ScaleByPercent(double percent);

    // Reads the whole file and answers the width and height of WebP data through GetWebPDimensions. NO
    // when the file cannot be read, is empty, or is not WebP (the outputs are then untouched). Uses no
    // field of the object.
    static bool GetWebPFileSize(const QUrl& url, int* width, int* height);

    // -- Writing (ImageFileWriter.cpp): the image as one file of outputType at destinationURL. Files are
    // written through a scratch file beside the destination, so a failed write leaves nothing behind.
    void Init(double quality, qint32 type, const QUrl& destination);
    void SetCompressionQuality(double quality) { compressionQuality = quality; }
    void SetOutputType(qint32 type) { outputType = type; }
    void SetDestinationURL(const QUrl& url) { destinationURL = url; }
    void SetOrientation(qint32 orientation) { exifOrientation = orientation; }
    // SGI (12) through SGIPixelBuffer, PDF (8) as a one-page PDF, every other code through the image
    // layer's destination for the code's type identifier (JPEG for 0 and unknown codes). NO without an
    // image, when the format cannot be written, or when writing fails.
    bool Write();
    // A one-page PDF (Title "PDF File", Creator "Vistrel") whose page is GetPageWidth × GetPageHeight pixels at the DPIs,
    // the image drawn upright on it.
    bool WritePDF();
    bool WriteSGI();
    // The picture that fills the PDF page: the image turned upright by exifOrientation. NO without image.
    bool DrawImage(std::optional<RasterImage>* page) const;
    // The destination properties: orientation, HasAlpha for GIF/JPEG 2000/PNG, outputDPI on both axes,
    // a TIFF dictionary with Compression 4 for the TIFF types (the TIFF writer uses LZW for pixels that
    // are not bilevel), the lossy quality for JPEG 2000 and JPEG.
    QVariantMap CreateDestinationProperties() const;
    QString GetOutputTypeIdentifier() const;
    // Pixels: the image's width and height, exchanged for the orientations that turn it a quarter (5 to 8);
    // 0 without image.
    double GetPageWidth() const;
    double GetPageHeight() const;
    // The DPI entries of properties; 72 when absent, not positive, or (horizontal) without image.
    double GetHorizontalDPI() const;
    double GetVerticalDPI() const;

    // Fields, as the writing members read them.
    std::optional<RasterImage> image;           // image 0 of the file, as stored
    std::shared_ptr<ImageSource> imageSource;   // the source the image came from
    QVariantMap properties;                     // properties of image 0 (ImageProperty keys)
    double compressionQuality = 0;              // lossy quality 0..1 for writing
    qint32 reservedTypeCode = 4;                // preset, read by nothing
    qint32 outputType = 4;                      // ImageTypeCode for writing (4 = JPEG)
    QUrl destinationURL;                        // where the writer puts the file
    qint32 exifOrientation = 0;                 // EXIF orientation 1..8 of the loaded image, 0 = none stated
    double outputDPI = 0;                       // resolution written on both axes when non-zero
};
