#pragma once
// A job file of pagloom-engine: which engine entry point to run and the fields of its options record.
//
// Field names are the records' own, and a key that is not one of them is refused (a misspelt key would
// otherwise be a field left at zero). An optional field that is missing is zero or empty, as in a zeroed
// record. Required: "sourceURLs" and "destinationURL" of ConvertAllToPDF, with "FileType" and a non-empty
// "FilePath" in every entry, "scalePercent" when an entry is an image and "pageWidth" and "pageHeight" when
// one is a text or HTML document; "sourceURL" of every tool entry. File paths must be absolute.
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

// The job described by a JSON document, or nullptr with *error set (naming the key at fault) when it is
// malformed or cannot be right.
std::unique_ptr<EngineJob> ParseEngineJob(const QByteArray& json, QString* error);
