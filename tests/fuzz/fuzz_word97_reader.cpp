// libFuzzer target: ReadWord97Document on arbitrary bytes. Seed it with
// tests/data/text/word97-formatted-text-with-table.doc; most mutations then land inside a valid container and
// reach the FIB, piece table and property pages.
#include <QTextDocument>
#include <cstddef>
#include <cstdint>

#include "DocumentReaders.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    auto doc = ReadWord97Document(bytes, &error);
    if (!doc && error.isEmpty()) __builtin_trap();  // every failure carries a reason
    return 0;
}
