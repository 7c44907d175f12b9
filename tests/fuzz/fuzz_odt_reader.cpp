// libFuzzer target for the OpenDocument text readers: the input is tried as an ODT/SXW package (through a
// scratch file, as the reader opens paths) and as flat ODT. Build instructions: tests/fuzz/README.md.

#include "DocumentReaders.h"

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryFile>
#include <QTextDocument>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv); // fonts need a GUI application
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryFile scratch;
    static const bool opened = scratch.open();
    if (!opened) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    scratch.resize(0);
    scratch.seek(0);
    scratch.write(bytes);
    scratch.flush();
    QString error;
    (void)ReadODTDocument(scratch.fileName(), &error);
    (void)ReadFlatODTDocument(bytes, &error);
    return 0;
}
