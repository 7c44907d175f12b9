// Tokenizing and parsing PostScript calculator programs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "PSProgram.h"

namespace {

// Parse must run before tokens() or failed() say anything about the text.
PSProgram Parsed(const std::string& text) {
    PSProgram program(reinterpret_cast<const uint8_t*>(text.data()), int64_t(text.size()));
    program.Parse();
    return program;
}

// A compact picture of a token list: "i360 o28 r0.5 [then|else]".
std::string Describe(const std::vector<PSToken>& tokens) {
    std::string out;
    for (const PSToken& t : tokens) {
        if (!out.empty()) out += ' ';
        if (t.kind == PSTokenInteger) {
            out += 'i' + std::to_string(t.integerValue);
        } else if (t.kind == PSTokenReal) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "r%g", t.realValue);
            out += buffer;
        } else {
            out += 'o' + std::to_string(t.op);
            if (t.op == PSOpIf || t.op == PSOpIfelse)
                out += "[" + Describe(t.thenTokens) + "|" + Describe(t.elseTokens) + "]";
        }
    }
    return out;
}

}  // namespace

// The name list must stay in code order and have exactly PSOperatorCount entries, which the
// static_assert enforces. Lookup is exact and case-sensitive, so "Add", "ifelses" and "truncat"
// all miss.
TEST(CalculatorProgram, OperatorLookupFindsEveryNameAndOnlyThose) {
    const char* names[] = {"abs", "add", "and", "atan", "bitshift", "ceiling", "copy", "cos", "cvi", "cvr",
                           "div", "dup", "eq", "exch", "exp", "false", "floor", "ge", "gt", "idiv",
                           "if", "ifelse", "index", "le", "ln", "log", "lt", "mod", "mul", "ne",
                           "neg", "not", "or", "pop", "roll", "round", "sin", "sqrt", "sub", "true",
                           "truncate", "xor"};
    static_assert(sizeof names / sizeof names[0] == PSOperatorCount);
    for (int code = 0; code < PSOperatorCount; ++code) EXPECT_EQ(LookUpPSOperator(names[code]), code) << names[code];
    for (const char* missing : {"", "a", "abz", "zz", "Add", "ADD", "ifelses", "xo", "truncat"})
        EXPECT_EQ(LookUpPSOperator(missing), PSOpUnknown) << '"' << missing << '"';
}

// Number traces: "1-2" yields only i1, "1.2.3" yields r1.2, a lone "." yields r0 and a lone "-"
// yields i0. Integers beyond 32 bits clamp to 2147483647 or -2147483648. "abs1" splits into the
// name abs and the number 1. A block is absorbed into the if or ifelse that follows it. If a block
// has no such operator, or if has two blocks, the enclosing block ends up empty. In "{ 1 % } 2\n3
// }" the comment hides "} 2", so the block closes only at the final brace.
TEST(CalculatorProgram, ParsesTokensAndConditionals) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        const char* tokens;
    };
    const Case cases[] = {
        {"{ 360 mul sin 2 div 0.5 add }", "i360 o28 o36 i2 o10 r0.5 o1"},
        {"{ dup 0.5 gt { pop 1 } { 2 mul } ifelse }", "o11 r0.5 o18 o21[o33 i1|i2 o28]"},
        {"{ 0.5 gt { 1 } if }", "r0.5 o18 o20[i1|]"},
        {"{ { { 2 } if } if }", "o20[o20[i2|]|]"},
        {"{ ifelse }", "o21[|]"},
        {"{ -.5 3. 12 1-2 -7 }", "r-0.5 r3 i12 i1 i-7"},
        {"{ 1.2.3 . - }", "r1.2 r0 i0"},
        {"{ Add add }", "o-1 o1"},
        {"{\t1\n2\r\fadd\0}"s, "i1 i2 o1"},
        {"{ 99999999999 -99999999999 }", "i2147483647 i-2147483648"},
        {"{ abs1 }", "o0 i1"},
        // Blocks without their "if" or "ifelse" void the block that holds them.
        {"{ 1 { 2 } }", ""},
        {"{ 1 { 2 } { 3 } if }", ""},
        {"{ 1 { 2 } 3 }", ""},
        // No outer brace: nothing at all.
        {"1 2 add", ""},
        {"", ""},
        // Nothing after the outer block is read.
        {"{ 1 } 2 {", "i1"},
        // Unknown characters are operators nobody knows; comments run to the end of the line; the end of
        // the text closes every open block.
        {"{ 1 add + % comment ( [", "i1 o1 o-1"},
        {"{ 1 % } 2\n3 }", "i1 i3"},
        {"{ 1 ( 2 ) [ ]", "i1 o-1 i2 o-1 o-1 o-1"},
        {"{ 0.5 gt { 1 } { 0 }", ""},
    };
    for (const Case& c : cases) {
        const PSProgram program = Parsed(c.text);
        // Voided blocks, a missing outer brace and unknown characters do not set failed(); only
        // the limits in the test below do.
        EXPECT_FALSE(program.failed()) << c.text;
        EXPECT_EQ(Describe(program.tokens()), c.tokens) << c.text;
    }
}

TEST(CalculatorProgram, LongTokensBecomeUnknownOperators) {
    // A 150-character name and a 150-digit number both become unknown operators, while 99 digits
    // is still read as a number and clamped to 2147483647.
    const std::string longName(150, 'a');
    const std::string longNumber(150, '7');
    const std::string justFits(99, '1');
    const PSProgram program = Parsed("{ " + longName + " " + longNumber + " " + justFits + " add }");
    EXPECT_EQ(Describe(program.tokens()), "o-1 o-1 i2147483647 o1");
}

TEST(CalculatorProgram, DeepNestingAndHugeTextsFailTheProgram) {
    std::string deep = "{ ";
    for (int i = 0; i < 20000; ++i) deep += "{ ";
    deep += "1 ";
    for (int i = 0; i < 20000; ++i) deep += "} if ";
    deep += "}";
    const PSProgram tooDeep = Parsed(deep);
    EXPECT_TRUE(tooDeep.failed());
    // A failed program keeps no partial tokens.
    EXPECT_TRUE(tooDeep.tokens().empty());

    // The deepest nesting allowed still parses.
    std::string allowed = "{ ";
    // The outer brace plus kMaxBlockDepth - 1 inner blocks reach exactly kMaxBlockDepth levels;
    // the whole nest folds into one outermost if token.
    for (int i = 1; i < PSProgram::kMaxBlockDepth; ++i) allowed += "{ ";
    allowed += "1 ";
    for (int i = 1; i < PSProgram::kMaxBlockDepth; ++i) allowed += "} if ";
    allowed += "}";
    const PSProgram deepest = Parsed(allowed);
    EXPECT_FALSE(deepest.failed());
    EXPECT_EQ(deepest.tokens().size(), 1u);

    // kMaxProgramBytes spaces plus the braces and the 1 make the text longer than the limit.
    const std::string huge = "{ " + std::string(size_t(PSProgram::kMaxProgramBytes), ' ') + "1 }";
    EXPECT_TRUE(Parsed(huge).failed());
}

TEST(CalculatorProgram, NeverReadsPastTheTextLength) {
    // The program's text is a window into a larger buffer: the bytes after it must not be read.
    const std::string buffer = "{ 1 2 add }";
    // Only the 8 bytes "{ 1 2 ad" are given: "ad" is an unknown name, and the end of the window
    // closes the open block.
    PSProgram program(reinterpret_cast<const uint8_t*>(buffer.data()), 8);  // "{ 1 2 ad"
    program.Parse();
    EXPECT_EQ(Describe(program.tokens()), "i1 i2 o-1");
}
