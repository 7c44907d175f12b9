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
