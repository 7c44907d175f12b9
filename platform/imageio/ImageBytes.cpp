// ImageBytes: the bytes of one file, mapped or read, kept alive by whoever decodes them.
#include <QFile>
#include <cerrno>

#include "Failure.h"
#include "ImageCodec.h"

std::shared_ptr<const ImageBytes> ImageBytes::fromByteArray(const QByteArray& bytes, const QString& fileName) {
    auto owner = std::make_shared<QByteArray>(bytes);
    auto result = std::make_shared<ImageBytes>();
    result->data = reinterpret_cast<const uchar*>(owner->constData());
    result->size = owner->size();
    result->fileName = fileName;
    result->keepAlive = owner;
    return result;
}

std::shared_ptr<const ImageBytes> ImageBytes::fromFile(const QString& path) {
    auto file = std::make_shared<QFile>(path);
    errno = 0;
    if (!file->open(QIODevice::ReadOnly)) {
        Fail(ReadFailureReason(path, errno ? errno : ENOENT));
        return nullptr;
    }
    const qint64 size = file->size();
    if (size <= 0) {
        Fail(QStringLiteral("the file is empty"));
        return nullptr;
    }
    auto result = std::make_shared<ImageBytes>();
    result->fileName = path;
    // A mapping stays valid as long as the QFile lives, so the QFile is the owner.
    if (uchar* mapped = file->map(0, size)) {
        result->data = mapped;
        result->size = size;
        result->keepAlive = file;
        return result;
    }
    // Unmappable files are read whole, so only as much as one buffer of the layer may hold.
    if (size > kMaxImageBytes) {
        Fail(QStringLiteral("the file is too large to read"));
        return nullptr;
    }
    auto owner = std::make_shared<QByteArray>();
    try {
        *owner = file->readAll();
    } catch (const std::bad_alloc&) {
        Fail(QStringLiteral("out of memory"));
        return nullptr;
    }
    if (owner->isEmpty()) {
        Fail(ReadFailureReason(path, EIO));
        return nullptr;
    }
    result->data = reinterpret_cast<const uchar*>(owner->constData());
    result->size = owner->size();
    result->keepAlive = owner;
    return result;
}
