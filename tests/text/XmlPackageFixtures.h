#pragma once
// Helpers for the XML document reader tests: zip packages written with libzip and deeply nested XML, beside
// the look-ups into read documents (DocumentLookups.h) and the shared file helpers. Header-only; used by one
// test binary on the main thread.

#include <QFile>
#include <QtEndian>
#include <utility>
#include <vector>
#include <zip.h>

#include "DocumentLookups.h"
#include "TestSupport.h"

namespace xmlfixtures {

using namespace doclookups;
using testsupport::ReadFile;
using testsupport::WriteFile;

using Entries = std::vector<std::pair<QString, QByteArray>>;

// The namespace declarations of a WordprocessingML document with pictures, for its root element.
inline const QByteArray kDocxNamespaces =
    R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
    R"( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture")";

// Writes a zip with the entries in order; stored (not deflated) when store is true. False on any failure.
inline bool writeZip(const QString& path, const Entries& entries, bool store = false) {
    QFile::remove(path);
    int code = 0;
    zip* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z) return false;
    std::vector<QByteArray> keep; // libzip reads the buffers at zip_close
    keep.reserve(entries.size());
    for (const auto& [name, bytes] : entries) {
        keep.push_back(bytes);
        zip_source_t* src = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        if (!src) { zip_discard(z); return false; }
        const zip_int64_t index = zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_OVERWRITE);
        if (index < 0) { zip_source_free(src); zip_discard(z); return false; }
        if (store) zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    return zip_close(z) == 0;
}

// The zip's bytes with the uncompressed size its first entry declares, in its local header and in the central
// directory, set to size (little-endian): how a lying or a huge archive states it. Unchanged when the zip has
// no entry.
inline QByteArray withDeclaredSize(QByteArray zip, quint32 size) {
    QByteArray declared(4, '\0');
    qToLittleEndian<quint32>(size, declared.data());
    for (const QByteArray& signature : {QByteArray("PK\x01\x02", 4), QByteArray("PK\x03\x04", 4)}) {
        const qsizetype at = zip.indexOf(signature);
        if (at < 0) return zip;
        zip.replace(at + (signature[2] == 1 ? 24 : 22), 4, declared);
    }
    return zip;
}

// Elements nested depth levels deep inside the given wrapper text (before + nested + after).
inline QByteArray deeplyNested(const QByteArray& before, const QByteArray& element, int depth, const QByteArray& after) {
    QByteArray out = before;
    out.reserve(before.size() + after.size() + depth * (2 * element.size() + 5));
    for (int i = 0; i < depth; ++i) out += '<' + element + '>';
    for (int i = 0; i < depth; ++i) out += "</" + element + '>';
    return out + after;
}

} // namespace xmlfixtures
