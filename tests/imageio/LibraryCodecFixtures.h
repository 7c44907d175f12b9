#pragma once
// Helpers for the PNG, TIFF, GIF and WebP codec tests: decoding and encoding through a codec entry,
// sample access, hand-built PNG files, and an sRGB ICC profile made by lcms2.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVariantMap>
#include <lcms2.h>
#include <memory>
#include <optional>
#include <vector>

#include "ImageCodec.h"
#include "RasterImage.h"

namespace libfixtures {

std::shared_ptr<const ImageBytes> Bytes(const QByteArray& data);

// Opens data with the codec; null (and *error) when it refuses.
std::unique_ptr<ImageDecoder> Open(const ImageCodec& codec, const QByteArray& data, QString* error = nullptr);
// Opens and decodes frame index; nullopt when either step fails.
std::optional<RasterImage> Decode(const ImageCodec& codec, const QByteArray& data, int index = 0,
                                  QString* error = nullptr);
// Encodes the images (one page each) with the codec's encoder; empty when it fails.
QByteArray Encode(const ImageCodec& codec, const std::vector<RasterImage>& images, const QVariantMap& properties = {});

// A damaged or hostile file and whether its header still opens (its pixels must then fail to decode).
struct BrokenFile {
    const char* name;
    QByteArray bytes;
    bool opens;
};
// Checks each file against the codec: it opens or not as expected, and every failure (to open, or to decode
// a file that opened) gives a reason.
void ExpectBrokenFilesFail(const ImageCodec& codec, const std::vector<BrokenFile>& files);

// Sample c of pixel (x, y) as an integer (8 or 16-bit) or float × 1000 rounded.
int Sample(const RasterImage& image, int x, int y, int c);
// An image of the given layout filled with a deterministic pattern (every sample differs from its neighbours).
RasterImage Pattern(int width, int height, PixelModel model, SampleType type, AlphaMode alpha);
// Same layout and identical samples.
bool SamePixels(const RasterImage& a, const RasterImage& b);

// A PNG chunk with its length and CRC.
QByteArray PNGChunk(const char type[4], const QByteArray& data);
// A zlib stream of the bytes.
QByteArray Zlib(const QByteArray& raw);
// A PNG file: IHDR from the arguments, the given chunks before IDAT, IDAT from rows (each already holding
// its filter byte), the chunks after IDAT, IEND.
QByteArray MakePNG(int width, int height, int depth, int colorType, const QByteArray& filteredRows,
                   const QByteArray& beforeIDAT = {}, const QByteArray& afterIDAT = {}, int interlace = 0);
// The IHDR chunk alone.
QByteArray PNGHeaderChunk(int width, int height, int depth, int colorType, int interlace = 0);

// lcms2's built-in sRGB profile as ICC bytes.
// The image written by Qt's writer for format ("png", "bmp", "ico"...); empty when Qt cannot write it.
QByteArray QtWrite(const QImage& image, const char* format);
// The samples of a binary PNM file (P5, P6), after its header.
QByteArray PNMSamples(const QByteArray& pnm);

// The bytes of an lcms2 profile, which is closed.
QByteArray ProfileBytes(cmsHPROFILE profile);
QByteArray SRGBProfile();

// Writes bytes into a file in a scratch folder that lives for the test run; its path.
QString ScratchFile(const QString& name, const QByteArray& bytes);

// A GIF frame for MakeGIF: its place on the screen and its colour indices (0 black, 1 red, 2 green, 3 blue
// with the global table; shifted by one with the local table).
struct GIFFrame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlace = false;
    int transparent = -1;
    bool localMap = false;
    std::vector<std::vector<int>> rows;  // colour indices
};
// A GIF89a written by giflib: the four-colour global table, each frame with a graphics control block.
QByteArray MakeGIF(int screenWidth, int screenHeight, const std::vector<GIFFrame>& frames);

}  // namespace libfixtures
