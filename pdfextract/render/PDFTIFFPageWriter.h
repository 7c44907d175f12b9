#pragma once
// Writing rasterized pages as the directories of one multi-page TIFF file through libtiff.
//
// Each page is one LZW-compressed directory with 8-bit samples (grey min-is-black, RGB, or separated CMYK
// ink amounts), top row first, its resolution in dots per inch, NewSubfileType "page" and PageNumber
// (index from 0, and the pages the file holds).
//
// Threads: one file is written by one thread.

#include <QString>
#include <cstdint>
#include <memory>

#include "RasterImage.h"

typedef struct tiff TIFF;

class MultiPageTIFFFile {
public:
    MultiPageTIFFFile();
    ~MultiPageTIFFFile();  // closes a file still open (its contents are then unfinished)
    MultiPageTIFFFile(const MultiPageTIFFFile&) = delete;
    MultiPageTIFFFile& operator=(const MultiPageTIFFFile&) = delete;

    // Creates (truncates) the file; bigTIFF writes the 64-bit variant needed beyond 4 GiB. False on failure.
    bool Open(const QString& path, bool bigTIFF);
    TIFF* handle() const { return m_tiff; }
    // Flushes and closes; pages is the number of directories written, which their PageNumber total is set to
    // where a page was left out. False when libtiff or any write, or the close, failed (the write's reason
    // recorded, see Failure.h).
    bool Close(int pages);

private:
    bool CorrectPageCount(int pages);
    struct Output;
    TIFF* m_tiff = nullptr;
    QString m_path;
    std::unique_ptr<Output> m_output;
};

// Appends one directory holding pixels (8-bit grey, RGB or CMYK without alpha). False when the image is of
// another kind or libtiff fails to write it.
bool WriteTIFFPage(TIFF* tiff, const RasterImage& pixels, double horizontalDPI, double verticalDPI,
                   int pageIndex, int pageCount);
