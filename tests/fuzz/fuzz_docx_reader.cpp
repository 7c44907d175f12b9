// libFuzzer target for the WordprocessingML readers: the input is tried as a DOCX package (through a scratch
// file, as the reader opens paths) and as Word 2003 XML. Build instructions: tests/fuzz/README.md.

#include "DocumentReaders.h"
#include "FuzzSupport.h"

#include <QByteArray>
#include <QTextDocument>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPackageAndFlat(data, size, ReadDOCXDocument, ReadWordXMLDocument);
}
