// libFuzzer target: PDF image decoding and stream data. Object 1 is the image XObject (its dictionary and
// encoded data); further objects may be its SMask, Mask, ColorSpace, Decode, JBIG2Globals and functions.
// The stream goes through the stream decoder (filters, CCITT, JBIG2, DCT and JPX detection) and the image
// decoder, with and without alpha in the output. Input format: tests/fuzz/FuzzPDFObjects.h.
#include <cstddef>
#include <cstdint>

#include "FuzzPDFObjects.h"
#include "PDFImageDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto objects = OpenFuzzPDFObjects(data, size);
    if (!objects || !objects->first.isStream()) return 0;
    QPDFObjectHandle stream = objects->first;
    // The decoders promise to catch qpdf's exceptions; one escaping ends the run as a crash.
    (void)CopyPDFStreamData(stream, qint64(1) << 22);
    for (const bool alpha : {false, true}) {
        PDFImageDecodeSettings settings;
        settings.outputSupportsAlpha = alpha;
        const std::optional<RasterImage> image = DecodePDFImage(settings, stream.getDict(), stream);
        // At most 2^28 pixels, and never an empty image reported as decoded.
        if (image && (image->width <= 0 || image->height <= 0 ||
                      qint64(image->width) * qint64(image->height) > (qint64(1) << 28)))
            __builtin_trap();
    }
    return 0;
}
