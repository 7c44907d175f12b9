#pragma once
// In-memory JPEG reading and writing over libjpeg-turbo, shared by the JPEG codec of the image layer and the
// engine's in-memory JPEG functions. Samples are handed over as libjpeg has them: no CMYK inversion here
// (the file codec inverts Adobe CMYK; PDF data keep the polarity their /Decode array states).
//
// libjpeg's errors never exit and never unwind C++ frames: every libjpeg call runs inside a small C-style
// function (only plain data in its frame) that sets its own jump point, and the error exit long-jumps back
// there. Sizes are checked against RasterImage::SizeIsAllowed before the decoder allocates, and libjpeg's
// own allocations are capped. All state is per call: any thread, several at once.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct JPEGInfo {
    int width = 0;           // pixels, from the frame header
    int height = 0;
    int fileComponents = 0;  // components in the file
    int fileColorSpace = 0;  // libjpeg's J_COLOR_SPACE of the file (JCS_YCbCr, JCS_CMYK, ...)
    int outComponents = 0;   // samples per pixel of the decoded data: 1 gray, 3 RGB, 4 CMYK (else unusable)
    bool progressive = false;
    bool arithmetic = false;
    bool adobe = false;      // an Adobe APP14 marker: 4-component data are stored inverted
    bool jfif = false;
    int densityUnit = 0;     // JFIF: 0 aspect ratio only, 1 dots per inch, 2 dots per centimetre
    int xDensity = 0;
    int yDensity = 0;
    QByteArray icc;          // assembled from the APP2 "ICC_PROFILE" segments; empty when absent or broken
    QString iccProblem;      // why the segments were refused (see AssembleICCProfile); empty when they were not
    QByteArray exif;         // the TIFF-structured blob of the first APP1 "Exif" segment
    QByteArray xmp;          // the packet of the first APP1 XMP segment
    int outputWidth = 0;     // pixels of the decoded samples (smaller than width when decoding scaled)
    int outputHeight = 0;
    // Bytes of the whole picture's DCT coefficients, which libjpeg holds at once for progressive data.
    std::int64_t coefficientBytes = 0;
    // Bytes of coefficients a transcode that requantizes holds at once (see TranscodeJPEG): the whole
    // picture's, or a few rows' worth for data in one sequential, Huffman-coded scan of every component.
    std::int64_t requantizingBytes = 0;
};

// One APP2 "ICC_PROFILE" segment of a JPEG file: its sequence number and segment count (bytes 12 and 13)
// and its payload after the 14-byte header.
struct ICCProfilePart {
    int sequence = 0;
    int count = 0;
    const uchar* data = nullptr;
    size_t size = 0;
};
// The ICC profile from its parts, given in file order: the payloads in sequence order. An empty profile when
// there are no parts. nullopt, with the reason in *reason when asked, when the parts are inconsistent: a
// count or sequence number of 0, counts that disagree, a sequence number given twice, a gap in the numbers,
// or fewer parts than the count says.
std::optional<QByteArray> AssembleICCProfile(const std::vector<ICCProfilePart>& parts, QString* reason = nullptr);

// The side of a picture decoded at 1/denominator of its size: libjpeg rounds up (ceil(side / denominator)).
int JPEGScaledSide(int side, int denominator);

// Reads the headers up to the first scan. nullopt with *error set when the data are no usable JPEG.
std::optional<JPEGInfo> ReadJPEGInfo(const uchar* data, size_t size, QString* error);

// False when Huffman-coded data are too short for the image they declare: every 8 × 8 block of the
// full-resolution component costs at least one bit, so a tiny file declaring a huge image is refused before
// anything is allocated. Arithmetic-coded data can legitimately be smaller and always pass.
bool JPEGDataCanHold(const JPEGInfo& info, size_t size);

// Decodes the data to 8-bit samples in libjpeg's default output colour space (gray, RGB or CMYK), rows of
// outputWidth × outComponents bytes, top row first. allocate is called once the header is read and the size
// is allowed, with the info and the byte count; it answers memory for the rows (nullptr fails the call). When
// failOnTruncation is false a truncated file decodes to its end (libjpeg fills what is missing), else
// it fails. *info is filled whenever the header could be read.
// scaleDenominator 2, 4 or 8 decodes at that fraction of the size, scaled in the DCT domain (much cheaper
// than decoding everything and shrinking afterwards; each output pixel is about the mean of the pixels it
// covers); any other value decodes the full size.
bool DecodeJPEG(const uchar* data, size_t size, bool failOnTruncation, JPEGInfo* info,
                const std::function<uchar*(const JPEGInfo& info, size_t bytes)>& allocate, QString* error,
                int scaleDenominator = 1);

struct JPEGEncodeParams {
    int width = 0;
    int height = 0;
    int components = 0;      // samples per pixel
    int colorSpace = 0;      // libjpeg's input J_COLOR_SPACE (JCS_GRAYSCALE 1, JCS_RGB 2, JCS_CMYK 4)
    int fileColorSpace = 0;  // the J_COLOR_SPACE stored in the file (JCS_YCCK 5 from CMYK...); 0 = libjpeg's choice
    const uchar* samples = nullptr;
    size_t bytesPerRow = 0;
    int quality = 75;        // 0..100
    bool writeJFIF = true;   // a JFIF APP0 with the density below (libjpeg writes it for 1 and 3 components)
    int densityUnit = 1;
    int xDensity = 72;       // 1..65535
    int yDensity = 72;
    QByteArray exif;         // TIFF-structured blob, written as APP1 "Exif" (at most 65527 bytes; else left out)
    QByteArray xmp;          // written as APP1 XMP when it fits one segment
    QByteArray icc;          // written as APP2 "ICC_PROFILE" segments
};

// Encodes to a buffer from malloc (the caller frees it). False with *out null and *size 0 on failure.
bool EncodeJPEGToMalloc(const JPEGEncodeParams& params, unsigned char** out, size_t* size, QString* error);
bool EncodeJPEG(const JPEGEncodeParams& params, QByteArray* out, QString* error);

// Re-encoding in one pass, without the decoded picture ever held whole (see TranscodeJPEG).
struct JPEGTranscodeParams {
    int scaleDenominator = 1;  // 2, 4 or 8: decoded at that fraction of the size (DCT domain); else full size
    // The decoded samples and so the output: 3 = RGB (from YCbCr, RGB or gray data), 1 = gray (from gray or
    // YCbCr data, the luma). CMYK and YCCK data are refused.
    int components = 3;
    // Quality, JFIF density and metadata of the output. Width, height, components, colour space, samples and
    // bytes per row are set from the decoded data; the EXIF pixel size is the caller's (JPEGScaledSide).
    JPEGEncodeParams encode;
};

// Re-encodes JPEG data as set out above. Full-size data whose colour model stays (YCbCr data written as RGB,
// gray data as gray; see TranscodeRequantizes) are requantized in the DCT domain: every coefficient is
// brought from the source's quantizer to the one jpeg_set_quality gives for the asked quality, with no
// inverse or forward DCT, colour conversion or chroma resampling. Their chroma subsampling is the source's.
// Data in one sequential, Huffman-coded scan of every component (what most encoders write) flow through a
// few rows of coefficients; other data are held whole until the output is written
// (JPEGInfo::requantizingBytes).
// Everything else is decoded and encoded a band of rows at a time. Truncated data fail.
// *info is filled whenever the header could be read; false with *error set on failure.
bool TranscodeJPEG(const uchar* data, size_t size, const JPEGTranscodeParams& params, JPEGInfo* info,
                   QByteArray* out, QString* error);

// Whether TranscodeJPEG requantizes data with this header for these parameters (the scale denominator and
// the output components) rather than decoding and encoding their pixels.
bool TranscodeRequantizes(const JPEGInfo& info, int scaleDenominator, int components);
