// libFuzzer target: the compound file (OLE2) container reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "CompoundFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    auto file = textread::CompoundFile::open(bytes);
    if (!file) return 0;
    for (const QString& name : file->streamNames()) {
        const auto stream = file->read(name);
        // A stream can never hold more bytes than the file it came from.
        if (stream && stream->size() > bytes.size()) __builtin_trap();
    }
    return 0;
}
