/*
 * Reads the "options" of the image tools into an ImageConversionJob and supplies the unknown-key
 * check that EngineJob.cpp also uses. ReadImageConversionJob reads the flat fields with one
 * FieldReader. It then makes a fresh FieldReader for each nested object and runs ReadResize,
 * ReadTextStamp and ReadImageStamp in turn, stopping at the first that fails. The job owns the
 * file-attribute map and the stamp image that the options record points to.
 */
#include "ImageConversionJob.h"

#include <QColor>
#include <QDir>
#include <QFont>
#include <QJsonValue>

#include "ImageSource.h"
#include "SourceImageRep.h"

namespace {

// These are the top-level keys. "resize", "textStamp" and "imageStamp" are objects, each with its
// own key list below.
const QStringList kImageOptionKeys = {
    "useOutputSize", "hasTextStamp", "hasImageStamp", "offsetPageNumbers", "replaceExisting", "returnImage",
    "concurrentPages", "rotation", "flipFlags", "dpi", "outputType", "colorModel", "compressionQuality", "password",
    "pageRangeMode", "firstPage", "lastPage", "keepMetadata", "sourceURL", "destinationURL", "outputBaseName",
    "fileAttributes", "resize", "textStamp", "imageStamp"};
const QStringList kResizeKeys = {"keepAspectRatio", "resize", "allowEnlarge", "sharpen", "dpi",
                                 "width", "height", "unit", "fitMode"};
const QStringList kTextStampKeys = {"text", "x", "y", "referenceWidth", "referenceHeight", "font", "fontSize",
                                    "drawingMode", "color", "lineWidth", "alpha", "characterSpacing", "angle",
                                    "hasShadow", "shadowColor", "shadowBlur", "shadowOffsetX", "shadowOffsetY",
                                    "endX", "endY"};
const QStringList kImageStampKeys = {"x", "y", "endX", "endY", "alpha", "scale", "image"};

// Works like JobReader in EngineJob.cpp but is bound to one object. It holds its own copy of that
// object and its own failure flag, so a reader made for a nested object reports failure only
// through its own failed().
class FieldReader {
public:
    FieldReader(const QJsonObject& object, QString* error) : m_object(object), m_error(error) {}
    bool failed() const { return m_failed; }

    void fail(const QString& message) {
        if (!m_failed && m_error) *m_error = message;
        m_failed = true;
    }

    double number(const char* key) {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull()) return 0;
        if (value.isBool()) return value.toBool() ? 1 : 0;
        if (!value.isDouble()) fail(QStringLiteral("\"%1\" must be a number").arg(QLatin1String(key)));
        return value.toDouble();
    }
    // A switch is on for any nonzero number or true. 0, false, null and a missing key all leave it
    // off.
    bool flag(const char* key) { return number(key) != 0; }

    QString string(const char* key) {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull()) return {};
        if (!value.isString()) fail(QStringLiteral("\"%1\" must be a string").arg(QLatin1String(key)));
        return value.toString();
    }

    // A missing, null or empty value gives an empty URL without failing. A relative path fails and
    // also gives an empty URL.
    QUrl fileURL(const char* key) {
        const QString path = string(key);
        if (path.isEmpty()) return {};
        if (QDir::isRelativePath(path)) {
            fail(QStringLiteral("\"%1\" must be an absolute path: %2").arg(QLatin1String(key), path));
            return {};
        }
        return QUrl::fromLocalFile(path);
    }

    // An empty or missing colour gives device-RGB black rather than failing. Text that QColor
    // cannot parse fails.
    Color color(const char* key) {
        const QString text = string(key);
        if (text.isEmpty()) return Color::deviceRGB(0, 0, 0);
        const QColor parsed = QColor::fromString(text);
        if (!parsed.isValid()) fail(QStringLiteral("\"%1\" is not a colour: %2").arg(QLatin1String(key), text));
        return Color::fromQColor(parsed);
    }

    void knownKeys(const QStringList& known, const QString& where) {
        const QString message = UnknownKeyMessage(m_object, known, where);
        if (!message.isEmpty()) fail(message);
    }

    // A nested object; empty (all defaults) when absent.
    QJsonObject object(const char* key) {
        // A value that is not an object fails and yields an empty object, so the nested reader
        // that follows sees only defaults.
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull()) return {};
        if (!value.isObject()) fail(QStringLiteral("\"%1\" must be an object").arg(QLatin1String(key)));
        return value.toObject();
    }

private:
    const QJsonObject m_object;
    QString* m_error;
    bool m_failed = false;
};

// The reader is taken by value, so each call gets a reader for its own nested object. Unit and fit
// mode are stored as given, with no check against the listed codes.
bool ReadResize(FieldReader r, ResizeSpec& spec) {
    r.knownKeys(kResizeKeys, QStringLiteral("\"resize\""));
    spec.keepAspectRatio = r.flag("keepAspectRatio");
    // Unlike the switches, "resize" keeps its number instead of becoming 0 or 1, so a value of 2
    // stays 2.
    spec.resize = std::uint8_t(r.number("resize"));
    spec.allowEnlarge = r.flag("allowEnlarge");
    spec.sharpen = r.flag("sharpen");
    spec.dpi = std::int64_t(r.number("dpi"));
    spec.width = r.number("width");
    spec.height = r.number("height");
    spec.unit = std::int32_t(r.number("unit"));
    spec.fitMode = std::int32_t(r.number("fitMode"));
    return !r.failed();
}

bool ReadTextStamp(FieldReader r, TextStampStyle& stamp) {
    r.knownKeys(kTextStampKeys, QStringLiteral("\"textStamp\""));
    stamp.text = r.string("text");
    stamp.x = r.number("x");
    stamp.y = r.number("y");
    stamp.referenceWidth = r.number("referenceWidth");
    stamp.referenceHeight = r.number("referenceHeight");
    const QString family = r.string("font");
    // With no family given, the stamp's font stays as the record had it.
    if (!family.isEmpty()) stamp.font = QFont(family);
    stamp.fontSize = std::int64_t(r.number("fontSize"));
    stamp.drawingMode = std::int32_t(r.number("drawingMode"));
    // Both colours fall back to black when empty, so "hasShadow": 1 without a "shadowColor" gives
    // a black shadow.
    stamp.color = r.color("color");
    stamp.lineWidth = std::int64_t(r.number("lineWidth"));
    stamp.alpha = r.number("alpha");
    stamp.characterSpacing = r.number("characterSpacing");
    stamp.angle = std::int64_t(r.number("angle"));
    stamp.hasShadow = r.flag("hasShadow");
    stamp.shadowColor = r.color("shadowColor");
    stamp.shadowBlur = std::int64_t(r.number("shadowBlur"));
    stamp.shadowOffsetX = std::int64_t(r.number("shadowOffsetX"));
    stamp.shadowOffsetY = std::int64_t(r.number("shadowOffsetY"));
    stamp.endX = r.number("endX");
    stamp.endY = r.number("endY");
    return !r.failed();
}

// The geometry is read first. The picture is loaded only when "image" names an absolute path.
bool ReadImageStamp(FieldReader r, ImageStampStyle& stamp, std::unique_ptr<Image>& overlay, QString* error) {
    r.knownKeys(kImageStampKeys, QStringLiteral("\"imageStamp\""));
    stamp.x = r.number("x");
    stamp.y = r.number("y");
    stamp.endX = r.number("endX");
    stamp.endY = r.number("endY");
    stamp.alpha = r.number("alpha");
    stamp.scale = r.number("scale");
    const QUrl picture = r.fileURL("image");
    // Returns before loading, so a bad field's message is not followed by a load attempt.
    if (r.failed()) return false;
    if (picture.isEmpty()) return true;
    const std::shared_ptr<ImageSource> source = ImageSource::createWithURL(picture);
    const std::vector<std::shared_ptr<ImageRep>> reps = SourceImageRep::RepresentationsOf(source);
    // A file with no readable representation fails with a message written straight to *error, not
    // through the reader. Reaching this point means the reader had no earlier failure, so nothing
    // is overwritten.
    if (reps.empty()) {
        if (error) *error = QStringLiteral("the image stamp cannot be read: %1").arg(picture.toLocalFile());
        return false;
    }
    // Only the first representation is used. The Image is owned by job.overlay and the stamp keeps
    // a raw pointer to it, so the job must live as long as the options are in use.
    overlay = std::make_unique<Image>();
    overlay->addRepresentation(reps.front());
    stamp.image = overlay.get();
    return true;
}

}  // namespace

// Returns a message naming the first key, in the object's iteration order, that is not in known.
// It returns an empty string when every key is known, an empty object included.
QString UnknownKeyMessage(const QJsonObject& object, const QStringList& known, const QString& where) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!known.contains(it.key())) return QStringLiteral("unknown key \"%1\" in %2").arg(it.key(), where);
    }
    return {};
}

bool ReadImageConversionJob(const QJsonObject& object, ImageConversionJob& job, QString* error) {
    FieldReader r(object, error);
    r.knownKeys(kImageOptionKeys, QStringLiteral("\"options\""));
    // Only "sourceURL" is required; a missing destination stays an empty URL.
    if (!object.contains(QLatin1String("sourceURL"))) r.fail(QStringLiteral("\"sourceURL\" is required"));
    ImageConversionOptions& o = job.options;
    o.useOutputSize = qint8(r.flag("useOutputSize"));
    o.hasTextStamp = qint8(r.flag("hasTextStamp"));
    o.hasImageStamp = qint8(r.flag("hasImageStamp"));
    o.offsetPageNumbers = qint8(r.flag("offsetPageNumbers"));
    o.replaceExisting = qint8(r.flag("replaceExisting"));
    o.returnImage = qint8(r.flag("returnImage"));
    o.concurrentPages = qint8(r.flag("concurrentPages"));
    o.rotation = std::int64_t(r.number("rotation"));
    o.flipFlags = std::int32_t(r.number("flipFlags"));
    o.dpi = std::int64_t(r.number("dpi"));
    o.outputType = std::int32_t(r.number("outputType"));
    o.colorModel = std::int32_t(r.number("colorModel"));
    o.compressionQuality = r.number("compressionQuality");
    o.password = r.string("password");
    o.pageRangeMode = std::int32_t(r.number("pageRangeMode"));
    o.firstPage = std::int64_t(r.number("firstPage"));
    o.lastPage = std::int64_t(r.number("lastPage"));
    o.keepMetadata = qint8(r.flag("keepMetadata"));
    o.sourceURL = r.fileURL("sourceURL");
    o.destinationURL = r.fileURL("destinationURL");
    o.outputBaseName = r.string("outputBaseName");
    // An absent nested object reads as empty, so its record fills with zeros and the defaults
    // given above.
    const QJsonObject attributes = r.object("fileAttributes");
    const QJsonObject resize = r.object("resize");
    const QJsonObject textStamp = r.object("textStamp");
    const QJsonObject imageStamp = r.object("imageStamp");
    // Returns before the nested readers run: each new reader starts unfailed and would write its
    // own message over the first one.
    if (r.failed()) return false;
    // The map is stored and pointed to only when the key is present; otherwise the record's
    // pointer stays as it was.
    if (object.contains(QLatin1String("fileAttributes"))) {
        job.fileAttributes = attributes.toVariantMap();
        o.fileAttributes = &*job.fileAttributes;
    }
    // The && chain stops at the first nested record that fails, so at most one of them writes
    // *error. The stamp objects are read, and a stamp picture loaded, whether or not hasTextStamp
    // or hasImageStamp is set.
    return ReadResize(FieldReader(resize, error), o.resize) && ReadTextStamp(FieldReader(textStamp, error), o.textStamp) &&
           ReadImageStamp(FieldReader(imageStamp, error), o.imageStamp, job.overlay, error);
}
