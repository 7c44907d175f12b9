// RTFD reader: a package folder holding TXT.rtf and its attachments, or the flat form of the same package in
// one file.
//
// The flat form (what a file wrapper's serialised representation holds, also used on pasteboards) is, with
// little-endian 32-bit integers: "rtfd", 0, a version (3), the entry count N, N names (length + bytes), N
// entry sizes, then the N entries' contents one after another. Entries whose contents are a 32-bit type 1
// and a length that fills the entry are unwrapped. Only the top level is read; nested folders are ignored.
// Files that are neither a folder nor a flat RTFD are read as RTF from their own folder.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextDocument>
#include <QtEndian>

#include "DocumentReaders.h"
#include "RTFReaderInternal.h"

namespace {
constexpr qint64 kMaxRTFDFileBytes = qint64(1) << 30;  // 1 GiB: larger files are refused before reading
constexpr quint32 kMaxFlatEntries = 100000;

bool readFile(const QString& path, QByteArray* bytes, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot open %1").arg(QFileInfo(path).fileName());
        return false;
    }
    if (file.size() > kMaxRTFDFileBytes) {
        if (error) *error = QStringLiteral("file too large");
        return false;
    }
    *bytes = file.readAll();
    return true;
}

class FlatReader {
public:
    explicit FlatReader(const QByteArray& bytes) : bytes_(bytes) {}
    bool u32(quint32* value) {
        if (bytes_.size() - pos_ < 4) return false;
        *value = qFromLittleEndian<quint32>(bytes_.constData() + pos_);
        pos_ += 4;
        return true;
    }
    bool take(quint32 count, QByteArray* out) {
        if (qint64(bytes_.size() - pos_) < qint64(count)) return false;
        *out = bytes_.mid(pos_, count);
        pos_ += count;
        return true;
    }
    qsizetype remaining() const { return bytes_.size() - pos_; }

private:
    const QByteArray& bytes_;
    qsizetype pos_ = 0;
};

// The entries of a flat RTFD by name; false for a malformed file.
bool parseFlatRTFD(const QByteArray& bytes, QHash<QString, QByteArray>* entries) {
    FlatReader reader(bytes);
    QByteArray magic;
    quint32 zero = 0, version = 0, count = 0;
    if (!reader.take(4, &magic) || magic != "rtfd" || !reader.u32(&zero) || !reader.u32(&version) ||
        !reader.u32(&count))
        return false;
    if (count > kMaxFlatEntries || qint64(count) * 8 > reader.remaining()) return false;
    QStringList names;
    for (quint32 i = 0; i < count; ++i) {
        quint32 length = 0;
        QByteArray name;
        if (!reader.u32(&length) || !reader.take(length, &name)) return false;
        names.append(QString::fromUtf8(name));
    }
    QVector<quint32> sizes;
    for (quint32 i = 0; i < count; ++i) {
        quint32 size = 0;
        if (!reader.u32(&size)) return false;
        sizes.append(size);
    }
    for (quint32 i = 0; i < count; ++i) {
        QByteArray data;
        if (!reader.take(sizes[int(i)], &data)) return false;
        if (data.size() >= 8 && qFromLittleEndian<quint32>(data.constData()) == 1 &&
            qFromLittleEndian<quint32>(data.constData() + 4) == quint32(data.size() - 8))
            data = data.mid(8);
        entries->insert(names[int(i)], data);
    }
    return true;
}

QString findRTFInFolder(const QDir& folder) {
    for (const QString& name : {QStringLiteral("TXT.rtf"), QStringLiteral("txt.rtf")})
        if (QFileInfo(folder.filePath(name)).isFile()) return folder.filePath(name);
    const QStringList others = folder.entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name);
    return others.isEmpty() ? QString() : folder.filePath(others.first());
}
}  // namespace

std::unique_ptr<QTextDocument> ReadRTFDDocument(const QString& path, QString* error) {
    const QFileInfo info(path);
    if (info.isDir()) {
        const QString rtfPath = findRTFInFolder(QDir(path));
        if (rtfPath.isEmpty()) {
            if (error) *error = QStringLiteral("the RTFD package has no TXT.rtf");
            return nullptr;
        }
        QByteArray bytes;
        if (!readFile(rtfPath, &bytes, error)) return nullptr;
        return ReadRTFDocument(bytes, path, error);
    }

    QByteArray bytes;
    if (!readFile(path, &bytes, error)) return nullptr;
    if (bytes.startsWith("rtfd")) {
        QHash<QString, QByteArray> entries;
        if (!parseFlatRTFD(bytes, &entries)) {
            if (error) *error = QStringLiteral("damaged flat RTFD file");
            return nullptr;
        }
        QByteArray text = entries.value(QStringLiteral("TXT.rtf"));
        if (text.isEmpty()) {
            for (auto it = entries.cbegin(); it != entries.cend(); ++it)
                if (it.value().startsWith("{\\rtf")) {
                    text = it.value();
                    break;
                }
        }
        if (text.isEmpty()) {
            if (error) *error = QStringLiteral("the flat RTFD file has no text");
            return nullptr;
        }
        entries.remove(QStringLiteral("TXT.rtf"));
        return ReadRTFDocumentWithAttachments(text, QString(), &entries, error);
    }
    return ReadRTFDocument(bytes, info.absolutePath(), error);
}
