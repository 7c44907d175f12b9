#pragma once
// The per-file export driver: every entry of the record becomes one PDF of its own in the destination
// folder, named after its source ("name.pdf", or "name 1.pdf", ... when taken).
//
// Runs on the calling thread (never the main thread); reports ProgressStatusNextFile before each entry and
// asks for cancellation after each one. Answers true only when every entry was converted and the run was not
// cancelled; an empty list answers true. Outputs already written stay after a cancel or a failure.
//
// Image entries are rendered ahead on worker threads (a few files at a time, within a pixel budget); each
// output is still written on the calling thread, in list order.

#include "ConversionOptions.h"

bool ExportEachToPDF(const AllToPDFConversionOptions& options);
