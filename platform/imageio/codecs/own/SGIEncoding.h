#pragma once
// The uncompressed SGI image file, written from 8-bit RGBA pixels. Shared by the image layer's SGI writer and
// the engine's SGI output, so there is one encoder of the format.
//
// The file: a 512-byte big-endian header (magic 474, verbatim storage, 1 byte per channel, 3 dimensions,
// width, height, 4 channels, pixel range 0..255, the name "No Name") and then four channel planes (red, green,
// blue, alpha), each holding the rows from the bottom of the picture to its top. The header has 16 bits per
// side, so larger images are refused.
//
// Pure function, safe on any thread.

#include <QByteArray>
#include <QtGlobal>

constexpr int kSGIMaxSide = 65535;

// rgba: height rows of width straight RGBA pixels (4 bytes each), top row first, bytesPerRow apart. An empty
// array for sides outside 1..kSGIMaxSide or when the file's bytes cannot be allocated.
QByteArray EncodeSGIRGBA(const uchar* rgba, qsizetype bytesPerRow, qint64 width, qint64 height);
