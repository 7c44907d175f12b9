#pragma once
// The WebP encoding front end: one PNG, JPEG or TIFF file encoded as a WebP file with libwebp, with the
// input's EXIF, ICC profile and XMP packet carried into the WebP container as the caller selects.
//
// Free functions on the caller's thread, without state between calls; a failure records its reason as the
// thread's failure value (Fail). The output file is opened only once the finished container is in memory,
// so a failure never leaves a partial or empty output behind (an existing file at the path stays as it was).

#include <cstdint>
#include <cstdio>

#include <webp/encode.h>

struct ImageMetadata;

// Metadata selection bits.
enum : int {
    kWebPMetadataEXIF = 1,
    kWebPMetadataICC = 2,
    kWebPMetadataXMP = 4,
};

// Result codes of EncodeImageFileAsWebP.
enum : int {
    kWebPEncodeDone = 0,
    kWebPEncodePictureVersion = -301,   // WebPPictureInit failed (incompatible library)
    kWebPEncodeBadConfig = -302,        // WebPValidateConfig failed
    kWebPEncodeReadFailed = -303,       // the input could not be read
    kWebPEncodeCreateFailed = -304,     // the output file could not be created
    kWebPEncodeEncodeFailed = -305,     // WebPEncode failed
    kWebPEncodeContainerFailed = -306,  // the container could not be written
};

// Encodes inputPath into outputPath (null: encode only, write nothing) with config and the metadata
// selection; one of the result codes above.
int EncodeImageFileAsWebP(const char* inputPath, const char* outputPath, const WebPConfig* config, int metadata);

// Reads the input into picture: PNG, JPEG or TIFF by their signatures, or raw YUV 4:2:0 planes when the
// picture already has a width and height. metadata (may be null) receives what the readers collect.
// 1 when the picture was filled, 0 otherwise (with the reason recorded).
int LoadSourcePicture(const char* inputPath, WebPPicture* picture, int keepAlpha, ImageMetadata* metadata);

// Writes the encoded WebP in writer to out, adding the selected metadata chunks that the record holds with
// libwebp's muxer (which adds the VP8X chunk and its flags); *addedMetadata receives the bits of the chunks it
// set out to add. 1 when all was written.
int WriteWebPContainer(std::FILE* out, const WebPPicture* picture, const WebPMemoryWriter* writer,
                       const ImageMetadata* metadata, int selection, int* addedMetadata);

// One chunk: fourcc, 32-bit little-endian size, payload, a zero pad byte after an odd size. 1 on success.
struct MetadataBlock;
int PutMetadataChunk(std::FILE* out, const char fourcc[4], const MetadataBlock* block);

// The count (1..4) low-order bytes of value, least significant first. 1 on success.
int PutLittleEndian(std::FILE* out, std::uint32_t value, int count);
