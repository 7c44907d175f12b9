#pragma once
// What a PDF page needs to know of a JPEG file without decoding it (private to platform/pdfkit): its size
// and components from the frame header, its resolution (JFIF, else EXIF), its EXIF orientation and whether
// it carries an Adobe marker (whose CMYK data are stored inverted). Reads only within the given bytes.

#include <QByteArray>
#include <optional>

struct JPEGHeader {
    int width = 0;
    int height = 0;
    int components = 0;       // 1 grey, 3 colour, 4 CMYK
    int bitsPerComponent = 0;
    bool adobe = false;
    double xDPI = 0;          // 0 when the file states none
    double yDPI = 0;
    int orientation = 1;      // EXIF orientation 1..8
};

// The header of JPEG data, or nothing when the data do not start like a JPEG file or have no frame header
// before the first scan.
std::optional<JPEGHeader> ReadJPEGHeader(const QByteArray& data);
