// The tool entry points: one image re-encoded, one image rendered, a list of images or of text documents into
// PDF. Each converter is a stack object, so it is destroyed on every path out, exceptions included.
#include "EntryFailures.h"
#include "Failure.h"
#include "ImageConversionOptions.h"
#include "ImagePageComposer.h"
#include "TextPrintJob.h"

// Null options fail with a recorded reason before anything is opened. The third argument to
// MissingFileReason is always true here, whereas RenderImageFile passes it only when no image is
// to be handed back.
bool ConvertImageFile(ImageConversionOptions* options) {
    if (!options) return Fail(QStringLiteral("no options were given"));
    const QString missing = MissingFileReason(options->sourceURL, options->destinationURL, true);
    if (!missing.isEmpty()) return Fail(missing);
    ImageRenderJob job;
    if (!job.OpenImage(options->sourceURL)) return false;
    job.SetOutputSettings(options->outputType, options->destinationURL, options->compressionQuality);
    job.SetResolution(options->dpi, options->dpi);
    // A dpi of 0 is still passed to SetResolution first, then turned into "use the source's own
    // resolution".
    if (options->dpi == 0) job.SetUseSourceResolution(true);
    job.keepMetadata = options->keepMetadata != 0;
    // The job's own fileAttributes are replaced only when the record carries some.
    if (options->fileAttributes) job.fileAttributes = options->fileAttributes;
    return job.ConvertRepresentations();
}

bool RenderImageFile(ImageConversionOptions* options) {
    if (!options) return Fail(QStringLiteral("no options were given"));
    // When returnImage is set the third argument is false, so the file check differs for a caller
    // that wants the image back rather than only a written file.
    const QString missing = MissingFileReason(options->sourceURL, options->destinationURL, !options->returnImage);
    if (!missing.isEmpty()) return Fail(missing);
    ImageRenderJob job;
    if (!job.OpenImage(options->sourceURL)) return false;
    job.SetOutputSettings(options->outputType, options->destinationURL, options->compressionQuality);
    // The job takes either stamp from the pair as the record holds them, text stamp first.
    const StampPair stamps{options->textStamp, options->imageStamp};
    // Both stamps may be applied, text first and image second, each call reading its own half of
    // the same pair.
    if (options->hasTextStamp) job.SetStamp(&stamps, true);
    if (options->hasImageStamp) job.SetStamp(&stamps, false);
    job.rotation = options->rotation;
    job.flipFlags = options->flipFlags;
    job.keepMetadata = options->keepMetadata != 0;
    job.keepCGImageOnly = options->returnImage != 0;
    if (options->fileAttributes) job.fileAttributes = options->fileAttributes;
    const bool ok = ComputeTargetSize(&job, options->resize);
    // resultImage is written only on success with an image kept by the job; otherwise the caller's
    // value stays as it was.
    if (ok && options->returnImage && job.keptImage) options->resultImage = job.keptImage;
    return ok;
}

bool ComposeImagesIntoPDF(const ImagePageConversionOptions* options) {
    if (!options) return Fail(QStringLiteral("no options were given"));
    ImagePageComposer composer;
    composer.SetOptions(*options);
    composer.SetProgressCallback(options->progressCallback);
    // A nonzero saveAsSinglePDF merges every image into one file; zero writes one output per
    // image.
    return options->saveAsSinglePDF ? composer.CombineAllImages() : composer.ExportEachImage();
}

bool PrintDocumentsToPDF(const OrvinetConversionOptions* options) {
    if (!options) return Fail(QStringLiteral("no options were given"));
    TextPrintJob job;
    job.SetOptions(*options);
    job.SetProgressCallback(options->progressCallback);
    // Same choice as for images: one combined document or one output per source document.
    return options->saveAsSinglePDF ? job.CombineAllDocuments() : job.ExportEachDocument();
}
