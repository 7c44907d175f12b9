#pragma once
// The "options" of a ConvertImageFile or RenderImageFile job: the fields of ImageConversionOptions by their
// own names, with "resize", "textStamp" and "imageStamp" as objects of their records' fields. Paths must be
// absolute; the image stamp's "image" is the path of the overlay picture; "fileAttributes" is an object such
// as {"NSFilePosixPermissions": 420}. Missing fields are zero or empty. The job owns what the record points to.

#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "ImageConversionOptions.h"

struct ImageConversionJob {
    ImageConversionOptions options;
    std::optional<QVariantMap> fileAttributes;
    std::unique_ptr<Image> overlay;  // the image stamp's picture
};

// Fills job from the options object; false with *error set when a key is not one of the record's fields,
// "sourceURL" is missing, a field has the wrong kind, a path is relative, or the overlay picture cannot be read.
bool ReadImageConversionJob(const QJsonObject& object, ImageConversionJob& job, QString* error);

// The message refusing the first key of object that is not in known ("unknown key \"x\" in WHERE"), or an
// empty string when every key is known.
QString UnknownKeyMessage(const QJsonObject& object, const QStringList& known, const QString& where);
