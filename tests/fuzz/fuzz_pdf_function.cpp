// libFuzzer target: PDF functions as the loader reads them from a file: sampled (type 0, a stream),
// exponential (2), stitching (3, with its sub-functions as further objects) and PostScript calculator
// programs (4, a stream), each loaded and evaluated at a few points with 1 to 4 inputs. Object 1 is the
// function. Input format: tests/fuzz/FuzzPDFObjects.h.
#include <cstddef>
#include <cstdint>

#include "FuzzPDFObjects.h"
#include "PDFFunction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto objects = OpenFuzzPDFObjects(data, size);
    if (!objects) return 0;
    PDFFunction f;
    if (objects->first.isStream())
        f.LoadFromStream(objects->first);
    else if (objects->first.isDictionary())
        f.LoadFromDictionary(objects->first);
    else
        return 0;
    const int outputs = f.outputCount();
    if (outputs < 0 || outputs > PDFFunction::kMaxOutputs) __builtin_trap();
    const double points[][4] = {{0, 0, 0, 0}, {0.25, 0.5, 0.75, 1}, {1, 1, 1, 1}, {-3, 7, 0.5, 1e9}};
    for (const auto& inputs : points)
        for (int m = 1; m <= 4; ++m) {
            (void)f.Evaluate(inputs, m);
            // The output count is fixed once loaded.
            if (f.outputCount() != outputs) __builtin_trap();
        }
    return 0;
}
