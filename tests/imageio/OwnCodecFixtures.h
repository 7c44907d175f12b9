#pragma once
// Tiny image files of the formats our own codecs read, written byte by byte, for the codec tests and the
// fuzz-style loop. Sizes in pixels; multi-byte sample values as the format stores them.

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

#include "LibraryCodecFixtures.h"

namespace ownfixtures {

// PackBits with runs of three or more packed and everything else as literals.
QByteArray PackBits(const QByteArray& row);

struct PSDSpec {
    int version = 1;  // 2 = PSB
    int width = 3;
    int height = 2;
    int depth = 8;
    int mode = 3;     // 0 Bitmap, 1 Gray, 2 Indexed, 3 RGB, 4 CMYK, 8 Duotone, 9 Lab
    int compression = 0;
    std::vector<QByteArray> planes;  // one per channel, rows top first, samples big-endian
    QByteArray colorData;            // palette for Indexed
    std::vector<std::pair<int, QByteArray>> resources;
    QByteArray layerSection;         // the section's contents (without its length field)
};
QByteArray MakePSD(const PSDSpec& spec);
// The 0x03ED resolution resource for dpi pixels per inch.
QByteArray PSDResolution(double dpiX, double dpiY);

struct TGASpec {
    int imageType = 2;
    int width = 2;
    int height = 2;
    int pixelBits = 24;
    int descriptor = 0;  // alpha bits | 0x10 right-to-left | 0x20 top-to-bottom
    int mapFirst = 0;
    int mapEntryBits = 0;
    QByteArray colorMap;  // entries as stored
    QByteArray id;
    QByteArray data;      // pixel data as stored (already run-length encoded for 9-11)
};
QByteArray MakeTGA(const TGASpec& spec);

struct SGISpec {
    bool rle = false;
    int bpc = 1;
    int width = 2;
    int height = 2;
    int channels = 3;
    std::vector<QByteArray> rows;  // index z * height + y (y = 0 is the bottom row); samples big-endian
};
QByteArray MakeSGI(const SGISpec& spec);
// SGI RLE of one row of 8-bit samples.
QByteArray SGIRunLength(const QByteArray& row);

// A 576 × 720 MacPaint picture: rows of 72 bytes (1 = black), optionally with a MacBinary header.
QByteArray MakeMacPaint(const std::vector<QByteArray>& rows, bool macBinary);
QByteArray MacPaintTestRow(int y);  // the pattern the tests use

// A QuickTime image file: idsc for the codec four-character code, idat with the data, optional iicc.
QByteArray MakeQTIF(const char* fourcc, int width, int height, double dpi, const QByteArray& data,
                    const QByteArray& icc = {});

// Raw 1-D Group 3 data (MSB first) of a 1728-pixel-wide page with `rows` rows: row y black from x = 100 + y
// to 300 + y, white elsewhere; encoded with libtiff.
QByteArray MakeRawG3(int rows);
QByteArray ReverseBits(const QByteArray& bytes);

// An sRGB ICC profile made by lcms2.
using libfixtures::SRGBProfile;

// One small file per format (name with extension, bytes), for the fuzz loop.
std::vector<std::pair<QString, QByteArray>> AllOwnFixtures();

}  // namespace ownfixtures
