#include "CombineAllIntoPDF.h"
#include "ConversionOptions.h"
#include "ExportEachToPDF.h"
#include "MainThread.h"

bool ConvertAllToPDF(const AllToPDFConversionOptions* options) {
    if (!options) return Fail(QStringLiteral("no options were given"));
    if (!options->sourceURLs) return Fail(QStringLiteral("no source files were given"));
    if (options->destinationURL.isEmpty()) return Fail(QStringLiteral("no destination was given"));
    // Every report, and the HTML converter, waits for the main thread: running here would wait for itself.
    if (IsMainThread()) return Fail(QStringLiteral("the conversion cannot run on the main thread"));
    if (options->saveAsSinglePDF) return CombineAllIntoPDF(*options);
    return ExportEachToPDF(*options);
}
