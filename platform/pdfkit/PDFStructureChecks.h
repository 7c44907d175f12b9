#pragma once
// Structures of a PDF that poppler reads wrongly or without end, found with qpdf before poppler opens the
// file:
// - page objects written directly inside /Kids instead of as references: poppler finds no pages and draws
//   1 x 1 blanks, while qpdf reads them (and writes them as references);
// - an interactive form whose field tree repeats a kid (the same field twice in one /Kids, or reachable
//   along two paths), cycles, nests deeper than kMaxFieldDepth or holds more than kMaxFieldCount fields:
//   poppler's field walk visits every path, 2^depth of them, and does not end. Such a document is given to
//   poppler without /AcroForm; its pages and the widgets' appearances stay.
//
// Threads: on the thread that owns the qpdf document.

class QPDF;

inline constexpr int kMaxFieldDepth = 32;
inline constexpr int kMaxFieldCount = 100000;

// On an opened document whose page list qpdf has not yet been asked for (that request makes direct page
// objects references in qpdf's copy).
bool PageTreeHasDirectKids(QPDF& qpdf);
bool FieldTreeIsHostile(QPDF& qpdf);
