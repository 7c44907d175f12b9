#pragma once
// The metadata a picture reader collects while loading a file for WebP encoding (EXIF, ICC profile, XMP
// packet), and the decoders of the forms PNG files carry them in: "Raw profile type" text chunks and text
// chunks in general. (JPEG segments are read by the image layer's JPEG header reader.)
//
// Plain C-style records and free functions without shared state, on the caller's thread. A failure records
// its reason (Fail). Blocks own malloc'd arrays; the record is owned by the caller and released with
// FreeImageMetadata.

#include <cstddef>
#include <cstdint>

// One metadata blob: bytes is null and size 0 when empty.
struct MetadataBlock {
    uint8_t* bytes;
    uint64_t size;
};

struct ImageMetadata {
    MetadataBlock exif;  // TIFF-structured EXIF data (no "Exif\0\0" prefix)
    MetadataBlock icc;   // ICC profile
    MetadataBlock xmp;   // XMP packet
};

// Zeroes all fields (null: nothing).
void InitImageMetadata(ImageMetadata* metadata);
// Frees the three arrays and zeroes the blocks (null: nothing).
void FreeImageMetadata(ImageMetadata* metadata);
// Frees one array and zeroes the block (null: nothing).
void FreeMetadataBlock(MetadataBlock* block);

// Copies size bytes of data into a new array of block. 0 when data or block is null, size is 0 or the
// allocation fails; 1 when copied.
int CopyMetadataBlock(const uint8_t* data, size_t size, MetadataBlock* block);

// Decodes the text of a "Raw profile type ..." chunk: a newline, the profile name, a newline, a decimal byte
// count (leading spaces allowed), a newline, then the bytes as pairs of hexadecimal digits with newlines
// anywhere between pairs. 1 with block holding the count bytes (an empty block for a count of 0); 0 when
// the text is malformed (the reason names the unexpected byte), the count is negative or larger than
// the digits that follow can hold, or fewer bytes than counted can be decoded (silently).
int ParseRawProfileText(const char* text, size_t length, MetadataBlock* block);

// One APP2 "ICC_PROFILE" segment: its payload (after the 14-byte header) and its sequence number 1..255, and
// the order of segments. (JPEG readers assemble profiles with the image layer's AssembleICCProfile.)
struct ICCSegment {
    const uint8_t* data;
    size_t size;
    int sequence;
};

// qsort comparator: ascending sequence numbers (a's minus b's).
int CompareICCSegments(const void* a, const void* b);

// The metadata of PNG bytes (the whole file): the text chunks "Raw profile type exif", "Raw profile type
// xmp", "Raw profile type APP1" (decoded raw profiles) and "XML:com.adobe.xmp" (the text as is), in file
// order, the first of each destination kept (later ones are passed over). Compressed (zTXt, compressed iTXt)
// text is inflated. 1 when done; 0 when a chunk's text cannot be decoded, with a reason that names the chunk.
// The ICC profile is not read here.
int ReadPNGTextMetadata(const uint8_t* png, size_t size, ImageMetadata* metadata);
