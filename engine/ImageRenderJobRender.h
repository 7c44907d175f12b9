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
// holds more than one source bitmap and one canvas. Colour: device RGB, grey and CMYK come from an 8-bit
// RGBA canvas through the colour module (ICC-tagged and CMYK sources are taken to sRGB first); the keep
// model keeps the source's model, depth and profile. A CMYK source kept in CMYK without turning, mirroring
// or stamps is resampled in its four channels so that its black plate survives. Transparency is flattened
// onto white where the output cannot hold it.
//
// Threads: the job's thread; the callbacks run synchronously on it.

#include <QRectF>
#include <QUrl>
#include <cstdint>
#include <optional>

#include "ImageRenderJob.h"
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

// Hands a finished image on. With keepCGImageOnly it is kept in keptImage (false without an image).
// Otherwise it is encoded (EncodeToData); the bytes are written to url (destinationURL when empty) unless
// keepEncodedData or a page-data callback is set, given to the page-data callback after every attempt (empty
// when encoding failed), and kept in encodedData with keepEncodedData. The outcome of encoding (and
// writing).
bool EmitImage(ImageRenderJob* job, const RasterImage* image, const QUrl& url = QUrl());

// Writes encoded bytes as a new file at url (through a scratch file, renamed into place) with the job's
// file attributes. False when url is not a local file or the write fails; the file is then as it was.
bool WriteEncodedData(const ImageRenderJob* job, const QByteArray& data, const QUrl& url);
