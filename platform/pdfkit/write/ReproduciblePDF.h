#pragma once
// What the PDF writers do for reproducible output (ReproducibleOutput.h) besides their dates. Any thread.

class QPDF;
class QPDFWriter;

// A document that another engine printed for us (Chromium), before it is written on: its creation date (and
// modification date, when it has one) becomes "now", and in reproducible runs its own ID, which that engine
// made by chance or from its clock, goes (a writer would keep it as the first half of the new ID).
void RestampPrintedDocument(QPDF& pdf);

// For the writer of an unencrypted file: in reproducible runs, the ID from the content (qpdf's deterministic
// ID, which encryption does not allow: its key needs the ID first).
void UseReproducibleID(QPDFWriter& writer);
