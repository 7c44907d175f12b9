// libFuzzer target: ReadRTFDocument on arbitrary bytes (the flat RTFD container too, when the input starts
// with "rtfd"). Seed it with a few RTF files: fonts and colours, a table, a \pict picture, \u escapes and
// code pages; a dictionary of control words (\par, \cell, \bin, \u, \'hh, {, }) helps it reach deeper.
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>
#include <cstddef>
#include <cstdint>

#include "DocumentReaders.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    auto doc = ReadRTFDocument(bytes, QString(), &error);
    if (!doc && error.isEmpty()) __builtin_trap();  // every failure carries a reason
    if (doc) (void)doc->toPlainText();

    if (bytes.startsWith("rtfd")) {
        static QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("input.rtfd"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(bytes);
            file.close();
            auto flat = ReadRTFDDocument(path, &error);
            if (!flat && error.isEmpty()) __builtin_trap();
        }
    }
    return 0;
}
