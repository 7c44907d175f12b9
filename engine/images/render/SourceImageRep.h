#pragma once
// SourceImageRep: one frame of an image file as a representation, read lazily.
//
// Made from the headers alone: the size in points, the pixel dimensions and the alpha flag come from the
// image layer's frame information, so opening a file for its size decodes no pixels. The pixels are decoded
// upright (EXIF orientation applied, sides swapped for orientations 5..8) when createImage() or draw() is
// called, at every call.
//
// Size in points = upright pixels × 72 / DPI; a DPI of 1 or less (or not finite) counts as 72, so a file
// that states a nonsensical density (a JFIF density of 1) is not blown up to a page of hundreds of metres.
//
// Ownership: shares the ImageSource with the other representations of the same file. Threads: one thread at
// a time, like the ImageSource.

#include <memory>
#include <optional>

#include "ImageRep.h"
#include "ImageSource.h"
#include "RasterImage.h"

class SourceImageRep : public ImageRep {
public:
    SourceImageRep(std::shared_ptr<ImageSource> source, int index);

    // The representations of every frame of source, in order; empty for a null source.
    static std::vector<std::shared_ptr<ImageRep>> RepresentationsOf(const std::shared_ptr<ImageSource>& source);

    const std::shared_ptr<ImageSource>& source() const { return m_source; }
    int frameIndex() const { return m_index; }

    // The frame's pixels, upright; nullopt when they cannot be decoded, with the thread's failure reason
    // set to "cannot be decoded: " and the codec's own words.
    std::optional<RasterImage> createImage() const;
    // The same at a reduced size when the format can decode one cheaply (JPEG: 1/2, 1/4 or 1/8, scaled in the
    // DCT domain; TIFF: area-averaged band by band): the smallest such picture that is still at least
    // minWidth × minHeight upright pixels. Any other frame, or a size that allows no reduction, is decoded
    // whole.
    std::optional<RasterImage> createImage(double minWidth, double minHeight) const;

    // True for the frame of a JPEG file (whose data the JPEG codec can re-encode in one pass).
    bool isJPEG() const;
    // The EXIF orientation the frame is stored in (1..8; 1 = upright as stored).
    int storedOrientation() const;
    // The denominator (1, 2, 4 or 8) of the smallest reduced decode still covering minWidth × minHeight upright
    // pixels; 1 for frames that decode only whole and for sizes that are not positive.
    int reductionFor(double minWidth, double minHeight) const;

    bool draw(QPainter& painter, const QRectF& rect) const override;

private:
    struct Upright;
    static Upright ReadFrame(const ImageSource* source, int index);
    SourceImageRep(std::shared_ptr<ImageSource> source, int index, const Upright& frame);

    std::shared_ptr<ImageSource> m_source;
    int m_index = 0;
};
