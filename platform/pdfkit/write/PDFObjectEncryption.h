#pragma once
// Encryption of a PDF written object by object (the merge writer): the file key, the /Encrypt dictionary and
// the AES encryption of each string and stream, built on qpdf's public key derivation and crypto provider.
//
// AES-128 (revision 4) derives one key per object from the file key; AES-256 (revision 6) uses the file key
// for every object. Every encrypted string or stream is a random 16-byte IV followed by its CBC blocks with
// PKCS#5 padding.
//
// Not thread-safe: one instance per writer.

#include <memory>
#include <string>

#include "PDFProtection.h"

class QPDFCryptoImpl;

class PDFObjectEncryption {
public:
    // id1 is the first element of the file's /ID, which revision 4 keys depend on. Throws what qpdf throws.
    PDFObjectEncryption(const PDFProtection& protection, const std::string& id1);
    ~PDFObjectEncryption();
    PDFObjectEncryption(const PDFObjectEncryption&) = delete;
    PDFObjectEncryption& operator=(const PDFObjectEncryption&) = delete;

    // The /Encrypt dictionary, "<< ... >>"; its strings are never encrypted themselves.
    std::string dictionary() const;
    // The bytes of a string or stream of object number objectNumber (generation 0), encrypted.
    std::string encrypt(const std::string& data, int objectNumber);
    bool isAES256() const { return m_aes256; }

private:
    bool m_aes256;
    int m_p;
    std::string m_key, m_o, m_u, m_oe, m_ue, m_perms;
    std::shared_ptr<QPDFCryptoImpl> m_crypto;
};
