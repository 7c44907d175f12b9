// libFuzzer target: the EXIF blob reader and patcher on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "ExifBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray blob(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)ExifBlock::Read(blob);
    // Fixed values are patched in so the reread below has known numbers to compare; only
    // orientation and horizontal DPI are checked.
    ExifBlock::Update update;
    update.orientation = 6;
    update.dpiX = update.dpiY = 300;
    update.pixelWidth = update.pixelHeight = 100;
    const QByteArray patched = ExifBlock::Patch(blob, update);
    // An empty result counts as a refused patch and is skipped; otherwise the patched blob must
    // read back with what was written.
    if (!patched.isEmpty()) {
        const auto summary = ExifBlock::Read(patched);
        if (!summary || summary->orientation != 6 || summary->dpiX() != 300) __builtin_trap();
    }
    return 0;
}
