// libFuzzer target: the plain-text reader (encoding detection, UTF-16 without a mark, Windows-1252, line
// ends) on arbitrary bytes, laid out and printed to PDF bytes so that odd characters reach the layout too.
// Build and run: README.md here.
#include <QTextDocument>
#include <cstddef>
#include <cstdint>

#include "DocumentReaders.h"
#include "FuzzSupport.h"
#include "TextDocumentPrinter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::unique_ptr<QTextDocument> document = ReadPlainTextDocument(bytes);
    if (!document) __builtin_trap();  // plain text always reads
    PageSetup setup;
    setup.paperWidth = 612;
    setup.paperHeight = 792;
    setup.leftMargin = setup.rightMargin = setup.topMargin = setup.bottomMargin = 72;
    if (PrintTextDocumentToPDFData(*document, setup).isEmpty()) __builtin_trap();
    return 0;
}
