// RTFD reader: package folders with attachments, flat RTFD files, and RTF files read through it.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QtEndian>
#include <gtest/gtest.h>

#include "DocumentLookups.h"
#include "DocumentReaders.h"
#include "TestSupport.h"

namespace {

// The graphic group names pic.png at 720 by 360 twips; the expected text shows the group as a
// single U+FFFC, with no character left for the \'ac that follows it.
const QByteArray kText =
    "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2639\n{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
    "\\f0\\fs24 Before {{\\NeXTGraphic pic.png \\width720 \\height360 \\noorient\n}\\'ac}After}";

// Checks that the attachment became one object replacement character and one image format whose
// size comes from the twips, 720 / 20 = 36 and 360 / 20 = 18, while the image resource keeps its
// own 8 by 4 pixels.
void expectOneGreenAttachment(QTextDocument& document) {
    EXPECT_EQ(document.toPlainText(), QStringLiteral(u"Before \uFFFCAfter"));
    const auto found = doclookups::imageFormats(document);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_DOUBLE_EQ(found[0].width(), 36);
    EXPECT_DOUBLE_EQ(found[0].height(), 18);
    const QImage image = document.resource(QTextDocument::ImageResource, QUrl(found[0].name())).value<QImage>();
    ASSERT_EQ(image.size(), QSize(8, 4));
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::green));
}

// Four little-endian bytes, so 3 becomes 03 00 00 00, matching what the flat layout below is built
// from.
QByteArray u32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A flat RTFD of the given entries (name, contents).
QByteArray flatRTFD(const std::vector<std::pair<QByteArray, QByteArray>>& entries) {
    // Layout as written here: "rtfd", the words 0 and 3, the entry count, then each name with its
    // length in front, then every content length, then every content in the same order, so lengths
    // and contents pair up by position.
    QByteArray bytes = "rtfd" + u32(0) + u32(3) + u32(quint32(entries.size()));
    for (const auto& entry : entries) bytes += u32(quint32(entry.first.size())) + entry.first;
    for (const auto& entry : entries) bytes += u32(quint32(entry.second.size()));
    for (const auto& entry : entries) bytes += entry.second;
    return bytes;
}

}  // namespace

// A package folder holds TXT.rtf plus the file its graphic group names.
TEST(RTFDReader, FolderWithAnImageAttachment) {
    QTemporaryDir dir;
    const QString package = dir.filePath("Note.rtfd");
    ASSERT_TRUE(QDir().mkpath(package));
    ASSERT_TRUE(testsupport::WriteFile(package + "/TXT.rtf", kText));
    ASSERT_TRUE(testsupport::WriteFile(package + "/pic.png", testsupport::SolidPNG(8, 4, Qt::green)));
    QString error;
    const auto document = ReadRTFDDocument(package, &error);
    ASSERT_NE(document, nullptr) << error.toStdString();
    expectOneGreenAttachment(*document);
}

// The three names try a file that is not there, a parent-relative path and an absolute path to a
// file outside the package; the red image beside the package is what either escaping name would
// reach.
TEST(RTFDReader, MissingOrEscapingAttachmentsLeaveTheTextAlone) {
    QTemporaryDir dir;
    ASSERT_TRUE(testsupport::WriteFile(dir.filePath("secret.png"), testsupport::SolidPNG(8, 4, Qt::red)));
    const QString package = dir.filePath("Note.rtfd");
    ASSERT_TRUE(QDir().mkpath(package));
    for (const QByteArray& name : {QByteArray("absent.png"), QByteArray("../secret.png"),
                                   dir.filePath("secret.png").toUtf8()}) {
        QByteArray text = kText;
        // kText names pic.png once, so only the graphic group's file name changes.
        text.replace("pic.png", name);
        ASSERT_TRUE(testsupport::WriteFile(package + "/TXT.rtf", text));
        const auto document = ReadRTFDDocument(package);
        ASSERT_NE(document, nullptr);
        // The graphic is dropped entirely, leaving no U+FFFC between the words, and the
        // surrounding text still reads.
        EXPECT_EQ(document->toPlainText(), QStringLiteral("Before After")) << name.constData();
        EXPECT_TRUE(doclookups::imageFormats(*document).empty());
    }
}

TEST(RTFDReader, FlatFileWithAnAttachment) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Note.rtfd");
    const QByteArray png = testsupport::SolidPNG(8, 4, Qt::green);
    ASSERT_TRUE(testsupport::WriteFile(path, flatRTFD({{"TXT.rtf", kText}, {"pic.png", png}})));
    QString error;
    auto document = ReadRTFDDocument(path, &error);
    ASSERT_NE(document, nullptr) << error.toStdString();
    expectOneGreenAttachment(*document);

    // Entries wrapped as (type 1, length, bytes) read the same.
    ASSERT_TRUE(testsupport::WriteFile(path, flatRTFD({{"TXT.rtf", u32(1) + u32(quint32(kText.size())) + kText},
                                                       {"pic.png", u32(1) + u32(quint32(png.size())) + png}})));
    document = ReadRTFDDocument(path, &error);
    ASSERT_NE(document, nullptr) << error.toStdString();
    expectOneGreenAttachment(*document);
}

// Each flat file is broken in a different way and must make the reader return null with a
// non-empty error, never a partial document.
TEST(RTFDReader, DamagedPackagesFailCleanly) {
    QTemporaryDir dir;
    const QString empty = dir.filePath("Empty.rtfd");
    ASSERT_TRUE(QDir().mkpath(empty));
    const QByteArray good = flatRTFD({{"TXT.rtf", kText}});
    // The count 0xFFFFFFFF and the name length 0x7FFFFFFF both exceed what the bytes that follow
    // can hold, so the reader has to check sizes against the file before it reads.
    const QByteArray flats[] = {
        "rtfd",
        good.left(good.size() - 10),                                        // truncated contents
        "rtfd" + u32(0) + u32(3) + u32(0xFFFFFFFF),                         // absurd entry count
        "rtfd" + u32(0) + u32(3) + u32(1) + u32(0x7FFFFFFF) + "TXT.rtf",    // name longer than the file
        flatRTFD({{"readme.txt", "no rtf here"}}),                          // no text entry
    };
    int index = 0;
    for (const QByteArray& flat : flats) {
        const QString path = dir.filePath(QStringLiteral("bad%1.rtfd").arg(index++));
        ASSERT_TRUE(testsupport::WriteFile(path, flat));
        QString error;
        EXPECT_EQ(ReadRTFDDocument(path, &error), nullptr) << index;
        EXPECT_FALSE(error.isEmpty());
    }
    QString error;
    // A package folder with no TXT.rtf fails like a flat file with no text entry.
    EXPECT_EQ(ReadRTFDDocument(empty, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    // A path that does not exist only has to give null here; its error text is not checked.
    EXPECT_EQ(ReadRTFDDocument(dir.filePath("missing.rtfd"), &error), nullptr);
}

// A bare .rtf file goes through the same reader, and its graphic names resolve against the folder
// the file is in.
TEST(RTFDReader, PlainRTFFileIsReadWithAttachmentsBesideIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(testsupport::WriteFile(dir.filePath("pic.png"), testsupport::SolidPNG(8, 4, Qt::green)));
    ASSERT_TRUE(testsupport::WriteFile(dir.filePath("note.rtf"), kText));
    const auto document = ReadRTFDDocument(dir.filePath("note.rtf"));
    ASSERT_NE(document, nullptr);
    expectOneGreenAttachment(*document);
}
