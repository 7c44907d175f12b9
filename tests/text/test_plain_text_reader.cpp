#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "DocumentReaders.h"

namespace {

QByteArray UTF16LE(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

QByteArray UTF16BE(const QString& text) {
    QByteArray bytes = UTF16LE(text);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

struct EncodingCase {
    const char* name;
    QByteArray bytes;
    QString text;
};

}  // namespace

TEST(PlainTextReader, FindsTheEncoding) {
    const QString sample = QStringLiteral("Grüße, café € naïve");
    const EncodingCase cases[] = {
        {"UTF-8 without a mark", sample.toUtf8(), sample},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + sample.toUtf8(), sample},
        {"UTF-16 LE with a mark", "\xFF\xFE" + UTF16LE(sample), sample},
        {"UTF-16 BE with a mark", "\xFE\xFF" + UTF16BE(sample), sample},
        {"UTF-16 LE without a mark", UTF16LE(sample), sample},
        {"UTF-16 BE without a mark", UTF16BE(sample), sample},
        // Not valid UTF-8: the Latin-1 bytes of "café", read through Windows-1252.
        {"Latin-1", QByteArray("caf\xE9 cr\xE8me"), QStringLiteral("café crème")},
        // Windows-1252's own characters in 0x80..0x9F: euro, curly quotes, en dash.
        {"Windows-1252", QByteArray("\x80 \x93quoted\x94 \x96 \x9F"), QStringLiteral("€ “quoted” – Ÿ")},
        // A stray byte that is not UTF-8 makes the whole file Windows-1252.
        {"mixed bytes", QByteArray("\xC3\xA9 \xFF"), QStringLiteral("Ã© ÿ")},
    };
    for (const EncodingCase& c : cases) {
        QString error = QStringLiteral("stale");
        const std::unique_ptr<QTextDocument> document = ReadPlainTextDocument(c.bytes, &error);
        ASSERT_NE(document, nullptr) << c.name;
        EXPECT_EQ(document->toPlainText(), c.text) << c.name;
        EXPECT_TRUE(error.isEmpty()) << c.name;
    }
}

TEST(PlainTextReader, EveryLineEndMakesAParagraph) {
    const std::unique_ptr<QTextDocument> document = ReadPlainTextDocument("one\r\ntwo\rthree\nfour\r\n\r\nsix");
    ASSERT_NE(document, nullptr);
    QStringList blocks;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) blocks << block.text();
    EXPECT_EQ(blocks, (QStringList{"one", "two", "three", "four", "", "six"}));
}

TEST(PlainTextReader, OddInputStillReads) {
    // Empty input is an empty document; a lone BOM likewise; an odd UTF-16 length drops the stray byte;
    // NUL bytes in text that is not UTF-16 stay characters.
    EXPECT_EQ(ReadPlainTextDocument(QByteArray())->toPlainText(), QString());
    EXPECT_EQ(ReadPlainTextDocument("\xFF\xFE")->toPlainText(), QString());
    EXPECT_EQ(ReadPlainTextDocument("\xFF\xFE" + UTF16LE(QStringLiteral("ab")) + "x")->toPlainText(),
              QStringLiteral("ab"));
    EXPECT_EQ(ReadPlainTextDocument(QByteArray("a\0\0b", 4))->toPlainText().size(), 4);
}
