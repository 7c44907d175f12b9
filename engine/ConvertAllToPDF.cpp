#include "CombineAllIntoPDF.h"
#include "ConversionOptions.h"
#include "ExportEachToPDF.h"
#include "MainThread.h"

bool ConvertAllToPDF(const AllToPDFConversionOptions* options) {
    if (!options || !options->sourceURLs || options->destinationURL.isEmpty()) return false;
    // Every report, and the HTML converter, waits for the main thread: running here would wait for itself.
    if (IsMainThread()) return false;
    if (options->saveAsSinglePDF) return CombineAllIntoPDF(*options);
    return ExportEachToPDF(*options);
}
