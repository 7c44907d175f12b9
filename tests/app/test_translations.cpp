// Every text key the window uses has its English text in the compiled translations, so no control ever
// shows a bare key.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

TEST(AppTranslationsTest, EveryKeyHasItsEnglishText) {
    const QRegularExpression codeKey(QStringLiteral(R"(qtTrId\(\s*"([^"]+)\")"));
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

#include "AppTranslations.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTranslator>

// The user's language chooses the translation: a language the program has brings Qt's own translation of
// its dialogs with it; a language it does not have leaves everything English. The French file is made here
// from a one-text .ts, as adding a language needs nothing but its .ts file.
TEST(AppTranslationsTest, TheLocaleChoosesTheTranslationAndQtsDialogsFollow) {
    QTemporaryDir dir;
    ASSERT_TRUE(testsupport::WriteFile(dir.filePath(QStringLiteral("pagloom_fr.ts")),
                                       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                                       "<TS version=\"2.1\" language=\"fr_FR\"><context><name></name>"
                                       "<message id=\"AddFilesMenuTitle\"><source>Add Files…</source>"
                                       "<translation>Ajouter des fichiers…</translation></message>"
                                       "</context></TS>\n"));
    const QString lrelease = QLibraryInfo::path(QLibraryInfo::BinariesPath) + QStringLiteral("/lrelease");
    const testsupport::ToolResult made = testsupport::RunTool(
        lrelease, {QStringLiteral("-idbased"), QStringLiteral("-silent"), dir.filePath(QStringLiteral("pagloom_fr.ts")),
                   QStringLiteral("-qm"), dir.filePath(QStringLiteral("pagloom_fr.qm"))});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    ASSERT_TRUE(QFile::exists(qtFolder + QStringLiteral("/qtbase_fr.qm"))) << "qt6-translations-l10n is missing";

    // A language the program does not have: English only, Qt's dialogs too.
    const QStringList german = InstallAppTranslations(QLocale(QLocale::German, QLocale::Germany),
                                                      {QStringLiteral(":/i18n"), dir.path()}, qtFolder);
    EXPECT_EQ(german, QStringList{QStringLiteral(":/i18n/pagloom_en.qm")});
    EXPECT_EQ(qtTrId("AddFilesMenuTitle"), QStringLiteral("Add Files…"));

    const QStringList french = InstallAppTranslations(QLocale(QLocale::French, QLocale::France),
                                                      {QStringLiteral(":/i18n"), dir.path()}, qtFolder);
    // The translators go again when the test ends: the other tests of this process read English.
    struct Uninstall {
        QStringList files;
        ~Uninstall() {
            for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>())
                if (files.contains(translator->filePath())) {
                    QCoreApplication::removeTranslator(translator);
                    delete translator;
                }
        }
    } uninstall{french.mid(1)};
    ASSERT_EQ(french.size(), 3) << french.join(' ').toStdString();
    EXPECT_EQ(french[1], dir.filePath(QStringLiteral("pagloom_fr.qm")));
    EXPECT_TRUE(french[2].endsWith(QStringLiteral("/qtbase_fr.qm")));
    EXPECT_EQ(qtTrId("AddFilesMenuTitle"), QStringLiteral("Ajouter des fichiers…"));
    // A text without a French translation falls back to English, not to its key.
    EXPECT_EQ(qtTrId("AddFilesFailedMsg"), QStringLiteral("Some files could not be added."));
    // Qt's own dialogs speak French too.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
}
