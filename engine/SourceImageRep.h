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

    // The frame's pixels, upright; nullopt when they cannot be decoded.
    std::optional<RasterImage> createImage() const;

    bool draw(QPainter& painter, const QRectF& rect) const override;

private:
    struct Upright;
    static Upright ReadFrame(const ImageSource* source, int index);
    SourceImageRep(std::shared_ptr<ImageSource> source, int index, const Upright& frame);

    std::shared_ptr<ImageSource> m_source;
    int m_index = 0;
};
