// Source entries: what an image, a PDF, a document and an HTML file become, and the password decisions for
// encrypted PDFs answered by a scripted password sheet. The PDFs are made at run time with the tests' PDF
// builder (pages, boxes, rotation) and the qpdf tool (encryption).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTemporaryDir>
#include <deque>
#include <memory>

#include "SourceEntryBuilder.h"
#include "SourceWalker.h"
#include "TestPDFBuilder.h"
#include "TestSupport.h"

namespace {

// Three pages; the first has the media box [0 0 400 500], the crop box [10 20 310 420] and /Rotate 90.
bool WriteThreePagePDF(const QString& path) {
    testsupport::TestPDFBuilder builder;
    for (int i = 0; i < 3; ++i) {
        testsupport::TestPDFPage page;
        page.content = "0 0 m 100 100 l S";
        if (i == 0) {
            page.media = QRectF(0, 0, 400, 500);
            page.crop = QRectF(10, 20, 300, 400);
            page.rotate = 90;
        }
        builder.addPage(page);
    }
    return builder.write(path);
}

// A PNG with the given resolution, or with no resolution chunk at all (read as 72 dpi) for 0.
QByteArray EncodedPNG(int width, int height, int dotsPerMeter) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    if (dotsPerMeter > 0) {
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    if (dotsPerMeter == 0) {
        // The chunk: length (4), "pHYs", 9 bytes of data, CRC (4).
        const qsizetype chunk = bytes.indexOf("pHYs");
        if (chunk >= 4) bytes.remove(chunk - 4, 21);
        EXPECT_EQ(bytes.indexOf("pHYs"), -1);
    }
    return bytes;
}

// The fixture files, made once for all tests of this file.
struct Fixtures {
    QTemporaryDir dir;
    bool ok = false;
    QString path(const QString& name) const { return dir.filePath(name); }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }

    bool encrypt(const QString& out, const QStringList& encryptArguments) const {
        QStringList arguments{QStringLiteral("--encrypt")};
        arguments << encryptArguments << QStringLiteral("--") << path(QStringLiteral("three.pdf")) << path(out);
        return testsupport::RunTool(QStringLiteral("qpdf"), arguments).exitCode == 0;
    }

    Fixtures() {
        ok = WriteThreePagePDF(path(QStringLiteral("three.pdf"))) &&
             encrypt("userowner.pdf", {"u", "o", "256", "--print=full"}) &&
             encrypt("userowner_b.pdf", {"u", "o", "256", "--print=full"}) &&
             encrypt("userowner_c.pdf", {"u", "o", "256", "--print=full"}) &&
             encrypt("other.pdf", {"u2", "o2", "256", "--print=full"}) &&
             encrypt("user_noprint.pdf", {"u", "o", "256", "--print=none"}) &&
             encrypt("owner_noprint.pdf", {"", "o", "256", "--print=none"}) &&
             encrypt("owner_print.pdf", {"", "o", "256", "--print=full"}) &&
             testsupport::RunTool(QStringLiteral("qpdf"), {"--empty", path(QStringLiteral("empty.pdf"))}).exitCode == 0 &&
             testsupport::WriteFile(path(QStringLiteral("image72.png")), EncodedPNG(1024, 768, 0)) &&
             testsupport::WriteFile(path(QStringLiteral("image144.png")), EncodedPNG(1024, 768, 5669)) &&
             testsupport::WriteFile(path(QStringLiteral("broken.png")), "\x89PNG\r\n\x1a\n but nothing more") &&
             testsupport::WriteFile(path(QStringLiteral("notapdf.pdf")), "%PDF-1.4 and then nothing") &&
             testsupport::WriteFile(path(QStringLiteral("a.txt")), "words\n") &&
             testsupport::WriteFile(path(QStringLiteral("a.html")), "<p>words</p>\n");
    }
};

Fixtures& Files() {
    static Fixtures fixtures;
    return fixtures;
}

// A password sheet answered from a script; records what each question showed.
struct ScriptedSheet {
    std::deque<PasswordSheetAnswer> answers;
    QStringList fileNames;
    QStringList fieldTexts;

    PasswordAsker asker() {
        return [this](const QString& fileName, const QString& fieldText) {
            fileNames.append(fileName);
            fieldTexts.append(fieldText);
            if (answers.empty()) {
                ADD_FAILURE() << "unexpected question for " << fileName.toStdString();
                return PasswordSheetAnswer{PasswordSheetAnswer::Cancel, fieldText, false};
            }
            PasswordSheetAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        };
    }
    qsizetype asks() const { return fileNames.size(); }
};

PasswordSheetAnswer OK(const char* text, bool applyAll = false) {
    return {PasswordSheetAnswer::OK, QString::fromUtf8(text), applyAll};
}

class SourceEntriesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Files().ok) << "the qpdf tool could not make the fixtures"; }

    std::optional<SourceFileEntry> make(const char* name) {
        return MakeSourceFileEntry(Files().url(QString::fromUtf8(name)), state, sheet.asker());
    }
    // One add-files batch over the named files, as the window runs it: the state is cleared before and
    // after, and Cancel stops the batch after the current file. Answers the names of the entries made.
    QStringList batch(const QStringList& names) {
        QList<QUrl> urls;
        for (const QString& name : names) urls.append(Files().url(name));
        QStringList added;
        state.clear();
        WalkSourceURLs(
            urls, true,
            [&](const QUrl& url) {
                if (MakeSourceFileEntry(url, state, sheet.asker())) added.append(url.fileName());
            },
            [&] { return state.m_CancelPasswordProtectFile; });
        state.clear();
        return added;
    }

    PasswordBatchState state;
    ScriptedSheet sheet;
};

QStringList Keys(const SourceFileEntry& entry) {
    QStringList keys = entry.toVariantMap().keys();
    keys.sort();
    return keys;
}

TEST_F(SourceEntriesTest, UnencryptedPDFListsItsFirstCropBoxUnrotated) {
    const std::optional<SourceFileEntry> entry = make("three.pdf");
    ASSERT_TRUE(entry);
    const QVariantMap map = entry->toVariantMap();
    EXPECT_EQ(map.value("FileType").toInt(), 3);
    EXPECT_EQ(map.value("Kind").toString(), "Portable Document Format (PDF)");
    EXPECT_EQ(map.value("FilePath").toUrl(), Files().url("three.pdf"));
    EXPECT_EQ(map.value("Password").toString(), "");
    EXPECT_EQ(map.value("Page Count").toInt(), 3);
    EXPECT_EQ(map.value("Width").toFloat(), 300.0f);
    EXPECT_EQ(map.value("Height").toFloat(), 400.0f);
    EXPECT_EQ(map.value("Angle").toInt(), 0);
    EXPECT_EQ(map.value("Width").typeId(), QMetaType::Float);
    EXPECT_EQ(Keys(*entry), (QStringList{"Angle", "FilePath", "FileType", "Height", "Kind", "Page Count", "Password",
                                         "Width"}));
    EXPECT_EQ(sheet.asks(), 0);
}

TEST_F(SourceEntriesTest, PDFsWithoutPagesHaveNoSize) {
    const std::optional<SourceFileEntry> entry = make("empty.pdf");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->pageCount, 0);
    EXPECT_FALSE(entry->width);
    EXPECT_FALSE(entry->height);
    EXPECT_EQ(Keys(*entry), (QStringList{"Angle", "FilePath", "FileType", "Kind", "Page Count", "Password"}));
}

TEST_F(SourceEntriesTest, FilesThatDoNotOpenAreNotListed) {
    EXPECT_FALSE(make("notapdf.pdf"));
    EXPECT_FALSE(make("broken.png"));  // a PNG by its name, but no image opens
    EXPECT_FALSE(make("missing.pdf"));
    EXPECT_EQ(sheet.asks(), 0);
}

TEST_F(SourceEntriesTest, ImagesAreSizedInPointsFromTheirResolution) {
    const std::optional<SourceFileEntry> at72 = make("image72.png");
    ASSERT_TRUE(at72);
    EXPECT_EQ(at72->fileType, 1u);
    EXPECT_EQ(at72->kind, "PNG image");
    EXPECT_EQ(at72->angle, 0);
    EXPECT_EQ(at72->width, 1024.0f);
    EXPECT_EQ(at72->height, 768.0f);
    EXPECT_EQ(Keys(*at72), (QStringList{"Angle", "FilePath", "FileType", "Height", "Kind", "Width"}));

    // 5669 dots per metre is the nearest a PNG can state 144 dpi.
    const std::optional<SourceFileEntry> at144 = make("image144.png");
    ASSERT_TRUE(at144);
    EXPECT_NEAR(*at144->width, 512.0, 0.05);
    EXPECT_NEAR(*at144->height, 384.0, 0.05);
}

TEST_F(SourceEntriesTest, DocumentsAndHTMLCarryOnlyTypeKindAndPath) {
    const std::optional<SourceFileEntry> text = make("a.txt");
    const std::optional<SourceFileEntry> html = make("a.html");
    ASSERT_TRUE(text && html);
    EXPECT_EQ(text->fileType, 2u);
    EXPECT_EQ(html->fileType, 4u);
    EXPECT_EQ(html->kind, "HTML document");
    EXPECT_EQ(Keys(*text), (QStringList{"FilePath", "FileType", "Kind"}));
    EXPECT_EQ(Keys(*html), (QStringList{"FilePath", "FileType", "Kind"}));

    // The icon is added by the window; with one the map has the fourth key.
    SourceFileEntry withIcon = *text;
    QPixmap pixmap(42, 42);
    pixmap.fill(Qt::gray);
    withIcon.icon = QIcon(pixmap);
    EXPECT_EQ(Keys(withIcon), (QStringList{"FilePath", "FileType", "Icon", "Kind"}));
    EXPECT_EQ(withIcon.entryId, text->entryId);  // a copy is the same entry
    EXPECT_NE(html->entryId, text->entryId);
    EXPECT_EQ(SourceEntryMaps({*text, *html}).value(1).value("FilePath").toUrl(), Files().url("a.html"));
}

TEST_F(SourceEntriesTest, EncryptedPDFsThatPrintWithTheEmptyPasswordAreNotAskedFor) {
    const std::optional<SourceFileEntry> entry = make("owner_print.pdf");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->password, QString());
    EXPECT_EQ(entry->pageCount, 3);
    EXPECT_EQ(sheet.asks(), 0);
}

// A password that opens the document without the right to print counts as wrong: only the owner password
// is taken, and the retry shows the text typed before.
TEST_F(SourceEntriesTest, OnlyAPasswordThatAllowsPrintingIsAccepted) {
    sheet.answers = {OK("wrong"), OK("u"), OK("o")};
    const std::optional<SourceFileEntry> entry = make("user_noprint.pdf");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->password, "o");
    EXPECT_EQ(sheet.fileNames, QStringList(3, QStringLiteral("user_noprint.pdf")));
    EXPECT_EQ(sheet.fieldTexts, (QStringList{"", "wrong", "u"}));

    sheet = {};
    sheet.answers = {OK("x"), OK("o")};
    const std::optional<SourceFileEntry> ownerOnly = make("owner_noprint.pdf");
    ASSERT_TRUE(ownerOnly);
    EXPECT_EQ(ownerOnly->password, "o");
    EXPECT_EQ(sheet.fieldTexts, (QStringList{"", "x"}));

    sheet = {};
    sheet.answers = {OK("u")};
    const std::optional<SourceFileEntry> user = make("userowner.pdf");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->password, "u");
    EXPECT_EQ(user->width, 300.0f);  // the pages of an unlocked document
    EXPECT_FALSE(state.m_applyToAllPassword);
}

struct ButtonCase {
    PasswordSheetAnswer::Button button;
    bool applyAll;
    bool skipAfter;
    bool cancelAfter;
};

TEST_F(SourceEntriesTest, SkipAndCancelLeaveTheFlagsTheBatchReads) {
    const ButtonCase cases[] = {
        {PasswordSheetAnswer::Skip, false, false, false},  // the box off clears Skip again
        {PasswordSheetAnswer::Skip, true, true, false},
        {PasswordSheetAnswer::Cancel, false, false, true},
        {PasswordSheetAnswer::Cancel, true, false, true},
    };
    for (const ButtonCase& c : cases) {
        state.clear();
        sheet = {};
        sheet.answers = {OK("wrong"), {c.button, QStringLiteral("typed"), c.applyAll}};
        EXPECT_FALSE(make("userowner.pdf"));
        EXPECT_EQ(sheet.asks(), 2);
        EXPECT_EQ(state.m_skipCurrentPasswordProtectFile, c.skipAfter) << c.button << c.applyAll;
        EXPECT_EQ(state.m_CancelPasswordProtectFile, c.cancelAfter) << c.button << c.applyAll;
        EXPECT_EQ(state.m_applyAllPasswordProtectFile, c.applyAll);
        EXPECT_FALSE(state.m_applyToAllPassword);
    }
}

TEST_F(SourceEntriesTest, ApplyToAllAsksOnceForFilesSharingAPassword) {
    sheet.answers = {OK("u", true)};
    EXPECT_EQ(batch({"userowner.pdf", "userowner_b.pdf", "userowner_c.pdf"}),
              (QStringList{"userowner.pdf", "userowner_b.pdf", "userowner_c.pdf"}));
    EXPECT_EQ(sheet.asks(), 1);

    // A file that the remembered password does not open is asked for, and its password is remembered next.
    sheet = {};
    sheet.answers = {OK("u", true), OK("u2", true), OK("u", true)};
    std::vector<QString> passwords;
    state.clear();
    for (const char* name : {"userowner.pdf", "userowner_b.pdf", "other.pdf", "userowner_c.pdf"}) {
        const std::optional<SourceFileEntry> entry = make(name);
        ASSERT_TRUE(entry) << name;
        passwords.push_back(entry->password.value_or("<none>"));
    }
    EXPECT_EQ(passwords, (std::vector<QString>{"u", "u", "u2", "u"}));
    EXPECT_EQ(sheet.fileNames, (QStringList{"userowner.pdf", "other.pdf", "userowner_c.pdf"}));
}

TEST_F(SourceEntriesTest, SkipForAllSkipsTheBatchsLockedFilesWithoutAsking) {
    sheet.answers = {{PasswordSheetAnswer::Skip, QString(), true}};
    EXPECT_EQ(batch({"userowner.pdf", "a.txt", "userowner_b.pdf", "owner_print.pdf", "other.pdf", "three.pdf"}),
              (QStringList{"a.txt", "owner_print.pdf", "three.pdf"}));
    EXPECT_EQ(sheet.asks(), 1);
    // The next batch asks again.
    sheet.answers = {OK("u")};
    EXPECT_EQ(batch({"userowner.pdf"}), QStringList{"userowner.pdf"});
}

TEST_F(SourceEntriesTest, CancelEndsTheBatchAfterTheCurrentFile) {
    sheet.answers = {{PasswordSheetAnswer::Cancel, QString(), false}};
    EXPECT_EQ(batch({"a.txt", "userowner.pdf", "three.pdf", "image72.png", "a.html"}), QStringList{"a.txt"});
    EXPECT_EQ(sheet.asks(), 1);
    EXPECT_FALSE(state.m_CancelPasswordProtectFile);  // cleared at the end of the batch
}

TEST_F(SourceEntriesTest, WithoutAnAskerLockedFilesAreLeftOut) {
    EXPECT_FALSE(MakeSourceFileEntry(Files().url("userowner.pdf"), state, PasswordAsker()));
    EXPECT_TRUE(MakeSourceFileEntry(Files().url("three.pdf"), state, PasswordAsker()));
    EXPECT_FALSE(state.m_CancelPasswordProtectFile);
}

}  // namespace
