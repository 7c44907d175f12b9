// The desktop entry's MimeType list against what the program converts. The entry makes Pagloom the program
// that opens the types it claims wherever no other program does, so it must claim the documents and images the
// program converts and nothing that belongs to another program: folders, source code, scripts, XML, logs. The
// program lists those too (as text), but a user opening them wants an editor. Types are looked up in the
// system's shared MIME database, as a desktop does.
#include "FileKinds.h"
#include "ImageCodec.h"
#include "TypeIdentifiers.h"

#include <QFile>
#include <QMimeDatabase>
#include <QSet>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

// The value of one key of the entry's [Desktop Entry] group, as written.
QString DesktopEntryValue(const QString& key) {
    QFile file(QStringLiteral(PAGLOOM_SOURCE_DIR "/app/resources/org.pagloom.Pagloom.desktop"));
    if (!file.open(QIODevice::ReadOnly)) return QString();
    QTextStream in(&file);
    bool inMainGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(QLatin1Char('['))) inMainGroup = line == QStringLiteral("[Desktop Entry]");
        else if (inMainGroup && line.startsWith(key + QLatin1Char('='))) return line.mid(key.size() + 1);
    }
    return QString();
}

QStringList ClaimedTypes() {
    return DesktopEntryValue(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// Source code, scripts, logs and XML that is not a web page: the program turns them into PDF as text, yet
// they are another program's to open.
bool IsForeignExtension(const QString& extension) {
    const QString id = TypeIdentifierForExtension(extension);
    if (id.isEmpty()) return false;
    return TypeConformsTo(id, QStringLiteral("public.source-code")) || id == QStringLiteral("com.apple.log") ||
           (TypeConformsTo(id, QStringLiteral("public.xml")) && !TypeConformsTo(id, QStringLiteral("public.html")));
}

// Every extension whose files the program converts as a PDF, a document or an image, foreign ones left out.
QSet<QString> ConvertedExtensions() {
    QSet<QString> extensions;
    for (const QString& type : PDFFileTypes())
        if (!type.startsWith(QLatin1Char('\''))) extensions.insert(type);
    for (const auto& row : DocumentKindsByExtension().rows())
        if (!IsForeignExtension(row.first)) extensions.insert(row.first);
    for (const auto& row : ImageKindsByExtension().rows())
        if (!row.first.contains(QLatin1Char('.'))) extensions.insert(row.first);  // two keys are identifiers
    for (const ImageCodec& codec : ImageCodecRegistry::instance().codecs())
        for (const QString& extension : codec.extensions) extensions.insert(extension);
    return extensions;
}

// The MIME type a desktop gives a file of this extension; invalid when the database only guesses from the
// contents.
QMimeType TypeOfExtension(const QMimeDatabase& db, const QString& extension) {
    const QMimeType type = db.mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
    return type.isDefault() ? QMimeType() : type;
}

// True when the type or one of the types it is a kind of is claimed: a desktop offers the program for
// subtypes of what it claims.
bool CoveredByClaim(const QMimeType& type, const QSet<QString>& claimed) {
    if (claimed.contains(type.name())) return true;
    for (const QString& ancestor : type.allAncestors())
        if (claimed.contains(ancestor)) return true;
    return false;
}

// Claimed names of raw camera formats that older shared MIME databases do not know yet, with their extension.
const QHash<QString, QString>& NewerDatabaseTypes() {
    static const QHash<QString, QString> types = {{QStringLiteral("image/x-samsung-srw"), QStringLiteral("srw")}};
    return types;
}

}  // namespace

TEST(DesktopEntry, ClaimsOnlyTypesTheProgramConverts) {
    const QMimeDatabase db;
    const QStringList claimed = ClaimedTypes();
    ASSERT_FALSE(claimed.isEmpty());
    const QSet<QString> converted = ConvertedExtensions();
    for (const QString& name : claimed) {
        const QMimeType type = db.mimeTypeForName(name);
        if (!type.isValid()) {
            // Unknown to this database: the entry must say which converted extension it stands for.
            ASSERT_TRUE(NewerDatabaseTypes().contains(name)) << name.toStdString() << " is not a MIME type";
            EXPECT_TRUE(converted.contains(NewerDatabaseTypes().value(name))) << name.toStdString();
            continue;
        }
        QStringList suffixes = type.suffixes();
        if (suffixes.isEmpty()) {
            // An abstract type (the camera raws' parent): some converted extension's type must be its kind.
            bool parentOfConverted = false;
            for (const QString& extension : converted) {
                const QMimeType of = TypeOfExtension(db, extension);
                if (of.isValid() && of.inherits(type.name())) parentOfConverted = true;
            }
            EXPECT_TRUE(parentOfConverted) << name.toStdString() << " has no files and no converted kind";
            continue;
        }
        bool someConverted = false;
        for (const QString& suffix : suffixes)
            if (converted.contains(suffix.toLower())) someConverted = true;
        EXPECT_TRUE(someConverted) << name.toStdString() << " (" << suffixes.join(QLatin1Char(' ')).toStdString()
                                   << ") is claimed but is not a document or image kind the program converts";
    }
}

TEST(DesktopEntry, ClaimsNoFoldersSourceCodeScriptsLogsOrXML) {
    const QMimeDatabase db;
    const QStringList claimed = ClaimedTypes();
    ASSERT_FALSE(claimed.isEmpty());
    for (const QString& name : claimed) EXPECT_FALSE(name.startsWith(QStringLiteral("inode/"))) << name.toStdString();

    // The foreign extensions are found in the program's own document table, so a new one is caught here too.
    QStringList foreign;
    for (const auto& row : DocumentKindsByExtension().rows())
        if (IsForeignExtension(row.first)) foreign << row.first;
    for (const char* expected : {"c", "cpp", "h", "java", "py", "sh", "pl", "xml", "log"})
        ASSERT_TRUE(foreign.contains(QLatin1String(expected))) << expected;
    for (const QString& extension : foreign) {
        const QMimeType type = TypeOfExtension(db, extension);
        if (!type.isValid()) continue;
        EXPECT_FALSE(claimed.contains(type.name())) << type.name().toStdString() << " (." << extension.toStdString() << ") is claimed";
        for (const QString& alias : type.aliases()) EXPECT_FALSE(claimed.contains(alias)) << alias.toStdString();
    }
}

TEST(DesktopEntry, ClaimsEveryDocumentAndImageKindTheProgramConverts) {
    const QMimeDatabase db;
    QSet<QString> claimed;
    for (const QString& name : ClaimedTypes()) {
        claimed.insert(name);
        const QMimeType type = db.mimeTypeForName(name);
        if (type.isValid()) claimed.insert(type.name());  // an alias claims its type
    }
    // StarOffice 5 binary documents, master documents and formulas are listed by their extension, but the
    // program is not offered as their opener.
    static const QStringList notOffered = {QStringLiteral("sdw"), QStringLiteral("vor"), QStringLiteral("sxg"),
                                           QStringLiteral("sxm")};
    QSet<QString> imageExtensions;
    for (const ImageCodec& codec : ImageCodecRegistry::instance().codecs())
        for (const QString& extension : codec.extensions) imageExtensions.insert(extension);
    for (const auto& row : ImageKindsByExtension().rows()) imageExtensions.insert(row.first);
    QStringList unclaimed;
    for (const QString& extension : ConvertedExtensions()) {
        if (notOffered.contains(extension)) continue;
        const QMimeType type = TypeOfExtension(db, extension);
        if (!type.isValid()) continue;  // a desktop cannot name this kind of file by its extension
        // An image extension that the database gives to something else (".qif" is a Quicken file there,
        // ".mng" a video): files of that name are mostly not images.
        if (imageExtensions.contains(extension) && !type.name().startsWith(QStringLiteral("image/"))) continue;
        if (!CoveredByClaim(type, claimed)) unclaimed << extension + QStringLiteral(": ") + type.name();
    }
    unclaimed.sort();
    EXPECT_TRUE(unclaimed.isEmpty()) << unclaimed.join(QStringLiteral(", ")).toStdString();
}

TEST(DesktopEntry, NamesTheWindowClassAndOneMainCategory) {
    EXPECT_EQ(DesktopEntryValue(QStringLiteral("StartupWMClass")), QStringLiteral("Pagloom"));
    static const QStringList mainCategories = {
        QStringLiteral("AudioVideo"), QStringLiteral("Audio"),   QStringLiteral("Video"),   QStringLiteral("Development"),
        QStringLiteral("Education"),  QStringLiteral("Game"),    QStringLiteral("Graphics"), QStringLiteral("Network"),
        QStringLiteral("Office"),     QStringLiteral("Science"), QStringLiteral("Settings"), QStringLiteral("System"),
        QStringLiteral("Utility")};
    int main = 0;
    for (const QString& category : DesktopEntryValue(QStringLiteral("Categories")).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (mainCategories.contains(category)) ++main;
    EXPECT_EQ(main, 1);
}
