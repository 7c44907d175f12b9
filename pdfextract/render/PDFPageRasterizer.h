#pragma once
// Rendering a range of PDF pages into image files: one file per page in an image output type of the
// engine, or every page of the range in one multi-page TIFF (ImageTypeMultiPageTIFF).
//
// Names: "base-NNN.ext" with the number zero-padded to the digits of the page count ("doc-001" ... for 120
// pages, "doc-1" ... for 9), the base name alone for a one-page document and for the multi-page TIFF; an
// existing file gets "base-NNN 1.ext" unless replaceExisting. Sizes: the visible page (crop box, rotation
// applied) at max(dpi) / 72 pixels per point (dpi 0 = 72), or fitted to the size request with
// useOutputSize. Pixels: RGB, device grey (colorModel 3) or device CMYK (colorModel 2 or output type 13)
// computed from poppler's RGB drawing.
//
// Ownership: the caller owns the options and everything they point to; the run owns its job, renderers and
// the multi-page TIFF file.
//
// Threads: runs on the calling thread. With concurrentPages and a range of two or more pages (not the
// multi-page TIFF) pages render on max(processor count - 1, 1) worker threads, each with its own poppler
// document. Without it pages are drawn one after another on the calling thread, and their files are encoded
// and written on up to three other threads meanwhile (at most that many drawn pages are held). Progress reports (the shown page number) are queued to the receiver's thread without waiting
// and may arrive after the run returned; the cancel question is asked directly, from any of the threads.
//
// Outcome: false when the options lack a source or destination, the source is no readable PDF or stays
// locked, the output type is no image type of the engine (1..23), any page fails (other files stay; the
// reason names the first failed page: an empty crop box, an absurd image, a failed write), or the run was
// cancelled. Page trees and form field trees that mislead or stall poppler are read as PopplerInput
// prepares them. A multi-page TIFF is written beside its name and moved into place only when every
// page was written.
//
// Time: each page is drawn under a PageDeadline (PageTimeLimit, PAGLOOM_PAGE_SECONDS). A page that runs out
// is stopped inside poppler and gets no file ("page 3 took longer than 60 s"); unlike the failures above it
// does not stop the run: the other pages are still drawn and written (the multi-page TIFF holds them), and
// the run answers false at its end.

#include "ImageConversionOptions.h"
#include "ImageRenderJob.h"

bool RasterizePDFPages(ImageConversionOptions* options);

// The run over a job that holds an opened PDF document and its settings (see RasterizePDFPages). May fill
// in missing DPIs, raise a lastPage below 1 to 1 (span mode), and turn a single-page multi-page TIFF into
// a plain TIFF. Answers the job's succeeded, or false when cancelled.
bool RasterizeJobPages(ImageRenderJob* job, bool useOutputSize, ResizeSpec size);
