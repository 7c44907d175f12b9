#pragma once
// The time the PDF writers put into a file as its creation and modification dates, and whether its document
// ID is to follow from its content.
//
// SOURCE_DATE_EPOCH (whole seconds since 1970-01-01 UTC), when set, stands for "now", and the writers then
// derive the document ID from the file's content instead of the clock or chance, so that the same input
// gives the same bytes on every run (the build prints the user manual so). Encrypted files stay unlike each
// other whatever is set: encryption takes fresh random salts and initialisation vectors every time. A value
// that is not a whole number of seconds in range is ignored, with one warning on stderr.
//
// Threads: any; the environment is read on every call.

#include <QtGlobal>
#include <optional>
#include <string>

class QPDF;
class QPDFWriter;

// For a program's main(), before anything else: with SOURCE_DATE_EPOCH set, Qt's hash tables take a fixed
// seed instead of a random one, so that what a library writes in the order of a hash (QPdfWriter writes its
// fonts so) comes out the same on every run. Outside reproducible runs the seed stays random.
void PrepareReproducibleOutput();

// SOURCE_DATE_EPOCH when it is set and usable.
std::optional<qint64> SourceDateEpoch();

// "now" as a PDF date string ("D:20261213101500Z", or with the local offset when SOURCE_DATE_EPOCH is not set).
std::string PDFTimestampNow();

// True when SOURCE_DATE_EPOCH is set and usable: document IDs are to be derived from the content.
bool PDFOutputIsReproducible();

// A document that another engine printed for us (QPdfWriter, Chromium), before it is written on: its
// creation date (and modification date, when it has one) becomes "now", and its own ID, which that engine made by chance or from its clock, goes when
// the output is to be reproducible (the writer would keep it as the first half of the new ID).
void RestampPrintedDocument(QPDF& pdf);

// For a writer of an unencrypted file: the ID from the content when the output is to be reproducible.
void UseReproducibleID(QPDFWriter& writer);
