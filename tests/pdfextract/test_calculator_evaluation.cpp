// Running PostScript calculator programs: operators, the operand rule, defined results where plain C++
// would be undefined, the bounded stack, and type 4 functions built on them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "PDFFunction.h"
#include "PSCalculatorStack.h"
#include "PSProgram.h"

namespace {

// Runs "{ body }" on an empty stack and describes what is left, bottom first: "i3 r-2.5 b1".
std::string StackAfter(const std::string& body) {
    // The outer braces are added here because text without an outer block parses to no tokens, so
    // a bare body would leave the stack empty.
    const std::string text = "{ " + body + " }";
    PSProgram program(reinterpret_cast<const uint8_t*>(text.data()), int64_t(text.size()));
    program.Parse();
    PSCalculatorStack stack;
    // Run's result is not checked: a failed or truncated run still shows whatever it left on the
    // stack, which is what the expectations below compare.
    program.Run(stack);
    std::string out;
    for (int64_t i = 0; i < stack.count(); ++i) {
        const PSStackItem& item = stack.item(i);
        if (!out.empty()) out += ' ';
        char buffer[40];
        // Any item that is neither integer nor real is printed as a boolean through %d, so true
        // shows as b1; %.16g prints 3.0 as r3 and an infinite real as rinf.
        if (item.kind == PSItemInteger)
            std::snprintf(buffer, sizeof buffer, "i%lld", static_cast<long long>(item.integerValue));
        else if (item.kind == PSItemReal)
            std::snprintf(buffer, sizeof buffer, "r%.16g", item.realValue);
        else
            std::snprintf(buffer, sizeof buffer, "b%d", item.booleanValue);
        out += buffer;
    }
    return out;
}

// Builds a type 4 function whose program text goes in through SetSamples; BuildProgram comes last,
// after type, Range and text are set, and Evaluate is called on f afterwards. The Range length
// decides the output count: {0, 1, 0, 1} gives two outputs.
struct FunctionWithProgram {
    PDFFunction f;
    FunctionWithProgram(const std::string& text, const std::vector<double>& range) {
        f.SetType(4);
        f.SetRange(range);
        f.SetSamples(reinterpret_cast<const uint8_t*>(text.data()), int64_t(text.size()));
        f.BuildProgram();
    }
};

}  // namespace

// Worked examples: idiv truncates toward zero (-7 2 idiv is -3) and mod takes the dividend's sign
// (7 -2 mod is 1). round sends halves away from zero and turns an integer into a real, while
// ceiling keeps 3 as i3. Angles are in degrees: 0.25 360 mul is 90, and its sin is 1. A negative
// bitshift shifts right with zeros coming in at bit 31: -1 -28 bitshift is 15. 2147483647 is 1
// more than a multiple of 3, so a roll by it over 3 items acts as 1 roll. A count larger than the
// stack only consumes the operands. NaN from -1 sqrt fails eq and gt but passes ne.
TEST(CalculatorEvaluation, Operators) {
    const std::pair<const char*, const char*> cases[] = {
        {"7 2 idiv", "i3"}, {"-7 2 idiv", "i-3"}, {"-7 2 mod", "i-1"}, {"7 -2 mod", "i1"},
        {"2.5 round", "r3"}, {"-2.5 round", "r-3"}, {"3 round", "r3"}, {"3 ceiling", "i3"},
        {"2.2 ceiling", "r3"}, {"2.7 floor", "r2"}, {"-2.7 truncate", "r-2"}, {"2.7 truncate", "r2"},
        {"1 1 atan", "r44.99999998972517"}, {"-1 0 atan", "r-89.99999997945034"},
        {"0.25 360 mul sin", "r1"}, {"180 cos", "r-1"},
        {"1 3 bitshift", "i8"}, {"16 -2 bitshift", "i4"}, {"-1 -28 bitshift", "i15"},
        {"3.7 cvi", "i3"}, {"-3.7 cvi", "i-3"}, {"3 cvr", "r3"}, {"2.5 cvr", "r2.5"},
        {"1 2 3 3 1 roll", "i3 i1 i2"}, {"1 2 3 3 -1 roll", "i2 i3 i1"}, {"1 2 3 2 copy", "i1 i2 i3 i2 i3"},
        {"1 2 3 1 index", "i1 i2 i3 i2"}, {"1 2 5 index", "i1 i2"}, {"1 2 3 0 index", "i1 i2 i3 i3"},
        {"1 2 3 3 2147483647 roll", "i3 i1 i2"}, {"1 2 3 4 1 roll", "i1 i2 i3"}, {"1 2 3 4 copy", "i1 i2 i3"},
        {"1 2 exch", "i2 i1"}, {"1 dup", "i1 i1"}, {"1 2 pop", "i1"}, {"pop", ""},
        {"true not", "b0"}, {"5 not", "i-6"}, {"5 2 and", "i0"}, {"5 3 xor", "i6"}, {"5 3 or", "i7"},
        {"true false or", "b1"}, {"true true xor", "b0"}, {"true false and", "b0"},
        {"1 1.0 eq", "b1"}, {"1 2 ne", "b1"}, {"3 4 gt", "b0"}, {"3 3.0 ge", "b1"}, {"2 3 lt", "b1"},
        {"3 3 le", "b1"}, {"-1 sqrt dup eq", "b0"}, {"-1 sqrt dup ne", "b1"}, {"-1 sqrt 0 gt", "b0"},
        {"1 true eq", "i1 b0"},
        {"3 2 div", "r1.5"}, {"1 0 div", "rinf"}, {"2 0.5 exp", "r1.414213562373095"},
        {"100 log", "r2"}, {"1 ln", "r0"}, {"4 sqrt", "r2"},
        {"-3 abs", "i3"}, {"-3.5 abs", "r3.5"}, {"3 neg", "i-3"}, {"2.5 neg", "r-2.5"},
        {"1 2 add", "i3"}, {"1 2.5 add", "r3.5"}, {"5 7 sub", "i-2"}, {"6 7 mul", "i42"},
    };
    // The program text is streamed into the failure message so a failing case names itself.
    for (const auto& [program, expected] : cases) EXPECT_EQ(StackAfter(program), expected) << program;
}

// Traces: in "true { 1 } if 5 { 2 } if" the first if pops true and pushes 1; the second finds 5,
// which is not a boolean, so it leaves 5 in place and runs its block because the slot last held
// true, giving i1 i5 i2. In "true true { { 7 } if } if" the outer if pops one true and the inner
// if pops the other. With a single true the inner block starts with fresh slots and finds no
// operand, so it pushes nothing. "3.0 { 1 } { 2 } ifelse" takes the else branch because the slot
// is still false.
TEST(CalculatorEvaluation, OperandRuleUsesTheSlotsOfTheCurrentRun) {
    const std::pair<const char*, const char*> cases[] = {
        // A missing or mistyped operand takes the slot's last value (0 or false at first).
        {"0.5 add", "r0.5"}, {"add", "r0"}, {"true 2 add", "b1 r2"}, {"true 3 idiv", "b1 i0"},
        {"1 true gt", "i1 b1 b0"}, {"not", "b1"}, {"2.5 not", "r2.5 b1"},
        // "if" without a boolean on top runs its block when the slot was last set to true in this run.
        {"true { 1 } if", "i1"}, {"false { 1 } if", ""}, {"{ 1 } if", ""},
        {"true { 1 } if 5 { 2 } if", "i1 i5 i2"},
        {"false { 1 } { 2 } ifelse", "i2"}, {"true { 1 } { 2 } ifelse", "i1"},
        // A nested block runs with fresh slots.
        {"true { { 7 } if } if", ""}, {"true true { { 7 } if } if", "i7"},
        {"3.0 { 1 } { 2 } ifelse", "r3 i2"},
    };
    for (const auto& [program, expected] : cases) EXPECT_EQ(StackAfter(program), expected) << program;
}

// Worked numbers: 1 62 bitshift is 2^62, and times 4 is 2^64, which wraps to 0 in 64 bits. The
// most negative value divided by -1 stays itself, and its mod is 0. Negating it also leaves it
// unchanged, and subtracting 1 wraps to the largest value. Shifts of 64 or more give 0. cvi
// saturates: 10.0 400 exp is infinite and gives the largest integer, a negative infinity gives the
// smallest, and NaN gives 0.
TEST(CalculatorEvaluation, IntegerEdgesHaveDefinedResults) {
    // 1 63 bitshift is the most negative 64-bit integer.
    const std::pair<const char*, const char*> cases[] = {
        {"5 0 idiv", "i0"}, {"5 0 mod", "i0"}, {"0 0 idiv", "i0"},
        {"1 63 bitshift", "i-9223372036854775808"},
        {"1 63 bitshift -1 idiv", "i-9223372036854775808"}, {"1 63 bitshift -1 mod", "i0"},
        {"1 63 bitshift neg", "i-9223372036854775808"}, {"1 63 bitshift 1 sub", "i9223372036854775807"},
        {"1 62 bitshift 4 mul", "i0"}, {"1 62 bitshift 2 mul 2 mul", "i0"},
        {"1 64 bitshift", "i0"}, {"1 1000 bitshift", "i0"}, {"1 -32 bitshift", "i0"}, {"-1 -31 bitshift", "i1"},
        {"1 63 bitshift -9223372 bitshift", "i0"},
        {"-2147483648 abs", "i2147483648"}, {"1 32 bitshift 5 add abs", "i5"},
        {"10.0 400 exp cvi", "i9223372036854775807"}, {"-10.0 401 exp cvi", "i-9223372036854775808"},
        {"-1 sqrt cvi", "i0"},
    };
    for (const auto& [program, expected] : cases) EXPECT_EQ(StackAfter(program), expected) << program;
}

// Trace of the long case with inputs 0.6 and 0.2. 2 copy gives 0.6 0.2 0.6 0.2, add and 2 div
// reduce that to 0.6 0.2 0.4, and 2 index pushes 0.6. Since 0.6 is greater than 0.5, the block
// pushes 1, so the four outputs read bottom first are 0.6 0.2 0.4 1. In the last case the NaN
// result comes out as 0.25, the lower end of Range.
TEST(CalculatorEvaluation, FunctionsReadTheirOutputsFromTheStack) {
    struct Case {
        const char* program;
        std::vector<double> range;
        std::vector<double> inputs;
        std::vector<double> outputs;
    };
    const Case cases[] = {
        {"{ dup mul }", {0, 1}, {0.5}, {0.25}},
        {"{ 360 mul sin 2 div 0.5 add }", {0, 1}, {0.25}, {1.0}},
        {"{ 0.5 gt { 1 } { 0 } ifelse }", {0, 1}, {0.7}, {1.0}},
        {"{ 0.5 gt { 1 } { 0 } ifelse }", {0, 1}, {0.3}, {0.0}},
        // The deepest values become the outputs.
        {"{ pop 0.1 0.2 0.3 }", {0, 1, 0, 1}, {0.9}, {0.1, 0.2}},
        // An empty program, or one without its outer brace, returns the inputs clipped to Range.
        {"{}", {0, 0.5, 0, 1}, {0.7, 0.3}, {0.5, 0.3}},
        {"1 2 add", {0, 1}, {0.4}, {0.4}},
        // A boolean output repeats the value before it.
        {"{ pop 0.25 true }", {0, 1, 0, 1}, {0}, {0.25, 0.25}},
        // Values the program does not leave are 0.
        {"{ pop 0.75 }", {0, 1, 0, 1, 0, 1}, {0}, {0.75, 0, 0}},
        {"{ 2 copy add 2 div 2 index 0.5 gt { 1 } { 2 index 0.2 mul } ifelse }", {0, 1, 0, 1, 0, 1, 0, 1},
         {0.6, 0.2}, {0.6, 0.2, 0.4, 1}},
        {"{ pop -1 sqrt }", {0.25, 1}, {0}, {0.25}},
    };
    for (const Case& c : cases) {
        FunctionWithProgram fn(c.program, c.range);
        // ASSERT stops at the first failing case, because reading outputs() past outputCount would
        // not be meaningful.
        ASSERT_TRUE(fn.f.Evaluate(c.inputs.data(), int(c.inputs.size()))) << c.program;
        ASSERT_EQ(fn.f.outputCount(), int(c.outputs.size())) << c.program;
        for (size_t i = 0; i < c.outputs.size(); ++i)
            EXPECT_NEAR(fn.f.outputs()[i], c.outputs[i], 1e-12) << c.program << " output " << i;
    }
}

// The first run fills two outputs (0.9, 0.8); the second leaves only 0.1, so output 1 must read 0
// rather than keeping the earlier 0.8, while outputCount stays at the Range's two.
TEST(CalculatorEvaluation, OutputsStartFromZeroOnEveryEvaluation) {
    FunctionWithProgram fn("{ 0.5 gt { 0.9 0.8 } { 0.1 } ifelse }", {0, 1, 0, 1});
    const double high = 1;
    const double low = 0;
    ASSERT_TRUE(fn.f.Evaluate(&high, 1));
    EXPECT_DOUBLE_EQ(fn.f.outputs()[1], 0.8);
    ASSERT_TRUE(fn.f.Evaluate(&low, 1));
    EXPECT_DOUBLE_EQ(fn.f.outputs()[0], 0.1);
    EXPECT_DOUBLE_EQ(fn.f.outputs()[1], 0.0);
    EXPECT_EQ(fn.f.outputCount(), 2);
}

TEST(CalculatorEvaluation, HostileProgramsEndWithZeros) {
    // The input plus three dups makes 4 items, and each n copy doubles the count: 4 copy gives 8,
    // and so on up to 131072 copy, which gives 262144 items.
    std::string explosion = "{ dup dup dup";
    for (int n = 4; n <= 131072; n *= 2) explosion += " " + std::to_string(n) + " copy";
    explosion += " }";
    // 20000 nested blocks far exceed PSProgram::kMaxBlockDepth, so this program fails to parse
    // (see the parsing test).
    std::string deep = "{ ";
    for (int i = 0; i < 20000; ++i) deep += "{ ";
    deep += "1 ";
    for (int i = 0; i < 20000; ++i) deep += "} if ";
    deep += "}";
    const std::string pushes = "{ " + [] {
        std::string s;
        for (int i = 0; i < 2000; ++i) s += "1 ";
        return s;
    }() + "}";

    for (const std::string& program : {explosion, deep, pushes}) {
        FunctionWithProgram fn(program, {0, 1});
        const double x = 0.5;
        // Each hostile program must make Evaluate return false and leave output 0 at zero; only
        // the first 40 characters are printed, to keep failure messages short.
        EXPECT_FALSE(fn.f.Evaluate(&x, 1)) << program.substr(0, 40);
        EXPECT_EQ(fn.f.outputs()[0], 0.0);
    }

    // The stack's limit holds for inputs too, and a program just under it still runs.
    FunctionWithProgram many("{ pop }", {0, 1});
    // One input beyond kMaxItems is refused. With exactly kMaxItems inputs the program runs: pop
    // removes the top, and the deepest input, 0.5, becomes the single output.
    std::vector<double> inputs(size_t(PSCalculatorStack::kMaxItems) + 1, 0.5);
    EXPECT_FALSE(many.f.Evaluate(inputs.data(), int(inputs.size())));
    inputs.resize(size_t(PSCalculatorStack::kMaxItems));
    EXPECT_TRUE(many.f.Evaluate(inputs.data(), int(inputs.size())));
    EXPECT_EQ(many.f.outputs()[0], 0.5);
}
