/*
 * Converts write options to and from a QVariantMap keyed by the field names. Reading starts from
 * default options and overwrites only the fields whose keys are present and usable. Writing leaves
 * out empty strings but always writes both permission flags and the key length.
 */
#include "PDFWriteOptions.h"

namespace {

// A present key always overwrites the field, even when its value converts to an empty string.
void ReadString(const QVariantMap& map, const char* key, QString& value) {
    const auto it = map.constFind(QLatin1String(key));
    if (it != map.constEnd()) value = it->toString();
}

void ReadBool(const QVariantMap& map, const char* key, bool& value) {
    const auto it = map.constFind(QLatin1String(key));
    // A key holding an invalid QVariant keeps the default instead of turning the flag false.
    if (it != map.constEnd() && it->isValid()) value = it->toBool();
}

void WriteString(QVariantMap& map, const char* key, const QString& value) {
    // Empty strings are left out, so a map never carries an empty password key.
    if (!value.isEmpty()) map.insert(QLatin1String(key), value);
}

}  // namespace

PDFWriteOptions PDFWriteOptions::fromVariantMap(const QVariantMap& map) {
    PDFWriteOptions options;
    ReadString(map, "Title", options.Title);
    ReadString(map, "Author", options.Author);
    ReadString(map, "Subject", options.Subject);
    ReadString(map, "Keywords", options.Keywords);
    ReadString(map, "OwnerPassword", options.OwnerPassword);
    ReadString(map, "UserPassword", options.UserPassword);
    ReadBool(map, "AllowsPrinting", options.AllowsPrinting);
    ReadBool(map, "AllowsCopying", options.AllowsCopying);
    const auto length = map.constFind(QLatin1String("EncryptionKeyLength"));
    if (length != map.constEnd()) {
        bool ok = false;
        // A value that is not an integer, such as "abc", keeps the default length.
        const int value = length->toInt(&ok);
        if (ok) options.EncryptionKeyLength = value;
    }
    return options;
}

QVariantMap PDFWriteOptions::toVariantMap() const {
    QVariantMap map;
    WriteString(map, "Title", Title);
    WriteString(map, "Author", Author);
    WriteString(map, "Subject", Subject);
    WriteString(map, "Keywords", Keywords);
    WriteString(map, "OwnerPassword", OwnerPassword);
    WriteString(map, "UserPassword", UserPassword);
    map.insert(QStringLiteral("AllowsPrinting"), AllowsPrinting);
    map.insert(QStringLiteral("AllowsCopying"), AllowsCopying);
    map.insert(QStringLiteral("EncryptionKeyLength"), EncryptionKeyLength);
    return map;
}
