#pragma once
// Reading the text of a range of PDF pages, several pages at once on long ranges.
//
// Both come from poppler's text device (PopplerTextDocument): plain text in its reading order, with the gaps
// between words and table columns kept as spaces; text with font runs from its words, joined by
// JoinTextWords. Each thread that reads opens its own poppler document of the input (poppler documents are
// not shared between threads).
//
// Every page is read under its own PageDeadline: a page that takes longer than the bound is stopped inside
// poppler and handed over without text and with the reason, and the pages after it are still read.
//
// Threads: ReadPageTexts runs on the calling thread and hands every page to `take` there, in page order; the
// pages themselves are read on up to max(processor count - 1, 1) worker threads, at most a few pages ahead
// of the one taken. Ownership: the reader keeps nothing after it returns.

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "PDFTextLines.h"
#include "PageDeadline.h"

struct PopplerInput;

struct PageText {
    QString plain;                  // plain mode: the page's text, lines ended by "\n"
    std::vector<PDFTextLine> lines; // rich mode: the page's lines of runs
    bool read = false;              // false when poppler could not read the page
    QString failure;                // why the page was stopped ("page 3 took longer than 60 s"); read is
                                    // then false
};

// Reads pages first..end-1 (0-based) of input and calls take(index, text) for each, in order, on the
// calling thread. take answers false to stop (a cancel); pages not yet taken are then dropped. Answers
// false (with a reason) when poppler cannot read the document at all. pageLimit bounds each page.
bool ReadPageTexts(const PopplerInput& input, bool rich, int first, int end,
                   const std::function<bool(int index, PageText& text)>& take,
                   std::chrono::milliseconds pageLimit = PageTimeLimit());

