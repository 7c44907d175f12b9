#pragma once
// The pieces of the libjpeg boundary (JPEGLibrary.h) shared by the decoding and encoding file
// (JPEGLibrary.cpp) and the transcoding file (JPEGTranscode.cpp). Only those two include it.
//
// The functions named *Step hold only plain data in their frames and set their own jump point before calling
// libjpeg; ErrorExit long-jumps back to the innermost of them. The other functions taking a libjpeg struct
// are called inside a step (their libjpeg errors jump there) or, for FillInfo and MessageOf, after one.
// Every struct here belongs to one call on one thread; the states are zeroed before use.

#include <QByteArray>
#include <QString>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>  // after <cstdio>: it needs FILE and size_t

#include "JPEGLibrary.h"
#include "RasterImage.h"

namespace jpegsteps {

// libjpeg may use this much for its own buffers (whole-image coefficient arrays), in bytes.
constexpr long kLibraryMemoryLimit = long(kMaxImageBytes);

struct ErrorManager {
    jpeg_error_mgr pub;  // first: libjpeg sees only this part
    jmp_buf jump;
    bool failOnEndOfData;
    char message[JMSG_LENGTH_MAX];
};
void InitErrorManager(ErrorManager* err);

struct DecodeState {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
};

// The decompressor's progress monitor: ends decoding (a long jump) once the data have had too many scans.
void ProgressMonitor(j_common_ptr cinfo);

// Creates the decompressor over the data (capped memory, the APP1 and APP2 markers kept, a bound on the
// number of scans) and reads the headers up to the first scan.
bool DecodeHeaderStep(DecodeState* s, const unsigned char* data, unsigned long size);
void DecodeEndStep(DecodeState* s);
// 2, 4 or 8 as given; anything else is 1.
int UsableDenominator(int denominator);
// The header's facts, once the headers are read.
void FillInfo(const jpeg_decompress_struct& cinfo, JPEGInfo* info);
// The bytes of coefficients a requantizing transcode of the data holds at once, once the headers are read
// (JPEGTranscode.cpp).
std::int64_t RequantizingBytes(const jpeg_decompress_struct& cinfo, std::int64_t wholePicture);
// Why decoding stopped, in a sentence for the user.
QString MessageOf(const DecodeState& s);

// A growing malloc'd buffer as libjpeg's destination; the state keeps the pointer, so it is freed on every
// path (libjpeg-turbo's jpeg_mem_dest leaves a stale pointer behind when an error follows a growth).
struct MemoryDestination {
    jpeg_destination_mgr pub;
    unsigned char* buffer;
    size_t capacity;
    size_t size;
    size_t firstCapacity;  // the buffer's first size when the output's size can be told ahead (0: 64 KiB)
};

// Plain data the encoding steps read (pointers into the caller's QByteArrays).
struct EncodeInput {
    int width, height, components, colorSpace, fileColorSpace;
    const unsigned char* samples;
    size_t bytesPerRow;
    int quality;
    bool writeJFIF;
    int densityUnit, xDensity, yDensity;
    const unsigned char* exif;  // with the "Exif\0\0" signature
    unsigned exifSize;
    const unsigned char* xmp;   // with the XMP signature
    unsigned xmpSize;
    const unsigned char* icc;
    unsigned iccSize;
};

// Creates the compressor with capped memory, writing into dest.
void CreateCompressor(j_compress_ptr cinfo, MemoryDestination* dest);
// Creates the compressor and sets it up for in (everything but the rows).
void ConfigureCompressor(j_compress_ptr cinfo, MemoryDestination* dest, const EncodeInput* in);
// Writes in's EXIF, XMP and ICC segments; right after the compressor has started.
void WriteMetadata(j_compress_ptr cinfo, const EncodeInput* in);
// Starts the compressor and writes the metadata segments.
void StartCompressor(j_compress_ptr cinfo, const EncodeInput* in);
// The encoder's input from the caller's parameters; the metadata segments (with their signatures) are kept
// in the two arrays, which must outlive the input. Nothing is checked here but the segment sizes.
EncodeInput MakeEncodeInput(const JPEGEncodeParams& p, QByteArray* exif, QByteArray* xmp);
// Moves a finished malloc'd output into *out and frees it.
bool TakeOutput(unsigned char* buffer, size_t size, QByteArray* out, QString* error);

}  // namespace jpegsteps
