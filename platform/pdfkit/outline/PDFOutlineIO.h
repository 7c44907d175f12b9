#pragma once
// Reading a document's bookmarks into PDFOutline trees and writing PDFOutline trees as outline
// dictionaries (private to platform/pdfkit). qpdf exceptions are caught here.

#include <memory>

class PDFOutline;
struct PDFDocumentData;

// The bookmarks of the document as qpdf holds it, with every destination (explicit, named, or a GoTo
// action) resolved to a page of this document; nullptr when there are none. Loops and absurd depths in
// hostile files are cut off.
std::shared_ptr<PDFOutline> ReadOutline(PDFDocumentData& data);

// Replaces the catalog's /Outlines with the tree set by setOutlineRoot() (removes it for an empty tree)
// and sets /PageMode /UseOutlines when there is one. Throws what qpdf throws.
void InstallOutline(PDFDocumentData& data);
