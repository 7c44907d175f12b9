#include "PDFProtection.h"

#include <qpdf/QUtil.hh>

#include <algorithm>

#include "PDFWriteOptions.h"

namespace {

bool IsASCII(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// Characters SASLprep maps to nothing (RFC 3454 table B.1).
bool MapsToNothing(char32_t c) {
    return c == 0x00AD || c == 0x034F || c == 0x1806 || (c >= 0x180B && c <= 0x180D) || c == 0x200B ||
           c == 0x200C || c == 0x200D || c == 0x2060 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
}

// Non-ASCII spaces (RFC 3454 table C.1.2), which SASLprep maps to U+0020.
bool IsNonASCIISpace(char32_t c) {
    return c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// 32 random bytes as hex: an owner password nobody knows, so that the restrictions hold for every reader.
std::string RandomOwnerPassword() {
    unsigned char bytes[32];
    QUtil::initializeWithRandomBytes(bytes, sizeof bytes);
    return QUtil::hex_encode(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

}  // namespace

std::string PreparedPassword(const QString& password) {
    QString mapped;
    mapped.reserve(password.size());
    for (char32_t c : password.toUcs4()) {
        if (MapsToNothing(c)) continue;
        if (IsNonASCIISpace(c)) c = U' ';
        mapped.append(QString::fromUcs4(&c, 1));
    }
    return mapped.normalized(QString::NormalizationForm_KC).toStdString();
}

PDFProtection PDFProtection::fromOptions(const PDFWriteOptions& options) {
    PDFProtection protection;
    protection.allowPrinting = options.AllowsPrinting;
    protection.allowCopying = options.AllowsCopying;
    protection.aes256 = options.EncryptionKeyLength >= 256 || !IsASCII(options.UserPassword) ||
                        !IsASCII(options.OwnerPassword);
    const auto bytes = [&protection](const QString& password) {
        return protection.aes256 ? PreparedPassword(password) : password.toStdString();
    };
    protection.user = bytes(options.UserPassword);
    if (!options.OwnerPassword.isEmpty())
        protection.owner = bytes(options.OwnerPassword);
    else if (!options.AllowsPrinting || !options.AllowsCopying)
        protection.owner = RandomOwnerPassword();
    else
        protection.owner = protection.user;
    return protection;
}

int PDFProtection::permissionBits() const {
    // Bits 1-2 must be 0, 7-8 and 13-32 must be 1 (ISO 32000-1 table 22); 3 print, 5 copy, 12 high-quality print.
    unsigned int p = 0xFFFFFFFFu & ~3u;
    if (!allowPrinting) p &= ~((1u << 2) | (1u << 11));
    if (!allowCopying) p &= ~(1u << 4);
    return static_cast<int>(p);
}
