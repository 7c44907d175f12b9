// libFuzzer target: the PostScript calculator's parser and evaluator on arbitrary program text. The first
// byte picks the number of inputs (1 to 4) and of outputs (1 to 8); the rest is the program.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "PDFFunction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int inputCount = 1 + (data[0] & 3);
    const int outputCount = 1 + ((data[0] >> 2) & 7);
    PDFFunction f;
    f.SetType(4);
    std::vector<double> range;
    for (int j = 0; j < outputCount; ++j) range.insert(range.end(), {0.0, 1.0});
    f.SetRange(range);
    f.SetSamples(data + 1, int64_t(size - 1));
    f.BuildProgram();
    const double inputs[4] = {0.0, 0.25, 0.5, 1.0};
    for (int round = 0; round < 2; ++round) {
        const bool evaluated = f.Evaluate(inputs, inputCount);
        for (int j = 0; j < f.outputCount(); ++j) {
            const double v = f.outputs()[j];
            // Outputs are clipped to Range and are 0 whenever the evaluation was abandoned.
            if (!(v >= 0.0 && v <= 1.0) || (!evaluated && v != 0.0)) __builtin_trap();
        }
    }
    return 0;
}
