// libFuzzer target: the plain-text reader (encoding detection, UTF-16 without a mark, Windows-1252, line
// ends) on arbitrary bytes, laid out and printed to PDF bytes so that odd characters reach the layout too.
// Build and run: README.md here.
#include <QGuiApplication>
#include <QTextDocument>
#include <cstddef>
#include <cstdint>

#include "DocumentReaders.h"
#include "TextDocumentPrinter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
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
