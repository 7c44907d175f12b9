#pragma once
// The options applied when a PDF document is written: document information and protection.
//
// The key names (Title, Author, ...) are shared by the engine, the job files of pagloom-engine and the
// preference file. A string that is empty counts as absent; the permission flags and the key length only
// matter when a password is set.
//
// Protection rules:
//  - Nothing is encrypted unless OwnerPassword or UserPassword is non-empty. Without an owner password the
//    user password serves as both, unless printing or copying is withheld: then a random owner password
//    is written so that the restrictions hold.
//  - EncryptionKeyLength 128 (or 0/unset) writes AES-128 (R4) when both passwords are ASCII; a key length of
//    256, or any other character in a password, writes AES-256 (R6, UTF-8). RC4 is never written.

#include <QString>
#include <QVariantMap>

struct PDFWriteOptions {
    QString Title;
    QString Author;
    QString Subject;
    QString Keywords;
    QString OwnerPassword;
    QString UserPassword;
    bool AllowsPrinting = true;
    bool AllowsCopying = true;
    int EncryptionKeyLength = 128;

    // True when the written file is to be protected by a password.
    bool asksForPassword() const { return !OwnerPassword.isEmpty() || !UserPassword.isEmpty(); }

    // Reads the keys above from a map (job file, preference file); absent keys keep their defaults.
    static PDFWriteOptions fromVariantMap(const QVariantMap& map);
    // The keys that are set, in the same spelling; the inverse of fromVariantMap.
    QVariantMap toVariantMap() const;
};
