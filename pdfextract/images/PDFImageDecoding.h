#pragma once
// One image of a PDF page (an image XObject, or an inline image given as a stream whose dictionary holds
// its keys) decoded into a RasterImage for the image extractor to write.
//
// What comes out: 8-bit samples (16-bit for 16-bit images in device and ICC spaces), pixel model gray, RGB
// or CMYK, the ICC profile of an ICCBased space kept on the image, CalGray, CalRGB and Lab converted to
// sRGB; Indexed, Separation and DeviceN images brought into their base or alternate space. Decode arrays
// apply to every space. Packed 1/2/4-bit rows start on byte boundaries; short data are padded with zeros,
// excess data ignored. Stencil masks (ImageMask) come out as 8-bit gray, 0 where the stencil paints.
//
// Transparency, only when the output can hold it: an SMask stream (its gray samples as alpha, scaled to
// the image), else a Mask stream (a stencil: transparent where its Decode-adjusted bit is 1), else a Mask
// array (a colour key over the samples as stored, before widening or lookup), else the alpha channel of
// JPEG 2000 data. Masks are decoded without masks of their own.
//
// Data: the stream's standard filters are decoded by qpdf (capped at the expected size plus slack), DCT
// through libjpeg, JPX through OpenJPEG, CCITTFax through libtiff and JBIG2 through jbig2dec. Sizes are
// checked before anything is allocated (at most 2^28 pixels). Failures give nullopt, never an exception.
//
// Threads: runs on the caller's thread; one QPDF document must not be used by two threads at once.

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

#include "RasterImage.h"

class PageDeadline;

struct PDFImageDecodeSettings {
    bool outputSupportsAlpha = false;   // the extractor's output format can hold transparency
    QPDFObjectHandle pageColorSpaces;   // the page's ColorSpace resource dictionary, or null
    // The page's deadline, or null: decoding gives up (nullopt) in its long loops once it has passed.
    const PageDeadline* deadline = nullptr;
};

std::optional<RasterImage> DecodePDFImage(const PDFImageDecodeSettings& settings, QPDFObjectHandle dictionary,
                                          QPDFObjectHandle stream);

// JPEG data to 8-bit interleaved samples; *components 1, 3 or 4 and the size. nullopt when libjpeg fails.
std::optional<QByteArray> DecodeJPEGStreamData(const QByteArray& jpeg, int* components, int* width, int* height);

// Packed rows of samplesPerRow samples of bitsPerComponent bits (1, 2, 4, 8 or 16), each row starting on a
// byte boundary, widened to one byte per sample: 1 bit to 0/255 (255/0 with a Decode array beginning 1 0),
// 2 bits × 85, 4 bits × 17, 16 bits to their high byte. Missing data read as 0. nullopt for other sizes.
std::optional<QByteArray> UnpackSamplesTo8Bit(const QByteArray& data, int bitsPerComponent,
                                              const std::vector<double>* decode, qint64 samplesPerRow, qint64 rows);

// The bytes of a stream after its filters, by how they are left: Raw (all filters decoded, CCITTFax and
// JBIG2 included), JPEG (DCT data) or JPEG2000 (JPX data). Decoding stops at limit bytes (the bytes so far
// are kept). The dictionary's Filter/DecodeParms (or the inline F/DP) are used. nullopt when the filters
// cannot be decoded.
enum class PDFStreamFormat { Raw, JPEG, JPEG2000 };
struct PDFStreamData {
    QByteArray bytes;
    PDFStreamFormat format = PDFStreamFormat::Raw;
};
std::optional<PDFStreamData> CopyPDFStreamData(QPDFObjectHandle stream, qint64 limit);

// CCITT fax and JBIG2 data to packed 1-bit rows (0 = black, as PDF reads them), used by CopyPDFStreamData.
std::optional<QByteArray> DecodeCCITTFaxData(const QByteArray& data, QPDFObjectHandle parameters, qint64 height);
std::optional<QByteArray> DecodeJBIG2Data(const QByteArray& data, const QByteArray& globals);
