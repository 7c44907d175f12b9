/*
 * Builds the two texts the command-line engine prints when asked for help or its version. Each
 * function returns a new QString and keeps no state. EngineVersionLine joins the program name with
 * the version macro from PagloomVersion.h, and EngineHelpText returns one fixed usage page. The
 * help page names the job fields that the readers in EngineJob.cpp and ImageConversionJob.cpp
 * accept, so a field added to their key lists needs a matching line here.
 */
#include "EngineHelp.h"

#include "PagloomVersion.h"

// Both functions read only compile-time constants, so they can be called before any job file has
// been read or parsed.
QString EngineVersionLine() {
    // Gives a single line with no trailing newline: the program name, one space, then the version
    // string. The macro is read through QLatin1String as a Latin-1 C string, and a caller that
    // prints the line must add its own line end.
    return QStringLiteral("pagloom-engine %1").arg(QLatin1String(PAGLOOM_VERSION_STRING));
}

// The whole help page is one literal, built afresh on every call.
QString EngineHelpText() {
    // A raw string literal keeps the quotes, braces and line breaks as written, so the JSON shapes
    // need no escaping. The page starts at "Usage:" with no leading newline and ends with a
    // newline after the example. The key names listed for each entry must match kAllToPDFKeys,
    // kPDFTextKeys, kImageOptionKeys and the nested lists, because any other key is refused as
    // unknown. In the example job the single source has FileType 1, an image, so
    // ReadAllToPDFOptions requires a positive scalePercent, given here as 100. pageWidth and
    // pageHeight stay optional because no source is text or HTML.
    return QStringLiteral(R"(Usage: pagloom-engine JOB.json
       pagloom-engine --help | --version

Runs one conversion of the Pagloom engine without a window, as described by a JSON job:
  {"entry": ENTRY, "options": {FIELDS...}, "cancelAfter": N}
"cancelAfter" > 0 answers "cancelled" from the N-th cancel question on (for tests).

Prints "progress N" for every progress report (1 started, 3 next file, 5 finished, 6 saving, 7 saved), then
"result YES" or "result NO". Exit status: 0 for YES, 1 for NO (each failure named on standard error as
"failed: PATH: REASON"), 2 for a job that cannot be read or is not complete (with a message).
Paths must be absolute. Numbers may be given as true/false where a field is a switch.

ENTRIES AND THEIR FIELDS

ConvertAllToPDF - every source into PDF files: one per source into a folder, or one merged PDF
  sourceURLs          array of sources, each {"FileType": CODE, "FilePath": PATH, "Angle": 0|90|180|270,
                      "Password": TEXT (for a protected PDF)}
  destinationURL      the folder for one PDF per source, or the file of the merged PDF
  saveAsSinglePDF     1: merge every source into destinationURL
  addFileBookmarks    1: a bookmark for each source in the merged PDF
  pageWidth, pageHeight, leftMargin, rightMargin, topMargin, bottomMargin
                      the page and its margins in points (text, HTML, and images on fixed pages)
  orientation         0 portrait, 1 landscape
  scalePercent        scale of images on their pages, e.g. 100 (needed for images)
  pageSizeOption      0 each image page takes its image's size, 1 pages of the given paper size
  imageEncodingType   how images are stored in the PDF: an image type code (4 JPEG, 7 PNG, ...)
  compressionQuality  JPEG quality, 0 to 1
  colorModel          colour model code of the page images
  downsampleDPI       images above this resolution are scaled down to it; 0 keeps them
  centerHorizontally, centerVertically
                      1: centre images on fixed pages
  overrideRichText    1: textAttributes apply to rich text documents too
  textAttributes      {"font": FAMILY, "size": POINTS, "color": "#rrggbb"} for plain text
  pdfWriteOptions     {"Title", "Author", "Subject", "Keywords": TEXT, "UserPassword": open password,
                      "OwnerPassword": permissions password, "AllowsPrinting", "AllowsCopying": true|false,
                      "EncryptionKeyLength": 128|256 (AES)}

ConvertImageFile - re-encodes an image file in another format
  sourceURL, destinationURL, outputType, dpi (0: the source's), compressionQuality, keepMetadata, fileAttributes
  ({"NSFilePosixPermissions": MODE})

RenderImageFile - an image resized, turned, mirrored and stamped, written in another format
  sourceURL, destinationURL, outputType, compressionQuality, keepMetadata, rotation (degrees), flipFlags
  (1 mirror horizontally, 2 vertically), returnImage (1: hand the image back, printed as "image W H"), resize,
  hasTextStamp with textStamp, hasImageStamp with imageStamp
  resize      {"resize": 1 resize to the target (else keep the pixels and set the DPI), "width", "height",
              "unit": SIZE UNIT, "fitMode": FIT MODE, "keepAspectRatio", "allowEnlarge", "sharpen", "dpi"}
  textStamp   {"text", "x", "y", "endX", "endY", "referenceWidth", "referenceHeight", "font", "fontSize",
              "drawingMode" (0 fill, else stroke), "color", "lineWidth", "alpha", "characterSpacing", "angle",
              "hasShadow", "shadowColor", "shadowBlur", "shadowOffsetX", "shadowOffsetY"}
  imageStamp  {"image": PATH, "x", "y", "endX", "endY", "alpha", "scale"}

RasterizePDFPages - renders the pages of a PDF into image files
  sourceURL, destinationURL (a folder), outputBaseName, outputType, colorModel, dpi (0: 72), compressionQuality,
  password, pageRangeMode, firstPage, lastPage, resize with useOutputSize (1: resize in its unit),
  offsetPageNumbers, replaceExisting, concurrentPages (1: pages in parallel)

ExtractPDFImages - writes the images of a PDF's pages into a folder
  sourceURL, destinationURL (a folder), outputBaseName, outputType (0: each image's own format),
  compressionQuality, password, pageRangeMode, firstPage, lastPage, offsetPageNumbers, replaceExisting

ExtractPDFText - writes the text of a PDF
  sourceURL, destinationURL (a folder), outputBaseName, fileExtension (e.g. "txt"), textFormat, password,
  onePerPage (1: a file per page), pageRangeMode, firstPage, lastPage

CODES

FileType            1 image, 2 text document (plain text, RTF, RTFD, Word, OpenDocument), 3 PDF,
                    4 HTML page or web archive
imageEncodingType and outputType (image type codes)
                    0 none (outputType: keep the source's type), 1 Photoshop, 2 GIF, 3 JPEG 2000, 4 JPEG,
                    5 OpenEXR, 6 ICNS, 7 PNG, 8 PDF (one page per image), 9 TGA, 10 TIFF, 11 BMP, 12 SGI,
                    13 CMYK TIFF, 14 PICT, 15 Illustrator, 16 MacPaint, 17 QuickTime image, 18 ICO,
                    19 X bitmap, 20 FlashPix, 21 fax, 22 camera raw, 23 multi-page TIFF, 24 WebP
colorModel          0 keep the source's, 1 RGB, 2 CMYK, 3 grey
pageSizeOption      0 the image's own size, 1 the given paper size
orientation         0 portrait, 1 landscape
textFormat          1 plain text UTF-8, 2 plain text UTF-16, 3 RTF, 4 RTFD, 5 Word 97 (not supported),
                    6 Word (DOCX), 7 OpenDocument text (ODT)
pageRangeMode       0 every page, 1 firstPage only, 2 firstPage to lastPage
unit (SIZE UNIT)    1 percent, 2 pixels, 3 inches, 4 centimetres, 5 millimetres, 6 points
fitMode (FIT MODE)  2 inside the box, 3 cut the box from the centre without scaling, 5 cover the box,
                    6 cover the box and cut to it

EXAMPLE

  {"entry": "ConvertAllToPDF",
   "options": {"sourceURLs": [{"FileType": 1, "FilePath": "/abs/photo.jpg"}],
               "destinationURL": "/abs/out", "scalePercent": 100, "imageEncodingType": 4,
               "compressionQuality": 0.8, "pageSizeOption": 0}}
)");
}
