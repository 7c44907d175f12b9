// libFuzzer target for the OpenDocument text readers: the input is tried as an ODT/SXW package (through a
// scratch file, as the reader opens paths) and as flat ODT. Build instructions: tests/fuzz/README.md.

#include "DocumentReaders.h"
#include "FuzzSupport.h"

#include <QByteArray>
#include <QTextDocument>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPackageAndFlat(data, size, ReadODTDocument, ReadFlatODTDocument);
}
