#pragma once
// The merge driver: the pages of every entry, in list order, go into one new PDF that is written once at the
// end to destinationURL (through a scratch file renamed over it), with one bookmark per entry when
// addFileBookmarks is set; a PDF's own bookmarks are nested beneath its entry's bookmark.
//
// Runs on the calling thread (never the main thread). Reports ProgressStatusNextFile before each entry, and
// ProgressStatusSaving / ProgressStatusSaved around the final write, which happens only when the run was not
// cancelled and at least one page was merged; otherwise nothing is written and the destination is untouched.
// Answers true only when the write succeeded and every entry added its pages. An entry that cannot be read
// adds nothing and the run goes on, so its neighbours are still merged.
//
// Image entries are rendered ahead on worker threads (a few files at a time, within a pixel budget) while the
// calling thread inserts finished pages in list order; reports, cancel checks and the write stay on the
// calling thread. After a cancel, renders already started are discarded.

#include "ConversionOptions.h"

bool CombineAllIntoPDF(const AllToPDFConversionOptions& options);
