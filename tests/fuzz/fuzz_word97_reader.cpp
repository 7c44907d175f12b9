// libFuzzer target: ReadWord97Document on arbitrary bytes. Seed it with tests/data/text/sample.doc; most
// mutations then land inside a valid container and reach the FIB, piece table and property pages.
#include <QGuiApplication>
#include <QTextDocument>
#include <cstddef>
#include <cstdint>

#include "DocumentReaders.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);  // fonts for QTextDocument
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    auto doc = ReadWord97Document(bytes, &error);
    if (!doc && error.isEmpty()) __builtin_trap();  // every failure carries a reason
    return 0;
}
