// libFuzzer target: the text runs of rich text as the text extractor's writers read them, and the RTF and
// WordprocessingML bytes made from them. The first byte picks how the rest becomes a document (HTML,
// Markdown or plain text), as rich text of any shape can reach the writers.
#include <QByteArray>
#include <QTextDocument>
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "TextFileWriters.h"
#include "TextRuns.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QTextDocument document;
    switch (data[0] % 3) {
    case 0: document.setHtml(text); break;
    case 1: document.setMarkdown(text); break;
    default: document.setPlainText(text); break;
    }
    const QList<textfiles::TextParagraph> paragraphs = textfiles::TextParagraphs(document);
    for (const textfiles::TextParagraph& paragraph : paragraphs)
        for (const textfiles::TextRun& run : paragraph)
            // Every run states a font: the writers rely on it.
            if (run.family.isEmpty() || !(run.pointSize > 0)) __builtin_trap();
    // RTF is 7-bit ASCII whatever the text holds.
    for (const char c : textfiles::RTFBytes(document))
        if (uchar(c) >= 0x80) __builtin_trap();
    (void)textfiles::WordprocessingMLBytes(document);
    return 0;
}
