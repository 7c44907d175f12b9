#pragma once
// The options record of the image and PDF tools, and the engine's tool entry points besides ConvertAllToPDF.
//
// ImageConversionOptions is read by ConvertImageFile and RenderImageFile (here) and by the PDF tools
// RasterizePDFPages and ExtractPDFImages; each reads only the fields its comment names. A zeroed record
// (the default-constructed one) means "nothing asked for".
//
// Ownership: the caller owns every object the record holds or points to; the engine borrows them for the
// call. The one exception is resultImage, which RenderImageFile fills and hands to the caller.
//
// Threads: every entry point runs on the calling thread. ComposeImagesIntoPDF and PrintDocumentsToPDF report
// progress through the record's receiver like ConvertAllToPDF (so they must not be called on the main
// thread while it is to serve those reports).

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <cstdint>
#include <memory>

#include "ConversionOptions.h"
#include "ImageRenderJob.h"
#include "ImageStamps.h"
#include "RasterImage.h"

struct ImagePageConversionOptions;

struct ImageConversionOptions {
    qint8 useOutputSize = 0;       // RasterizePDFPages: resize is given in its unit and converted to points
    qint8 hasTextStamp = 0;        // RenderImageFile: draw textStamp
    qint8 hasImageStamp = 0;       // RenderImageFile: draw imageStamp
    qint8 offsetPageNumbers = 0;   // PDF tools: numbering of per-page output names
    qint8 replaceExisting = 0;     // PDF tools: replace existing outputs instead of numbering new ones
    qint8 returnImage = 0;         // RenderImageFile: hand the image back in resultImage (destinationURL may
                                   // then be empty)
    qint8 concurrentPages = 0;     // RasterizePDFPages: render pages in parallel
    std::int64_t rotation = 0;     // RenderImageFile: degrees
    std::int32_t flipFlags = 0;    // RenderImageFile: 1 mirror horizontally, 2 vertically
    std::int64_t dpi = 0;          // ConvertImageFile: output DPI, 0 = the source's; RasterizePDFPages: 0 = 72
    std::int32_t outputType = 0;   // ImageTypeCode of the output
    std::int32_t colorModel = 0;   // RasterizePDFPages: ColorModel
    double compressionQuality = 0; // 0..1
    QString password;              // PDF tools: password of an encrypted source
    std::int32_t pageRangeMode = 0;  // PDF tools: PageRangeMode
    std::int64_t firstPage = 0;    // PDF tools: 1-based page range
    std::int64_t lastPage = 0;
    qint8 keepMetadata = 0;        // ConvertImageFile, RenderImageFile: copy the source's metadata
    ResizeSpec resize;             // RenderImageFile, RasterizePDFPages
    TextStampStyle textStamp;      // RenderImageFile; handed to the job together with imageStamp
    ImageStampStyle imageStamp;
    ProgressCallbackInfo progressCallback;  // PDF tools
    QUrl sourceURL;                // required by every entry point
    QUrl destinationURL;           // output file (image tools) or folder (PDF tools)
    QString outputBaseName;        // PDF tools: base name of per-page outputs; null = the source's name
    const QVariantMap* fileAttributes = nullptr;  // attributes of the written file; null = none
    std::shared_ptr<RasterImage> resultImage;     // out: RenderImageFile with returnImage
};

// Re-encodes every representation of the image at sourceURL in outputType at destinationURL (a multi-page
// source to a one-image format becomes a folder of numbered files; see ImageRenderJob::ConvertRepresentations).
// dpi 0 keeps the source's resolution. False when options is null, sourceURL or destinationURL is empty, the
// source cannot be opened, or the last representation could not be written.
bool ConvertImageFile(ImageConversionOptions* options);

// Renders the image at sourceURL resized by resize, turned, mirrored and stamped, and writes it in outputType
// at destinationURL, or with returnImage hands the last rendered image back in resultImage (then nothing is
// written). dpi plays no part. False when options is null, sourceURL is empty, destinationURL is empty
// without returnImage (the source is then not even opened), the source cannot be opened, or rendering fails.
bool RenderImageFile(ImageConversionOptions* options);

// A list of images into PDF: CombineAllImages when saveAsSinglePDF is set, else ExportEachImage. False for a
// null record.
bool ComposeImagesIntoPDF(const ImagePageConversionOptions* options);

// A list of text documents into PDF: CombineAllDocuments when saveAsSinglePDF is set, else
// ExportEachDocument. False for a null record.
bool PrintDocumentsToPDF(const OrvinetConversionOptions* options);
