// The window's texts and their translations: every key has its English text, the forms carry no untranslated
// words, a translation is chosen by the locale and compiled in from its .ts file alone, and under one the
// options speak it while the preference files keep codes.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

// Every text key the window uses has its English text in the compiled translations, so no control ever
// shows a bare key.
TEST(AppTranslationsTest, EveryKeyHasItsEnglishText) {
    const QRegularExpression codeKey(QStringLiteral(R"((?:qtTrId|QT_TRID_NOOP)\(\s*"([^"]+)\")"));
    const QRegularExpression formKey(QStringLiteral(R"(<string id="([^"]+)\")"));
    QSet<QString> keys;
    QDirIterator it(QStringLiteral(PAGLOOM_SOURCE_DIR "/app"), {"*.cpp", "*.h", "*.ui"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        const QRegularExpression& pattern = file.fileName().endsWith(QLatin1String(".ui")) ? formKey : codeKey;
        for (const QRegularExpressionMatch& match : pattern.globalMatch(text)) keys.insert(match.captured(1));
    }
    ASSERT_GT(keys.size(), 50);
    for (const QString& key : keys) {
        const QString english = qtTrId(key.toUtf8().constData());
        EXPECT_NE(english, key) << key.toStdString() << " has no English text (run the update_translations target)";
        EXPECT_FALSE(english.isEmpty()) << key.toStdString();
    }
}

// The forms' texts: every string has a text id, or is marked as not for translation (a string with neither
// would show as an empty caption); the marked ones are shortcuts, group names, numbers, the program's name or
// empty placeholders that the code fills, never words the user reads.
TEST(AppTranslationsTest, EveryFormTextIsTranslatedOrIsNoWords) {
    const QRegularExpression noWords(QStringLiteral(R"(^(|[0-9]+|Pagloom)$)"));
    QDirIterator it(QStringLiteral(PAGLOOM_SOURCE_DIR "/app/ui"), {"*.ui"}, QDir::Files);
    int forms = 0;
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ++forms;
        QXmlStreamReader xml(&file);
        QString owner;  // the name of the property or attribute that holds the string
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            if (xml.name() == QLatin1String("property") || xml.name() == QLatin1String("attribute")) {
                owner = xml.attributes().value(QLatin1String("name")).toString();
                continue;
            }
            if (xml.name() != QLatin1String("string")) continue;
            const QXmlStreamAttributes attributes = xml.attributes();
            const bool hasId = !attributes.value(QLatin1String("id")).isEmpty();
            const bool notTranslated = attributes.value(QLatin1String("notr")) == QLatin1String("true");
            const qint64 line = xml.lineNumber();
            const QString text = xml.readElementText();
            const std::string where = QFileInfo(file.fileName()).fileName().toStdString() + " line " +
                                      std::to_string(line) + ": " + text.toStdString();
            if (hasId) continue;
            EXPECT_TRUE(notTranslated) << where;
            if (owner == QLatin1String("shortcut") || owner == QLatin1String("buttonGroup")) continue;
            EXPECT_TRUE(noWords.match(text).hasMatch()) << where;
        }
        ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    }
    EXPECT_GT(forms, 0);
}

#include "AppCommandLine.h"
#include "AppDelegate.h"
#include "AppTranslations.h"
#include "FileKinds.h"
#include "PageSizes.h"
#include "SourceListModel.h"
#include "SourceListOrdering.h"
#include "TestSupport.h"
#include "test_options_support.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTranslator>

namespace {

struct Message {
    const char* id;
    const char* source;
    const char* translation;
};

// Compiles pagloom_<language>.qm in folder from a .ts of the given messages, as the build compiles the .ts
// files of the translations folder.
void MakeTranslation(const QString& folder, const QString& language, std::initializer_list<Message> messages) {
    QByteArray ts = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"" +
                    language.toUtf8() + "\"><context><name></name>";
    for (const Message& m : messages)
        ts += QByteArray("<message id=\"") + m.id + "\"><source>" + m.source + "</source><translation>" +
              m.translation + "</translation></message>";
    ts += "</context></TS>\n";
    const QString base = folder + QStringLiteral("/pagloom_") + language.section(QLatin1Char('_'), 0, 0);
    ASSERT_TRUE(testsupport::WriteFile(base + QStringLiteral(".ts"), ts));
    const QString lrelease = QLibraryInfo::path(QLibraryInfo::BinariesPath) + QStringLiteral("/lrelease");
    const testsupport::ToolResult made =
        testsupport::RunTool(lrelease, {QStringLiteral("-idbased"), QStringLiteral("-silent"), base + QStringLiteral(".ts"),
                                        QStringLiteral("-qm"), base + QStringLiteral(".qm")});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
}

// Takes the translators of the given files out again when the test ends, so that the other tests of this
// process read English.
struct ScopedTranslators {
    QStringList files;
    ~ScopedTranslators() {
        for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>())
            if (files.contains(translator->filePath())) {
                QCoreApplication::removeTranslator(translator);
                delete translator;
            }
    }
};

QStringList ItemTexts(const QComboBox* box) {
    QStringList texts;
    for (int row = 0; row < box->count(); ++row) texts << box->itemText(row);
    return texts;
}

}  // namespace

// The user's language chooses the translation: a language the program has brings Qt's own translation of
// its dialogs with it; a language it does not have leaves everything English. The French file is made here
// from a one-text .ts, as adding a language needs nothing but its .ts file.
TEST(AppTranslationsTest, TheLocaleChoosesTheTranslationAndQtsDialogsFollow) {
    QTemporaryDir dir;
    ASSERT_NO_FATAL_FAILURE(MakeTranslation(dir.path(), QStringLiteral("fr_FR"),
                                            {{"AddFilesMenuTitle", "Add Files…", "Ajouter des fichiers…"}}));
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    ASSERT_TRUE(QFile::exists(qtFolder + QStringLiteral("/qtbase_fr.qm"))) << "qt6-translations-l10n is missing";

    // A language the program does not have: English only, Qt's dialogs too.
    const QStringList german = InstallAppTranslations(QLocale(QLocale::German, QLocale::Germany),
                                                      {QStringLiteral(":/i18n"), dir.path()}, qtFolder);
    EXPECT_EQ(german, QStringList{QStringLiteral(":/i18n/pagloom_en.qm")});
    EXPECT_EQ(qtTrId("AddFilesMenuTitle"), QStringLiteral("Add Files…"));

    const QStringList french = InstallAppTranslations(QLocale(QLocale::French, QLocale::France),
                                                      {QStringLiteral(":/i18n"), dir.path()}, qtFolder);
    const ScopedTranslators uninstall{french.mid(1)};
    ASSERT_EQ(french.size(), 3) << french.join(' ').toStdString();
    EXPECT_EQ(french[1], dir.filePath(QStringLiteral("pagloom_fr.qm")));
    EXPECT_TRUE(french[2].endsWith(QStringLiteral("/qtbase_fr.qm")));
    EXPECT_EQ(qtTrId("AddFilesMenuTitle"), QStringLiteral("Ajouter des fichiers…"));
    // A text without a French translation falls back to English, not to its key.
    EXPECT_EQ(qtTrId("AddFilesFailedMsg"), QStringLiteral("Some files could not be added."));
    // Qt's own dialogs speak French too.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
}

// Every .ts file of the translations folder is compiled into the program, where the locale finds it.
TEST(AppTranslationsTest, EveryTranslationFileIsBuiltIn) {
    const QDir folder(QStringLiteral(PAGLOOM_SOURCE_DIR "/app/translations"));
    const QStringList files = folder.entryList({QStringLiteral("pagloom_*.ts")}, QDir::Files);
    ASSERT_TRUE(files.contains(QStringLiteral("pagloom_en.ts")));
    for (const QString& file : files) {
        const QString compiled = QStringLiteral(":/i18n/") + QFileInfo(file).completeBaseName() + QStringLiteral(".qm");
        EXPECT_TRUE(QFile::exists(compiled)) << compiled.toStdString();
    }
}

// Under a translation the unit and colour-model popups, the built-in sizes and the quality label speak the
// user's language, while the preference and preset files keep codes: a preset written with the English unit
// title still applies, a preset saved now stores the unit's code, and the colour model is stored by number.
TEST(AppTranslationsTest, TheOptionsSpeakTheTranslationWhileTheFilesKeepCodes) {
    QTemporaryDir dir;
    ASSERT_NO_FATAL_FAILURE(MakeTranslation(
        dir.path(), QStringLiteral("fr_FR"),
        {{"SizeUnitCentimetersTitle", "Centimeters", "Centimètres"},
         {"SizeUnitMillimetersTitle", "Millimeters", "Millimètres"},
         {"ColorModelGrayscaleTitle", "Grayscale", "Niveaux de gris"},
         {"PageSizeUSLetterTitle", "US Letter (216 × 279 mm)", "Lettre US (216 × 279 mm)"},
         {"ImageQualityLabel", "JPEG Compression Quality (%1%):", "Qualité JPEG (%1 %) :"},
         {"KindPortableDocumentFormat", "Portable Document Format (PDF)", "Document PDF"},
         {"KindPNGImage", "PNG image", "Image PNG"},
         {"PageCountColumnTitle", "Page Count", "Pages"}}));
    const ScopedTranslators uninstall{InstallAppTranslations(QLocale(QLocale::French, QLocale::France), {dir.path()},
                                                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))
                                          .mid(1)};
    ASSERT_FALSE(uninstall.files.isEmpty());

    ScopedConfigHome config;
    config.writeGeneral({{PrefKey::ColorSpaceModel, 3}, {PrefKey::PageSizeRow, kFirstPresetRow}});
    config.writePresets({{"Older", PresetEntry("Centimeters", {"20", "25", "1", "1", "1", "1"}, 0)}});
    AppDelegate window;
    Ui::MainWindow* ui = window.ui();

    // Texts without a translation stay English.
    EXPECT_EQ(ItemTexts(ui->inSizeTypePopupOutlet), (QStringList{"Inches", "Centimètres", "Millimètres", "Points"}));
    EXPECT_EQ(ItemTexts(ui->colorModelPopUpOutlet), (QStringList{"RGB", "CMYK", "Niveaux de gris"}));
    EXPECT_EQ(ui->PageSizePopupOutlet->itemText(kLastBuiltInPageSizeRow), QStringLiteral("Lettre US (216 × 279 mm)"));
    EXPECT_EQ(ui->imageCompressionQuaityLabelOutlet->text(), QStringLiteral("Qualité JPEG (80 %) :"));
    // The list shows a PDF's kind and the page-count column in French; the entry keeps its English kind.
    SourceFileEntry pdf;
    pdf.kind = kPDFKindText;
    EXPECT_EQ(SourceListModel::cellText(pdf, 0, QStringLiteral("Kind")), QStringLiteral("Document PDF"));
    EXPECT_EQ(ui->imageListTable->model()->headerData(SourceListModel::PageCountColumn, Qt::Horizontal).toString(),
              QStringLiteral("Pages"));
    // Sorting by kind follows the shown kinds: "Document PDF" before "Image PNG", the other way round in English.
    QList<SourceFileEntry> entries(2);
    entries[0].kind = QStringLiteral("PNG image");
    entries[1].kind = kPDFKindText;
    ASSERT_TRUE(SortEntriesByKey(entries, QStringLiteral("Kind"), true, false));
    EXPECT_EQ(entries[0].kind, kPDFKindText);

    // Start-up applied the older preset in its unit and the stored colour model.
    EXPECT_EQ(ui->PageSizePopupOutlet->currentIndex(), kFirstPresetRow);
    EXPECT_EQ(ui->inSizeTypePopupOutlet->currentText(), QStringLiteral("Centimètres"));
    EXPECT_EQ(window.currentSizeFormatType(), SizeUnitCentimeter);
    EXPECT_EQ(ui->widthEditFieldOutlet->text(), QStringLiteral("20"));
    EXPECT_EQ(ui->colorModelPopUpOutlet->currentText(), QStringLiteral("Niveaux de gris"));

    // Converting to another unit and saving a preset: the file holds the unit's code, not the shown title.
    ui->inSizeTypePopupOutlet->setCurrentIndex(ui->inSizeTypePopupOutlet->findData(int(SizeUnitMillimeter)));
    window.ChangeSizeInTypePopup();
    EXPECT_EQ(ui->widthEditFieldOutlet->text(), QStringLiteral("200.00"));
    QVariantMap entry;
    window.GetPreferenceValue(&entry);
    EXPECT_EQ(entry.value(PresetKey::InputType).toString(), QStringLiteral("mm"));

    window.close();
    const QVariantMap general = ScopedConfigHome::read(ScopedConfigHome::generalPath());
    EXPECT_EQ(general.value(PrefKey::ColorSpaceModel).toLongLong(), 3);
}

// pagloom --help and a refused option speak the translation, Qt's parts in Qt's own, and the help still names
// the program as installed whatever Qt's usage line looks like in that language.
TEST(AppTranslationsTest, TheCommandLineSpeaksTheTranslation) {
    QTemporaryDir dir;
    ASSERT_NO_FATAL_FAILURE(MakeTranslation(
        dir.path(), QStringLiteral("fr_FR"),
        {{"CommandLineFilesSyntax", "[FILES…]", "[FICHIERS…]"},
         {"CommandLineTryHelp", "Try '%1 --help' for more information.", "Essayez « %1 --help » pour en savoir plus."}}));
    const ScopedTranslators uninstall{InstallAppTranslations(QLocale(QLocale::French, QLocale::France), {dir.path()},
                                                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))
                                          .mid(1)};
    const QString usage = QCoreApplication::translate("QCommandLineParser", "Usage: %1");
    ASSERT_NE(usage, QStringLiteral("Usage: %1")) << "Qt's French translation is not installed";

    const AppCommandLine help = ParseAppCommandLine({QStringLiteral("/somewhere/bin/pagloom"), QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    const QString firstLine = help.output.section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(firstLine.startsWith(usage.left(usage.indexOf(QLatin1String("%1"))) + QStringLiteral("pagloom ")))
        << firstLine.toStdString();
    EXPECT_TRUE(firstLine.endsWith(QStringLiteral("[FICHIERS…]"))) << firstLine.toStdString();
    // Untranslated texts stay English.
    EXPECT_TRUE(help.output.contains(QStringLiteral("Files and folders to add to the list."))) << help.output.toStdString();

    const AppCommandLine refused = ParseAppCommandLine({QStringLiteral("pagloom"), QStringLiteral("--bogus")});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.error.endsWith(QStringLiteral("\nEssayez « pagloom --help » pour en savoir plus.\n")))
        << refused.error.toStdString();
    EXPECT_FALSE(refused.error.contains(QStringLiteral("Unknown option"))) << refused.error.toStdString();
}
