#pragma once
// ImageRenderJob: drawing representations into output images and handing the encoded results on.
//
// RenderRepresentations (declared in ImageRenderJob.h) walks the opened image's representations, fits each
// into the target and calls RenderImage, which draws one representation into a bitmap of the output's colour
// model (turned and mirrored by the job's rotation and flipFlags, stamped, at the output DPI, optionally
// sharpened) and hands it to EmitImage. EmitImage encodes an image and writes it, keeps it in the job or
// gives it to the page-data callback.
//
// Pixels: representations are decoded upright one at a time and released once drawn, so a long run never
// holds more than one source bitmap and one canvas. Three roads lead to the output, chosen per
// representation; each gives the picture the drawing road would give (same size, colour model, profile,
// resolution, orientation tag and quality):
//  - a JPEG placed 1:1 (or at exactly 1/2, 1/4 or 1/8 of its size) with nothing turned, mirrored, stamped or
//    sharpened, in its own colour model or as the grey of colour data or the colour of grey data, is
//    re-encoded in one pass, a band of rows at a time (TranscodeRepresentation);
//  - decoded pixels placed 1:1 whose colour model, depth and profile the output keeps are encoded as they
//    are, without a canvas;
//  - everything else is drawn onto a canvas. A JPEG to be shrunk to half its size or less is decoded at
//    1/2, 1/4 or 1/8 of its size first (scaled in the DCT domain), the canvas smoothing what is left.
// With a pixel budget (ImageRenderJob::pixelBudget) each representation holds a grant for what its road keeps
// in memory while it is decoded, drawn and encoded.
//
// Colour: device RGB, grey and CMYK come from an 8-bit RGBA canvas through the colour module (ICC-tagged and
// CMYK sources are taken to sRGB first); the keep model keeps the source's model, depth and profile. A CMYK
// source kept in CMYK without turning, mirroring or stamps is resampled in its four channels so that its
// black plate survives. Transparency is flattened onto white where the output cannot hold it.
//
// Threads: the job's thread (any thread; jobs of different files may render at once); the callbacks run
// synchronously on it.

#include <QRectF>
#include <QUrl>
#include <cstdint>
#include <optional>

#include "ImageRenderJob.h"
#include "ImageRep.h"
#include "RasterImage.h"

// The file attribute that sets a written file's POSIX permission bits (an integer such as 0644). Other
// attributes are ignored.
inline const QString kFilePosixPermissionsAttribute = QStringLiteral("NSFilePosixPermissions");

// Before every representation after the first: asks the page-configuration callback, then refreshes the
// target (percent units) or the DPIs (other units) for the new current representation.
void ReconfigureRepresentation(ImageRenderJob* job, double* W, double* H, ResizeSpec* spec);

// Draws image (upright source pixels, consumed) onto a canvas of cw × ch pixels, the whole source landing
// in rect (y-up canvas pixels before turning), and emits the result. May change the job's DPIs,
// outputType and colorModel (carried to later representations). False when no canvas can be made or
// emitting fails.
bool RenderImage(ImageRenderJob* job, RasterImage image, std::uint32_t cw, std::uint32_t ch, bool sharpen,
                 const QRectF& rect);

// What the drawn pixels of a source become, decided from the source's model and alpha and the job's
// settings. Resolves an outputType of 0 from the source's file. CMYK keeps a source's transparency only in
// an output that holds CMYK alpha (TIFF); elsewhere the picture is flattened onto white.
struct OutputPlan {
    PixelModel model = PixelModel::RGB;
    SampleType depth = SampleType::UInt8;
    bool keep = false;  // the source's model, depth and profile
    bool mask = false;  // CMYK that keeps the source's transparency as an alpha sample
};
OutputPlan PlanOutput(ImageRenderJob* job, PixelModel model, SampleType depth, bool hasAlpha);

// True when pixels of this model, depth, alpha and profile come out of a 1:1 draw exactly as they are, so
// that they can be encoded without drawing: opaque, and either kept as they are, or untagged 8-bit RGB or
// grey drawn in their own model.
bool PlanKeepsPixels(const OutputPlan& plan, PixelModel model, SampleType depth, bool hasAlpha, bool tagged);

// The output DPI after drawing a canvas of width × height pixels: targetDPI when set, else large enough that
// the pixels print within maxWidth × maxHeight points (sides as the orientation tag shows them).
void SettleOutputDPI(ImageRenderJob* job, std::uint32_t width, std::uint32_t height);

// The re-encoding road of a JPEG representation, fitted to a cw × ch canvas at rect: true/false for its
// outcome when the road applies, nullopt when it does not (or the data do not decode; the drawing roads
// then take over).
std::optional<bool> TranscodeRepresentation(ImageRenderJob* job, const ImageRep& rep, std::uint32_t cw,
                                            std::uint32_t ch, bool sharpen, const QRectF& rect);

// Test switch: false sends every representation down the drawing road, decoded whole (to compare the roads'
// outputs).
void SetFastRoadsEnabledForTesting(bool enabled);
bool FastRoadsEnabled();

// Hands a finished image on. With keepCGImageOnly it is kept in keptImage (false without an image).
// Otherwise it is encoded (EncodeToData); the bytes are written to url (destinationURL when empty) unless
// keepEncodedData or a page-data callback is set, given to the page-data callback after every attempt (empty
// when encoding failed), and kept in encodedData with keepEncodedData. The outcome of encoding (and
// writing).
bool EmitImage(ImageRenderJob* job, const RasterImage* image, const QUrl& url = QUrl());
// The part of EmitImage after encoding: encoded tells whether data holds an encoded image.
bool HandOnEncodedData(ImageRenderJob* job, bool encoded, const QByteArray& data, const QUrl& url = QUrl());

// Writes encoded bytes as a new file at url (through a scratch file, renamed into place) with the job's
// file attributes. False when url is not a local file or the write fails; the file is then as it was.
bool WriteEncodedData(const ImageRenderJob* job, const QByteArray& data, const QUrl& url);
