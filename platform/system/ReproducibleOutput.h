#pragma once
// Reproducible output: the time the writers put into the files they make, and whether what they would
// otherwise take from the clock or from chance (a PDF's document ID) is to follow from the content instead.
//
// SOURCE_DATE_EPOCH (whole seconds since 1970-01-01 UTC), when set, stands for "now", and output is then to
// be the same bytes on every run for the same input (the build prints the user manual so). Encrypted files
// stay unlike each other whatever is set: encryption takes fresh random salts and initialisation vectors. A
// value that is not a whole number of seconds in range is set aside, with one warning on stderr.
//
// Threads: any; the environment is read on every call (PrepareReproducibleOutput: main() only).

#include <QtGlobal>
#include <optional>
#include <string>

// SOURCE_DATE_EPOCH when it is set and usable.
std::optional<qint64> SourceDateEpoch();

// True when SOURCE_DATE_EPOCH is set and usable.
bool OutputIsReproducible();

// "now" as a PDF date string: "D:20260102030405Z" from SOURCE_DATE_EPOCH, else the clock's local time with its
// offset from UTC ("D:20261213101500+01'00'").
std::string PDFDateNow();

// For a program's main(), before anything else: in reproducible runs Qt's hash tables take a fixed seed
// instead of a random one, so that what a library writes in the order of a hash (QPdfWriter writes its fonts
// so) comes out the same on every run. Otherwise the seed stays random.
void PrepareReproducibleOutput();
