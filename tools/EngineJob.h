#pragma once
// A job file of pagloom-engine: which engine entry point to run and the fields of its options record.
//
// Field names are the records' own; a missing field is zero or empty, as in a zeroed record (a missing
// "sourceURLs" or "destinationURL" therefore reaches the engine as none). File paths must be absolute.
// The job owns everything its record points to, so it must outlive the engine call.

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

#include "ConversionOptions.h"
#include "ImageConversionJob.h"
#include "PDFTextExtractor.h"

struct EngineJob {
    QString entry;       // "ConvertAllToPDF"
    int cancelAfter = 0; // > 0: answer "cancelled" from the N-th cancel query on

    AllToPDFConversionOptions allToPDF;
    ImageConversionJob imageConversion;  // "ConvertImageFile", "RenderImageFile", "RasterizePDFPages"
    PDFTextExtractionOptions pdfText;  // "ExtractPDFText"

    // Storage the record points into.
    std::optional<QList<SourceEntryMap>> sources;
    std::optional<PDFWriteOptions> writeOptions;
    std::optional<TextAttributes> textAttributes;
    ConversionFailures failures;
};

// The job described by a JSON document, or nullptr with *error set when it is malformed.
std::unique_ptr<EngineJob> ParseEngineJob(const QByteArray& json, QString* error);
