#pragma once
// Reading the text of a range of PDF pages, several pages at once on long ranges.
//
// Plain text comes from poppler-qt6 (its reading order, with the gaps between words and table columns kept
// as spaces); text with font runs from poppler-cpp's word boxes, joined by JoinTextBoxes. Each thread that
// reads opens its own poppler document of the input (poppler documents are not shared between threads).
//
// Threads: ReadPageTexts runs on the calling thread and hands every page to `take` there, in page order; the
// pages themselves are read on up to max(processor count - 1, 1) worker threads, at most a few pages ahead
// of the one taken. Ownership: the reader keeps nothing after it returns.

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "PDFTextLines.h"

struct PopplerInput;

struct PageText {
    QString plain;                  // plain mode: the page's text, lines ended by "\n"
    std::vector<PDFTextLine> lines; // rich mode: the page's lines of runs
    bool read = false;              // false when poppler could not read the page
};

// Reads pages first..end-1 (0-based) of input and calls take(index, text) for each, in order, on the
// calling thread. take answers false to stop (a cancel); pages not yet taken are then dropped. Answers
// false (with a reason) when poppler cannot read the document at all.
bool ReadPageTexts(const PopplerInput& input, bool rich, int first, int end,
                   const std::function<bool(int index, PageText& text)>& take);

