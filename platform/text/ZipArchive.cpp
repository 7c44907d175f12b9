/*
 * Wraps a libzip handle opened read-only from a file path or from an in-memory copy of the bytes,
 * and reads named entries into byte arrays under a size cap. Both open functions return an archive
 * only after libzip succeeds, so every returned archive holds a live handle, which the destructor
 * releases with zip_discard. read locates the entry and rejects it by its declared size. It then
 * streams the entry in 64 KiB chunks and applies the cap again to the bytes actually decompressed.
 */
#include "ZipArchive.h"

#include <QFile>
#include <zip.h>

namespace textread {

namespace {

QString zipErrorText(int code) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    QString text = QString::fromUtf8(zip_error_strerror(&err));
    zip_error_fini(&err);
    return text;
}

} // namespace

ZipArchive::~ZipArchive() {
    // The destructor body runs before m_bytes is destroyed, so an in-memory source still points at
    // valid bytes while the handle closes.
    if (m_zip) zip_discard(m_zip);
}

std::unique_ptr<ZipArchive> ZipArchive::openFile(const QString& path, QString* error) {
    const QByteArray native = QFile::encodeName(path);
    int code = 0;
    zip* handle = zip_open(native.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!handle) {
        // ZIP_CHECKCONS is strict about some harmless writer quirks; retry without it before giving up.
        handle = zip_open(native.constData(), ZIP_RDONLY, &code);
    }
    if (!handle) {
        if (error) *error = QStringLiteral("not a readable zip package (%1)").arg(zipErrorText(code));
        return nullptr;
    }
    std::unique_ptr<ZipArchive> archive(new ZipArchive);
    archive->m_zip = handle;
    return archive;
}

std::unique_ptr<ZipArchive> ZipArchive::openBytes(const QByteArray& bytes, QString* error) {
    std::unique_ptr<ZipArchive> archive(new ZipArchive);
    archive->m_bytes = bytes;
    // detach gives the archive its own buffer. libzip keeps a pointer to it without freeing it
    // (freep is 0), so it must stay unchanged for the life of the handle.
    archive->m_bytes.detach();
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* source = zip_source_buffer_create(archive->m_bytes.constData(),
                                                    zip_uint64_t(archive->m_bytes.size()), 0, &err);
    if (!source) {
        if (error) *error = QStringLiteral("cannot read zip bytes");
        zip_error_fini(&err);
        return nullptr;
    }
    zip* handle = zip_open_from_source(source, ZIP_RDONLY, &err);
    if (!handle) {
        if (error) *error = QStringLiteral("not a readable zip package (%1)").arg(QString::fromUtf8(zip_error_strerror(&err)));
        // On failure, zip_open_from_source leaves the source to the caller; on success the handle
        // owns it.
        zip_source_free(source);
        zip_error_fini(&err);
        return nullptr;
    }
    zip_error_fini(&err);
    archive->m_zip = handle;
    return archive;
}

bool ZipArchive::contains(const QString& name) const {
    return zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_ENC_GUESS) >= 0;
}

std::optional<QByteArray> ZipArchive::read(const QString& name, qint64 maxBytes, QString* error) const {
    auto fail = [&](const QString& why) -> std::optional<QByteArray> {
        if (error) *error = why;
        return std::nullopt;
    };
    const QByteArray utf8 = name.toUtf8();
    const zip_int64_t index = zip_name_locate(m_zip, utf8.constData(), ZIP_FL_ENC_GUESS);
    if (index < 0) return fail(QStringLiteral("missing part %1").arg(name));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) != 0)
        return fail(QStringLiteral("cannot read part %1").arg(name));
    // A declared size lets an oversized entry fail before any decompression.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(maxBytes))
        return fail(QStringLiteral("part %1 is too large").arg(name));
    zip_file_t* file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file) return fail(QStringLiteral("cannot open part %1").arg(name));

    QByteArray out;
    // Reserve no more than the declared size (already capped); grow as bytes actually arrive.
    if (st.valid & ZIP_STAT_SIZE) out.reserve(qsizetype(qMin<zip_uint64_t>(st.size, 16u * 1024 * 1024)));
    char buffer[64 * 1024];
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0) { ok = false; break; }
        if (n == 0) break;
        // Checked again on the real bytes because the declared size may be missing or wrong. With
        // maxBytes 1000 and 990 bytes already read, a 64-byte chunk fails.
        if (out.size() + n > maxBytes) {
            zip_fclose(file);
            return fail(QStringLiteral("part %1 is too large").arg(name));
        }
        out.append(buffer, qsizetype(n));
    }
    // zip_fclose reports CRC mismatches of the whole entry.
    if (zip_fclose(file) != 0) ok = false;
    if (!ok) return fail(QStringLiteral("part %1 is corrupt").arg(name));
    return out;
}

} // namespace textread
