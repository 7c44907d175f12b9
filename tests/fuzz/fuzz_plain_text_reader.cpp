// libFuzzer target: the plain-text reader (encoding detection, UTF-16 without a mark, Windows-1252, line
// ends) on arbitrary bytes, laid out and printed to PDF bytes so that odd characters reach the layout too.
//
//   clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -I platform/text \
//     $(pkg-config --cflags Qt6Core Qt6Gui) tests/fuzz/fuzz_plain_text_reader.cpp \
//     platform/text/{PlainTextReader,TextDocumentPrinter}.cpp \
//     $(pkg-config --libs Qt6Core Qt6Gui) -o fuzz_plain_text_reader
//   ASAN_OPTIONS=detect_leaks=0 ./fuzz_plain_text_reader -max_len=20000 -max_total_time=300 corpus/
// (fontconfig keeps allocations of the font database for the life of the process: not leaks of ours.)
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
    TextPageSetup setup;
    setup.paperWidth = 612;
    setup.paperHeight = 792;
    setup.leftMargin = setup.rightMargin = setup.topMargin = setup.bottomMargin = 72;
    if (PrintTextDocumentToPDFData(*document, setup).isEmpty()) __builtin_trap();
    return 0;
}
