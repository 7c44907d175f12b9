#pragma once
// How a written PDF is protected: the revision, the password bytes and the permissions, worked out once from
// the write options and used by every writer (qpdf's writer for single documents, the merge writer).
//
// - Passwords that are plain ASCII with a key length below 256 give AES-128 (revision 4); any other character
//   gives AES-256 (revision 6) with UTF-8 passwords prepared as SASLprep asks, because readers built on poppler
//   hand the typed text over as UTF-8 and never transcode it to PDFDocEncoding.
// - Without an owner password the user password serves as both, unless printing or copying is forbidden:
//   then a random owner password is written, or the user password would grant the owner's rights and the
//   restrictions would be void.

#include <QString>
#include <string>

struct PDFWriteOptions;

struct PDFProtection {
    bool aes256 = false;
    std::string user;    // password bytes as written: ASCII for AES-128, prepared UTF-8 for AES-256
    std::string owner;
    bool allowPrinting = true;
    bool allowCopying = true;

    // The protection the options ask for; only meaningful when options.asksForPassword().
    static PDFProtection fromOptions(const PDFWriteOptions& options);
    // The P value of the encryption dictionary (every right but the ones withheld).
    int permissionBits() const;
};

// A password as AES-256 files store it: compatibility-normalised (NFKC), non-ASCII spaces mapped to a space,
// characters that SASLprep maps to nothing removed, encoded as UTF-8.
std::string PreparedPassword(const QString& password);
