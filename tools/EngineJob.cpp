/*
 * Turns the bytes of a JSON job into an EngineJob, checking keys against fixed lists and filling
 * the engine's option records. ParseEngineJob first checks the JSON and the top-level keys. It
 * then passes the "options" object to ReadAllToPDFOptions, ReadPDFTextOptions or
 * ReadImageConversionJob, chosen by the "entry" string. One JobReader carries the failure state
 * through these calls: only its first message is kept, reading mostly goes on past a failure, and
 * the result is judged once at the end. Records point into storage held by the same EngineJob,
 * which is why the job is handed out behind a unique_ptr and must not be copied or moved while
 * those pointers are used.
 */
#include "EngineJob.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

// The fields of each record, as a job names them.
const QStringList kAllToPDFKeys = {
    "sourceURLs", "destinationURL", "saveAsSinglePDF", "overrideRichText", "addFileBookmarks", "pageWidth",
    "pageHeight", "leftMargin", "rightMargin", "topMargin", "bottomMargin", "orientation", "compressionQuality",
    "imageEncodingType", "colorModel", "pageSizeOption", "downsampleDPI", "scalePercent", "centerHorizontally",
    "centerVertically", "pdfWriteOptions", "textAttributes"};
// These are the keys allowed in each element of "sourceURLs". "Password" is accepted but only
// copied through, never checked.
const QStringList kSourceEntryKeys = {"FileType", "FilePath", "Angle", "Password"};
// writeOptions checks these keys itself and words its own unknown-key message.
const QStringList kWriteOptionKeys = {"Title", "Author", "Subject", "Keywords", "OwnerPassword",
                                      "UserPassword", "AllowsPrinting", "AllowsCopying", "EncryptionKeyLength"};
const QStringList kTextAttributeKeys = {"font", "size", "color"};
const QStringList kPDFTextKeys = {"sourceURL", "destinationURL", "outputBaseName", "fileExtension", "password",
                                  "textFormat", "onePerPage", "firstPage", "lastPage", "pageRangeMode"};
// These are the top-level keys of a job; an entry's own fields must sit inside "options".
const QStringList kJobKeys = {"entry", "cancelAfter", "options"};

// Reads typed fields from JSON objects and records the first failure. It never throws and never
// stops: a wrong value still yields a fallback such as 0 or an empty string, so the caller can
// keep filling its record. failed() then tells at the end whether the result may be used.
class JobReader {
public:
    explicit JobReader(QString* error) : m_error(error) {}
    bool failed() const { return m_failed; }

    // Only the first message reaches *error; later calls only keep m_failed set. With a null error
    // pointer the failure is still recorded.
    void fail(const QString& message) {
        if (!m_failed && m_error) *m_error = message;
        m_failed = true;
    }

    double number(const QJsonObject& object, const char* key) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull()) return 0;
        if (value.isBool()) return value.toBool() ? 1 : 0;
        if (!value.isDouble()) fail(QStringLiteral("\"%1\" must be a number").arg(QLatin1String(key)));
        return value.toDouble();
    }

    // A missing or null key gives an empty string without failing. A number, array or object fails
    // and returns toString(), which is empty for those types.
    QString string(const QJsonObject& object, const char* key) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull()) return {};
        if (!value.isString()) fail(QStringLiteral("\"%1\" must be a string").arg(QLatin1String(key)));
        return value.toString();
    }

    // An empty or missing path is not refused here; callers that need a path check for emptiness
    // themselves. A relative path fails but is still returned.
    QString absolutePath(const QJsonObject& object, const char* key) {
        const QString path = string(object, key);
        if (!path.isEmpty() && QDir::isRelativePath(path))
            fail(QStringLiteral("\"%1\" must be an absolute path: %2").arg(QLatin1String(key), path));
        return path;
    }

    // Delegates to UnknownKeyMessage, so only the first unknown key of an object is named in the
    // message.
    void knownKeys(const QJsonObject& object, const QStringList& known, const QString& where) {
        const QString message = UnknownKeyMessage(object, known, where);
        if (!message.isEmpty()) fail(message);
    }

    // A source entry: every entry names its file (an absolute path) and its type.
    SourceEntryMap sourceEntry(const QJsonValue& value, int index) {
        // This label appears in every message about this element, e.g. "sourceURLs[2]" for the
        // third source.
        const QString where = QStringLiteral("sourceURLs[%1]").arg(index);
        if (!value.isObject()) {
            fail(QStringLiteral("%1 must be an object").arg(where));
            return {};
        }
        // The map starts as a copy of every field, so "Password" passes through as given. The
        // typed path and type values are then inserted under the engine's key constants.
        SourceEntryMap entry = value.toObject().toVariantMap();
        const QJsonObject object = value.toObject();
        knownKeys(object, kSourceEntryKeys, where);
        // Both missing keys are reported, but only the first message survives. Reading continues
        // so that the entry is still built.
        for (const char* key : {"FilePath", "FileType"}) {
            if (!object.contains(QLatin1String(key)))
                fail(QStringLiteral("\"%1\" is required in %2").arg(QLatin1String(key), where));
        }
        // A path that is present but empty gets its own message, since a missing one was already
        // reported above. The URL is inserted even when the path was refused.
        if (object.contains(QLatin1String("FilePath"))) {
            const QString path = absolutePath(object, "FilePath");
            if (path.isEmpty()) fail(QStringLiteral("\"FilePath\" of %1 is empty").arg(where));
            entry.insert(kSourceFilePathKey, QUrl::fromLocalFile(path));
        }
        // The cast truncates fractions, so a FileType of 1.9 becomes 1.
        if (object.contains(QLatin1String("FileType")))
            entry.insert(kSourceFileTypeKey, static_cast<int>(number(object, "FileType")));
        if (object.contains(QLatin1String("Angle")))
            entry.insert(kSourceAngleKey, static_cast<int>(number(object, "Angle")));
        return entry;
    }

    // Checks the keys by hand and leaves the conversion of values to
    // PDFWriteOptions::fromVariantMap; value types are not checked here.
    PDFWriteOptions writeOptions(const QJsonObject& object) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!kWriteOptionKeys.contains(it.key()))
                fail(QStringLiteral("unknown pdfWriteOptions key \"%1\"").arg(it.key()));
        }
        return PDFWriteOptions::fromVariantMap(object.toVariantMap());
    }

    // A QFont is set only when a family or a positive size is given, so an empty object leaves the
    // font unset. {"size": 12} gives a font with an empty family and 12 points.
    TextAttributes textAttributes(const QJsonObject& object) {
        knownKeys(object, kTextAttributeKeys, QStringLiteral("\"textAttributes\""));
        TextAttributes attributes;
        const QString family = string(object, "font");
        const double size = number(object, "size");
        if (!family.isEmpty() || size > 0) {
            QFont font(family);
            if (size > 0) font.setPointSizeF(size);
            attributes.font = font;
        }
        const QString color = string(object, "color");
        if (!color.isEmpty()) {
            // QColor::fromString accepts forms such as "#rrggbb" and colour names. Text it cannot
            // parse is reported, which refuses the whole job.
            const QColor parsed = QColor::fromString(color);
            if (!parsed.isValid()) fail(QStringLiteral("\"color\" is not a colour: %1").arg(color));
            attributes.color = parsed;
        }
        return attributes;
    }

private:
    QString* m_error;
    bool m_failed = false;
};

// A positive number under key, which the entries of the given kind need.
void RequirePositive(JobReader& reader, const QJsonObject& o, const char* key, const char* entries) {
    // A missing or null key gets the "is required" message. Any other value goes through number(),
    // so a string, 0 or a negative value fails. Example: "scalePercent": "100" first fails with
    // "must be a number"; the "must be a positive number" message that follows is dropped, because
    // only the first is kept.
    const QJsonValue value = o.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        reader.fail(QStringLiteral("\"%1\" is required for %2").arg(QLatin1String(key), QLatin1String(entries)));
    else if (!(reader.number(o, key) > 0))
        reader.fail(QStringLiteral("\"%1\" must be a positive number for %2").arg(QLatin1String(key), QLatin1String(entries)));
}

// Fills job.allToPDF from "options". A missing or non-array "sourceURLs" stops the read at once,
// because which other fields are required depends on the types of the sources.
bool ReadAllToPDFOptions(JobReader& reader, const QJsonObject& o, EngineJob& job) {
    AllToPDFConversionOptions& r = job.allToPDF;
    reader.knownKeys(o, kAllToPDFKeys, QStringLiteral("\"options\""));
    if (!o.contains(QLatin1String("sourceURLs"))) {
        reader.fail(QStringLiteral("\"sourceURLs\" is required"));
        return false;
    }
    const QJsonValue list = o.value(QLatin1String("sourceURLs"));
    if (!list.isArray()) {
        reader.fail(QStringLiteral("\"sourceURLs\" must be an array"));
        return false;
    }
    // The list lives in job.sources and the record keeps only its address. The optional is
    // emplaced once, before that pointer is taken, and is not reassigned afterwards.
    job.sources.emplace();
    const QJsonArray elements = list.toArray();
    for (int i = 0; i < elements.size(); ++i) job.sources->append(reader.sourceEntry(elements[i], i));
    r.sourceURLs = &*job.sources;
    // A source that failed to read is an empty map; its type reads as 0 and adds no requirement.
    // Example: sources with FileType 1 and 2 set both flags, so scalePercent, pageWidth and
    // pageHeight are all required.
    bool hasImage = false, hasPrinted = false;
    for (const SourceEntryMap& entry : *job.sources) {
        const int type = entry.value(kSourceFileTypeKey).toInt();
        hasImage = hasImage || type == SourceFileTypeImage;
        hasPrinted = hasPrinted || type == SourceFileTypeDocument || type == SourceFileTypeHTML;
    }
    if (hasImage) RequirePositive(reader, o, "scalePercent", "image entries");
    if (hasPrinted) {
        RequirePositive(reader, o, "pageWidth", "text and HTML entries");
        RequirePositive(reader, o, "pageHeight", "text and HTML entries");
    }
    // A missing key and an empty one are told apart: missing gets "is required", and an explicit
    // empty string gets "is empty". In both cases destinationURL keeps its default.
    if (!o.contains(QLatin1String("destinationURL"))) reader.fail(QStringLiteral("\"destinationURL\" is required"));
    const QString destination = reader.absolutePath(o, "destinationURL");
    if (o.contains(QLatin1String("destinationURL")) && destination.isEmpty())
        reader.fail(QStringLiteral("\"destinationURL\" is empty"));
    if (!destination.isEmpty()) r.destinationURL = QUrl::fromLocalFile(destination);
    // Switches are normalised to 0 or 1, so "saveAsSinglePDF": 5 is stored as 1.
    r.saveAsSinglePDF = static_cast<qint8>(reader.number(o, "saveAsSinglePDF") != 0);
    r.overrideRichText = static_cast<qint8>(reader.number(o, "overrideRichText") != 0);
    r.addFileBookmarks = static_cast<qint8>(reader.number(o, "addFileBookmarks") != 0);
    r.pageWidth = reader.number(o, "pageWidth");
    r.pageHeight = reader.number(o, "pageHeight");
    r.leftMargin = reader.number(o, "leftMargin");
    r.rightMargin = reader.number(o, "rightMargin");
    r.topMargin = reader.number(o, "topMargin");
    r.bottomMargin = reader.number(o, "bottomMargin");
    // The other numbers are cast without a range check, and fractions are cut toward zero:
    // "orientation": 1.7 becomes 1.
    r.orientation = static_cast<quint64>(reader.number(o, "orientation"));
    r.compressionQuality = reader.number(o, "compressionQuality");
    r.imageEncodingType = static_cast<qint32>(reader.number(o, "imageEncodingType"));
    r.colorModel = static_cast<qint32>(reader.number(o, "colorModel"));
    r.pageSizeOption = static_cast<qint32>(reader.number(o, "pageSizeOption"));
    r.downsampleDPI = static_cast<qint64>(reader.number(o, "downsampleDPI"));
    r.scalePercent = static_cast<qint64>(reader.number(o, "scalePercent"));
    r.centerHorizontally = static_cast<qint8>(reader.number(o, "centerHorizontally") != 0);
    r.centerVertically = static_cast<qint8>(reader.number(o, "centerVertically") != 0);
    // An absent or null value leaves the record's pointer unset. An object is read into
    // job.writeOptions, and the record then points to that copy.
    const QJsonValue writeOptions = o.value(QLatin1String("pdfWriteOptions"));
    if (writeOptions.isObject()) {
        job.writeOptions = reader.writeOptions(writeOptions.toObject());
        r.pdfWriteOptions = &*job.writeOptions;
    } else if (!writeOptions.isUndefined() && !writeOptions.isNull()) {
        reader.fail(QStringLiteral("\"pdfWriteOptions\" must be an object"));
    }
    const QJsonValue text = o.value(QLatin1String("textAttributes"));
    if (text.isObject()) {
        job.textAttributes = reader.textAttributes(text.toObject());
        r.textAttributes = &*job.textAttributes;
    } else if (!text.isUndefined() && !text.isNull()) {
        reader.fail(QStringLiteral("\"textAttributes\" must be an object"));
    }
    // The engine's failures are gathered in job.failures through this pointer, which is set on
    // every path that reaches this line.
    r.failures = &job.failures;
    // Returns the shared reader's state, so a failure in any earlier step, sourceEntry included,
    // makes the whole read false.
    return !reader.failed();
}

// Only "sourceURL" is required. The destination, names and numbers default to empty or zero when
// absent.
bool ReadPDFTextOptions(JobReader& reader, const QJsonObject& o, PDFTextExtractionOptions& r) {
    reader.knownKeys(o, kPDFTextKeys, QStringLiteral("\"options\""));
    if (!o.contains(QLatin1String("sourceURL"))) reader.fail(QStringLiteral("\"sourceURL\" is required"));
    const QString source = reader.absolutePath(o, "sourceURL");
    if (!source.isEmpty()) r.sourceURL = QUrl::fromLocalFile(source);
    const QString destination = reader.absolutePath(o, "destinationURL");
    if (!destination.isEmpty()) r.destinationURL = QUrl::fromLocalFile(destination);
    r.outputBaseName = reader.string(o, "outputBaseName");
    r.fileExtension = reader.string(o, "fileExtension");
    r.password = reader.string(o, "password");
    r.textFormat = static_cast<qint32>(reader.number(o, "textFormat"));
    r.onePerPage = static_cast<qint64>(reader.number(o, "onePerPage"));
    r.firstPage = static_cast<qint64>(reader.number(o, "firstPage"));
    r.lastPage = static_cast<qint64>(reader.number(o, "lastPage"));
    r.pageRangeMode = static_cast<qint32>(reader.number(o, "pageRangeMode"));
    return !reader.failed();
}

}  // namespace

std::unique_ptr<EngineJob> ParseEngineJob(const QByteArray& json, QString* error) {
    // Until the reader exists, errors are written straight to *error. After that, the reader's
    // first message is the one the caller sees.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error) *error = QStringLiteral("not valid JSON: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
        return nullptr;
    }
    if (!document.isObject()) {
        if (error) *error = QStringLiteral("the job must be a JSON object");
        return nullptr;
    }
    const QJsonObject root = document.object();
    JobReader reader(error);
    reader.knownKeys(root, kJobKeys, QStringLiteral("the job"));
    auto job = std::make_unique<EngineJob>();
    job->entry = reader.string(root, "entry");
    job->cancelAfter = static_cast<int>(reader.number(root, "cancelAfter"));
    const QJsonValue options = root.value(QLatin1String("options"));
    // A missing "options" is allowed here: toObject() then gives an empty object, and the entry's
    // reader reports its own required keys. A null value is not undefined, so it fails.
    if (!options.isUndefined() && !options.isObject()) reader.fail(QStringLiteral("\"options\" must be an object"));
    // Stops before the entry dispatch so that the top-level message is the one returned and no
    // record is read for a job already refused.
    if (reader.failed()) return nullptr;

    if (job->entry == QLatin1String("ConvertAllToPDF")) {
        if (!ReadAllToPDFOptions(reader, options.toObject(), *job)) return nullptr;
        return job;
    }
    if (job->entry == QLatin1String("ExtractPDFText")) {
        if (!ReadPDFTextOptions(reader, options.toObject(), job->pdfText)) return nullptr;
        return job;
    }
    // The four image tools share one record type and one reader. ReadImageConversionJob gets the
    // raw error pointer, not this reader, so its messages go straight to *error.
    if (job->entry == QLatin1String("ConvertImageFile") || job->entry == QLatin1String("RenderImageFile") ||
        job->entry == QLatin1String("RasterizePDFPages") || job->entry == QLatin1String("ExtractPDFImages")) {
        if (!ReadImageConversionJob(options.toObject(), job->imageConversion, error)) return nullptr;
        return job;
    }
    // This is reached only when no known entry matched. A missing "entry" reads as an empty string
    // and gets its own message.
    if (error) *error = job->entry.isEmpty() ? QStringLiteral("the job names no \"entry\"")
                                             : QStringLiteral("unknown entry \"%1\"").arg(job->entry);
    return nullptr;
}
