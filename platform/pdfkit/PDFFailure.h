#pragma once
// Failure reasons from what the PDF libraries throw: qpdf's QPDFExc (its message without the file name and
// offset it prefixes), std::bad_alloc ("out of memory") and other standard exceptions (their message).

#include <QString>
#include <exception>

// The reason a user reads for an exception thrown while reading or changing a PDF.
QString PDFExceptionReason(const std::exception& error);
// Records PDFExceptionReason(error) as the thread's failure (see Failure.h) and answers false.
bool FailFromPDFException(const std::exception& error);
