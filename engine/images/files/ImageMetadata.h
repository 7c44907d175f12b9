#pragma once
// The metadata a picture reader collects while loading a file for WebP encoding (EXIF, ICC profile, XMP
// packet), and the decoders of the forms these travel in: PNG "Raw profile type" text chunks, PNG text
// chunks in general, and JPEG APP1/APP2 segments (the ICC profile split over numbered APP2 segments).
//
// Plain C-style records and free functions without shared state, on the caller's thread. Messages go to the
// standard error stream. Blocks own malloc'd arrays; the record is owned by the caller and released with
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
// the text is malformed (a message names the unexpected character), the count is negative or larger than
// the digits that follow can hold, or fewer bytes than counted can be decoded (silently).
int ParseRawProfileText(const char* text, size_t length, MetadataBlock* block);

// One APP2 "ICC_PROFILE" segment: its payload (after the 14-byte header) and its sequence number 1..255.
struct ICCSegment {
    const uint8_t* data;
    size_t size;
    int sequence;
};

// qsort comparator: ascending sequence numbers (a's minus b's).
int CompareICCSegments(const void* a, const void* b);

// The metadata of PNG bytes (the whole file): the text chunks "Raw profile type exif", "Raw profile type
// xmp", "Raw profile type APP1" (decoded raw profiles) and "XML:com.adobe.xmp" (the text as is), in file
// order, the first of each destination kept ("Ignoring additional '<keyword>'" for later ones). Compressed
// (zTXt, compressed iTXt) text is inflated. 1 when done; 0 after "Failed to process: '<keyword>'" when a
// chunk's text cannot be decoded. The ICC profile is not read here.
int ReadPNGTextMetadata(const uint8_t* png, size_t size, ImageMetadata* metadata);

// The metadata of JPEG bytes (the whole file), from the APP1 and APP2 segments before the first scan: the
// ICC profile assembled from its numbered segments (each inconsistency prints an "[ICCP]" message and
// fails), then EXIF ("Exif\0\0" segments) and XMP (the XMP namespace segments), the first of each kept
// ("Ignoring additional '<signature>' marker" for later ones). 1 when done, 0 on failure.
int ReadJPEGSegmentMetadata(const uint8_t* jpeg, size_t size, ImageMetadata* metadata);
