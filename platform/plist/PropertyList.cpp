#include "PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <limits>
#include <memory>
#include <plist/plist.h>

namespace {

// Deeper nesting than this is refused rather than converted, so hostile input cannot exhaust the stack.
constexpr int kMaxNestingDepth = 256;

// Property list dates count seconds from 2001-01-01 00:00:00 UTC.
const QDateTime& ReferenceDate() {
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

std::optional<QVariant> ToVariant(plist_t node, int depth);

std::optional<QVariant> ArrayToVariant(plist_t node, int depth) {
    QVariantList list;
    const uint32_t count = plist_array_get_size(node);
    list.reserve(static_cast<qsizetype>(count));
    for (uint32_t i = 0; i < count; ++i) {
        std::optional<QVariant> item = ToVariant(plist_array_get_item(node, i), depth + 1);
        if (!item) return std::nullopt;
        list.append(std::move(*item));
    }
    return QVariant(list);
}

std::optional<QVariant> DictToVariant(plist_t node, int depth) {
    QVariantMap map;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(node, &iter);
    if (iter == nullptr) return std::nullopt;
    bool ok = true;
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iter, &key, &value);
        if (key == nullptr) break;
        const QString name = QString::fromUtf8(key);
        free(key);
        std::optional<QVariant> converted = value ? ToVariant(value, depth + 1) : std::nullopt;
        if (!converted) {
            ok = false;
            break;
        }
        map.insert(name, std::move(*converted));
    }
    free(iter);
    return ok ? std::optional<QVariant>(QVariant(map)) : std::nullopt;
}

std::optional<QVariant> ToVariant(plist_t node, int depth) {
    if (node == nullptr || depth > kMaxNestingDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        // libplist keeps every integer as uint64; negative values come back in two's complement.
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return QVariant(static_cast<qint64>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_STRING: {
        // By pointer: a binary list may hold a NUL inside a string, on which plist_get_string_val asserts
        // (ending the process); the pointer gives the text up to the NUL.
        uint64_t length = 0;
        const char* value = plist_get_string_ptr(node, &length);
        if (!value || length > uint64_t(std::numeric_limits<qsizetype>::max()))
            return QVariant(QString(QLatin1String("")));
        return QVariant(QString::fromUtf8(value, static_cast<qsizetype>(length)));
    }
    case PLIST_DATA: {
        char* value = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &value, &length);
        QByteArray bytes = value ? QByteArray(value, static_cast<qsizetype>(length)) : QByteArray("");
        free(value);
        return QVariant(bytes);
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        const qint64 msecs = qint64(seconds) * 1000 + microseconds / 1000;
        return QVariant(ReferenceDate().addMSecs(msecs));
    }
    case PLIST_UID: {
        // Keyed archives refer to objects by UID; keep the number in the form XML property lists use.
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return QVariant(QVariantMap{{QStringLiteral("CF$UID"), static_cast<qint64>(value)}});
    }
    case PLIST_ARRAY:
        return ArrayToVariant(node, depth);
    case PLIST_DICT:
        return DictToVariant(node, depth);
    default:
        return std::nullopt;
    }
}

// Text that XML 1.0 can carry: no NUL and no other C0 control character besides tab, line feed and
// carriage return. libplist writes such characters unescaped, which no XML reader accepts.
bool IsXMLSafe(const QByteArray& utf8) {
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') return false;
    }
    return true;
}

PlistPtr FromVariant(const QVariant& value, int depth);

PlistPtr FromString(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    if (!IsXMLSafe(utf8)) return nullptr;
    return PlistPtr(plist_new_string(utf8.constData()));
}

PlistPtr FromMap(const QVariantMap& map, int depth) {
    PlistPtr dict(plist_new_dict());
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QByteArray key = it.key().toUtf8();
        PlistPtr item = FromVariant(it.value(), depth + 1);
        if (!item || !IsXMLSafe(key)) return nullptr;
        plist_dict_set_item(dict.get(), key.constData(), item.release());
    }
    return dict;
}

PlistPtr FromList(const QVariantList& list, int depth) {
    PlistPtr array(plist_new_array());
    for (const QVariant& element : list) {
        PlistPtr item = FromVariant(element, depth + 1);
        if (!item) return nullptr;
        plist_array_append_item(array.get(), item.release());
    }
    return array;
}

PlistPtr FromDateTime(const QDateTime& date) {
    if (!date.isValid()) return nullptr;
    const qint64 msecs = ReferenceDate().msecsTo(date);
    // Floor division, so dates before 2001 keep a non-negative fraction.
    qint64 seconds = msecs / 1000;
    qint64 remainder = msecs % 1000;
    if (remainder < 0) {
        seconds -= 1;
        remainder += 1000;
    }
    if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max())
        return nullptr;
    return PlistPtr(plist_new_date(static_cast<int32_t>(seconds), static_cast<int32_t>(remainder * 1000)));
}

PlistPtr FromVariant(const QVariant& value, int depth) {
    if (depth > kMaxNestingDepth) return nullptr;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return PlistPtr(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
        // Stored as the unsigned bit pattern; libplist writes it back as the signed number.
        return PlistPtr(plist_new_uint(static_cast<uint64_t>(value.toLongLong())));
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: {
        const qulonglong number = value.toULongLong();
        // Larger numbers would be written as negative ones.
        if (number > qulonglong(std::numeric_limits<qint64>::max())) return nullptr;
        return PlistPtr(plist_new_uint(number));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return PlistPtr(plist_new_real(value.toDouble()));
    case QMetaType::QString:
        return FromString(value.toString());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return PlistPtr(plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size())));
    }
    case QMetaType::QDateTime:
        return FromDateTime(value.toDateTime());
    case QMetaType::QVariantMap:
        return FromMap(value.toMap(), depth);
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it) map.insert(it.key(), it.value());
        return FromMap(map, depth);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return FromList(value.toList(), depth);
    default:
        return nullptr;
    }
}

// Reads a big-endian unsigned number of `size` bytes (1 to 8) at offset; false when it does not fit.
bool ReadBigEndian(const QByteArray& bytes, qint64 offset, int size, quint64* value) {
    if (size < 1 || size > 8 || offset < 0 || offset + size > bytes.size()) return false;
    *value = 0;
    for (int i = 0; i < size; ++i) *value = (*value << 8) | static_cast<uchar>(bytes[offset + i]);
    return true;
}

// Whether a binary property list holds a string or key with a NUL in it. libplist asserts on reading such
// a string (and Debian's library keeps its assertions), so these lists are refused before it parses them.
// Objects the table cannot point at are left for libplist to refuse.
bool BinaryListHasNulInText(const QByteArray& bytes) {
    constexpr qint64 kTrailerSize = 32;
    if (!bytes.startsWith("bplist") || bytes.size() < 8 + kTrailerSize) return false;
    const qint64 trailer = bytes.size() - kTrailerSize;
    const int offsetSize = static_cast<uchar>(bytes[trailer + 6]);
    quint64 objects = 0, table = 0;
    if (!ReadBigEndian(bytes, trailer + 8, 8, &objects) || !ReadBigEndian(bytes, trailer + 24, 8, &table)) return false;
    if (offsetSize < 1 || offsetSize > 8 || objects > quint64(bytes.size()) || table > quint64(trailer)) return false;
    for (quint64 i = 0; i < objects; ++i) {
        quint64 offset = 0;
        if (!ReadBigEndian(bytes, qint64(table + i * quint64(offsetSize)), offsetSize, &offset)) return false;
        if (offset >= quint64(trailer)) continue;
        const uchar marker = static_cast<uchar>(bytes[qint64(offset)]);
        const int type = marker >> 4;
        if (type != 0x5 && type != 0x6) continue;  // ASCII and UTF-16 strings (keys are strings too)
        quint64 length = marker & 0xF;
        qint64 start = qint64(offset) + 1;
        if (length == 0xF) {
            // The length follows as an integer object: 0x1n, then 2^n bytes.
            if (start >= trailer || (static_cast<uchar>(bytes[start]) >> 4) != 0x1) continue;
            const int lengthSize = 1 << (static_cast<uchar>(bytes[start]) & 0x3);
            if (!ReadBigEndian(bytes, start + 1, lengthSize, &length)) continue;
            start += 1 + lengthSize;
        }
        const quint64 unit = type == 0x5 ? 1 : 2;
        const qint64 end = qint64(std::min<quint64>(quint64(start) + std::min<quint64>(length, quint64(trailer)) * unit,
                                                    quint64(trailer)));
        for (qint64 at = start; at + qint64(unit) <= end; at += qint64(unit))
            if (bytes[at] == 0 && (unit == 1 || bytes[at + 1] == 0)) return true;
    }
    return false;
}

}  // namespace

std::optional<QVariant> ParsePropertyList(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > kMaxPropertyListFileSize) return std::nullopt;
    if (BinaryListHasNulInText(bytes)) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    if (root == nullptr) return std::nullopt;
    PlistPtr owner(root);
    return ToVariant(root, 0);
}

std::optional<QVariant> ReadPropertyListFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    if (file.size() > kMaxPropertyListFileSize) return std::nullopt;
    // Read one byte past the limit: a file that grows, or reports no size (a pipe), is still bounded.
    const QByteArray bytes = file.read(kMaxPropertyListFileSize + 1);
    if (bytes.size() > kMaxPropertyListFileSize) return std::nullopt;
    return ParsePropertyList(bytes);
}

QByteArray SerializePropertyListXML(const QVariant& value) {
    PlistPtr root = FromVariant(value, 0);
    if (!root) return QByteArray();
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (xml == nullptr) return QByteArray();
    QByteArray bytes(xml, static_cast<qsizetype>(length));
    plist_to_xml_free(xml);
    return bytes;
}

bool WritePropertyListFile(const QString& path, const QVariant& value, QFileDevice::Permissions permissions) {
    const QByteArray xml = SerializePropertyListXML(value);
    if (xml.isEmpty()) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // Restrict the new file before a single byte of it exists: these files can hold passwords.
    if (!file.setPermissions(permissions)) {
        file.cancelWriting();
        return false;
    }
    if (file.write(xml) != xml.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
