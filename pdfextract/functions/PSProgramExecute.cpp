// Running PostScript calculator programs, and the evaluation of type 4 PDF functions.
//
// The operand rule: an operator pops an operand only when the top item has the kind it needs and otherwise
// uses what the operand's slot holds (the last value popped into it in this run, or 0 / false). Every
// integer operation is defined for all inputs: arithmetic wraps around in 64 bits, division by 0 gives 0,
// shifts past the width give 0, and reals outside the integer range convert to its nearest end (NaN to 0).
#include "PDFFunction.h"
#include "PSCalculatorStack.h"
#include "PSProgram.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// sin and cos divide degrees by this factor, and atan multiplies radians by it.
constexpr double kDegreesPerRadian = 57.2957795;

// The six operand slots of one run of a token list. A is the deeper (or only) operand, B the top one.
struct Slots {
    // Each slot keeps the last value popped into it during one Execute call. When the top item has
    // the wrong kind, that stale value (initially 0) is used as the operand.
    double realA = 0, realB = 0;
    int64_t integerA = 0, integerB = 0;
    uint8_t booleanA = 0, booleanB = 0;
};

// The unsigned result is reinterpreted as signed, which gives two's-complement wrap-around for
// add, sub, mul and neg.
int64_t Wrap(uint64_t value) { return int64_t(value); }

int64_t TruncateToInteger(double value) {
    if (std::isnan(value)) return 0;
    // The constant rounds to 2^63 as a double, so anything from 2^63 up maps to INT64_MAX. Any
    // value below -2^63 maps to INT64_MIN, and otherwise the cast truncates toward zero (3.9 gives
    // 3, -3.9 gives -3).
    if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return int64_t(value);
}

int64_t Quotient(int64_t a, int64_t b) {
    if (b == 0) return 0;
    // INT64_MIN / -1 overflows in C++, so dividing by -1 is done as an unsigned negation, and
    // INT64_MIN stays INT64_MIN.
    if (b == -1) return Wrap(0 - uint64_t(a));
    return a / b;
}

int64_t Remainder(int64_t a, int64_t b) {
    // Anything modulo -1 is 0, and returning it here avoids the overflowing INT64_MIN % -1. Other
    // divisors follow C++ truncation, so -7 2 mod gives -1.
    if (b == 0 || b == -1) return 0;
    return a % b;
}

int64_t BitShift(int64_t value, int64_t shift) {
    if (shift == 0) return value;
    // The left shift goes through unsigned so that bits shifted out are lost without overflow. A
    // shift of 64 or more gives 0.
    if (shift > 0) return shift >= 64 ? 0 : Wrap(uint64_t(value) << shift);
    if (shift <= -32) return 0;
    return int64_t(int32_t(uint32_t(uint64_t(value)) >> unsigned(-shift)));
}

// Pops b then a for a binary operator: integers when both top items are, reals otherwise.
void PopRealPair(PSCalculatorStack& stack, Slots& s) {
    // The top item is the second operand, so b is popped first. A top that is not a number leaves
    // the slot with its previous value.
    stack.PopNumber(s.realB);
    stack.PopNumber(s.realA);
}

void PopIntegerPair(PSCalculatorStack& stack, Slots& s) {
    stack.PopInteger(s.integerB);
    stack.PopInteger(s.integerA);
}

void PopBooleanPair(PSCalculatorStack& stack, Slots& s) {
    stack.PopBoolean(s.booleanB);
    stack.PopBoolean(s.booleanA);
}

// add, sub, mul: integer path with wrap-around, or the real path.
template <typename IntegerOp, typename RealOp>
void Arithmetic(PSCalculatorStack& stack, Slots& s, IntegerOp integerOp, RealOp realOp) {
    // Both operands must be integers for the integer path: "3 4 add" gives the integer 7 and "3
    // 4.5 add" gives the real 7.5. INT64_MAX 1 add wraps to INT64_MIN.
    if (stack.TopTwoAreIntegers()) {
        PopIntegerPair(stack, s);
        stack.PushInteger(Wrap(integerOp(uint64_t(s.integerA), uint64_t(s.integerB))));
    } else {
        PopRealPair(stack, s);
        stack.PushReal(realOp(s.realA, s.realB));
    }
}

// gt, ge, lt, le: integer or real comparison.
template <typename Compare>
void Comparison(PSCalculatorStack& stack, Slots& s, Compare compare) {
    // A mixed pair is compared as reals, so "2 2.5 lt" pushes true.
    if (stack.TopTwoAreIntegers()) {
        PopIntegerPair(stack, s);
        stack.PushBoolean(compare(s.integerA, s.integerB));
    } else {
        PopRealPair(stack, s);
        stack.PushBoolean(compare(s.realA, s.realB));
    }
}

// eq, ne: integers, numbers, or else the boolean path.
template <typename Compare>
void Equality(PSCalculatorStack& stack, Slots& s, Compare compare) {
    if (stack.TopTwoAreIntegers()) {
        PopIntegerPair(stack, s);
        stack.PushBoolean(compare(s.integerA, s.integerB));
    } else if (stack.TopTwoAreNumbers()) {
        PopRealPair(stack, s);
        stack.PushBoolean(compare(s.realA, s.realB));
    } else {
        PopBooleanPair(stack, s);
        stack.PushBoolean(compare(s.booleanA, s.booleanB));
    }
}

// and, or, xor: bitwise on integers, logical on booleans.
template <typename Op>
void Logical(PSCalculatorStack& stack, Slots& s, Op op) {
    if (stack.TopTwoAreIntegers()) {
        PopIntegerPair(stack, s);
        stack.PushInteger(op(s.integerA, s.integerB));
    } else {
        PopBooleanPair(stack, s);
        // With booleans the bitwise operators act as logical ones, and the result is normalised to
        // true or false.
        stack.PushBoolean(op(s.booleanA, s.booleanB) != 0);
    }
}

template <typename Op>
void RealUnary(PSCalculatorStack& stack, Slots& s, Op op) {
    stack.PopNumber(s.realA);
    stack.PushReal(op(s.realA));
}

void RunOperator(PSCalculatorStack& stack, Slots& s, int32_t op) {
    switch (op) {
    case PSOpAbs:
        if (stack.TopIsInteger()) {
            stack.PopInteger(s.integerA);
            stack.PushInteger(std::llabs(int64_t(int32_t(uint32_t(uint64_t(s.integerA))))));
        } else {
            RealUnary(stack, s, [](double a) { return std::fabs(a); });
        }
        break;
    case PSOpAdd:
        Arithmetic(stack, s, [](uint64_t a, uint64_t b) { return a + b; }, [](double a, double b) { return a + b; });
        break;
    case PSOpSub:
        Arithmetic(stack, s, [](uint64_t a, uint64_t b) { return a - b; }, [](double a, double b) { return a - b; });
        break;
    case PSOpMul:
        Arithmetic(stack, s, [](uint64_t a, uint64_t b) { return a * b; }, [](double a, double b) { return a * b; });
        break;
    case PSOpDiv:
        // div always takes the real path, so "1 2 div" gives 0.5 even with integer operands.
        PopRealPair(stack, s);
        stack.PushReal(s.realA / s.realB);
        break;
    case PSOpIdiv:
        // idiv truncates toward zero, so "-7 2 idiv" gives -3. Real operands are not popped, and
        // the integer slots supply the operands.
        PopIntegerPair(stack, s);
        stack.PushInteger(Quotient(s.integerA, s.integerB));
        break;
    case PSOpMod:
        PopIntegerPair(stack, s);
        stack.PushInteger(Remainder(s.integerA, s.integerB));
        break;
    case PSOpNeg:
        if (stack.TopIsInteger()) {
            stack.PopInteger(s.integerA);
            stack.PushInteger(Wrap(0 - uint64_t(s.integerA)));
        } else {
            RealUnary(stack, s, [](double a) { return -a; });
        }
        break;
    case PSOpExp:
        PopRealPair(stack, s);
        // Both operands are reals, so "2 3 exp" pushes the real 8.0.
        stack.PushReal(std::pow(s.realA, s.realB));
        break;
    case PSOpSqrt:
        RealUnary(stack, s, [](double a) { return std::sqrt(a); });
        break;
    case PSOpLn:
        RealUnary(stack, s, [](double a) { return std::log(a); });
        break;
    case PSOpLog:
        RealUnary(stack, s, [](double a) { return std::log10(a); });
        break;
    case PSOpSin:
        // Angles are taken in degrees: "90 sin" divides by the factor and gives approximately 1.
        RealUnary(stack, s, [](double a) { return std::sin(a / kDegreesPerRadian); });
        break;
    case PSOpCos:
        RealUnary(stack, s, [](double a) { return std::cos(a / kDegreesPerRadian); });
        break;
    case PSOpAtan:
        PopRealPair(stack, s);
        // The result is in degrees: "1 1 atan" gives approximately 45.
        stack.PushReal(std::atan2(s.realA, s.realB) * kDegreesPerRadian);
        break;
    case PSOpCeiling:
        // An integer top is already whole, so ceiling and floor leave it on the stack untouched.
        if (!stack.TopIsInteger()) RealUnary(stack, s, [](double a) { return std::ceil(a); });
        break;
    case PSOpFloor:
        if (!stack.TopIsInteger()) RealUnary(stack, s, [](double a) { return std::floor(a); });
        break;
    case PSOpRound:
        // Halves go away from zero: -2.5 gives -3.
        RealUnary(stack, s, [](double a) { return a > 0 ? std::floor(a + 0.5) : std::ceil(a - 0.5); });
        break;
    case PSOpTruncate:
        // The result is truncated toward zero but stays a real: -3.7 gives -3.0.
        RealUnary(stack, s, [](double a) { return a > 0 ? std::floor(a) : std::ceil(a); });
        break;
    case PSOpCvi:
        if (!stack.TopIsInteger()) {
            stack.PopNumber(s.realA);
            // Reals are truncated through TruncateToInteger, so 2.9 becomes 2 and NaN becomes 0.
            stack.PushInteger(TruncateToInteger(s.realA));
        }
        break;
    case PSOpCvr:
        // A real top is already what cvr produces and is left in place. An integer such as 3
        // becomes 3.0.
        if (!stack.TopIsReal()) {
            stack.PopNumber(s.realA);
            stack.PushReal(s.realA);
        }
        break;
    case PSOpEq:
        Equality(stack, s, [](auto a, auto b) { return a == b; });
        break;
    case PSOpNe:
        Equality(stack, s, [](auto a, auto b) { return a != b; });
        break;
    case PSOpGt:
        Comparison(stack, s, [](auto a, auto b) { return a > b; });
        break;
    case PSOpGe:
        Comparison(stack, s, [](auto a, auto b) { return a >= b; });
        break;
    case PSOpLt:
        Comparison(stack, s, [](auto a, auto b) { return a < b; });
        break;
    case PSOpLe:
        Comparison(stack, s, [](auto a, auto b) { return a <= b; });
        break;
    case PSOpAnd:
        Logical(stack, s, [](auto a, auto b) { return a & b; });
        break;
    case PSOpOr:
        Logical(stack, s, [](auto a, auto b) { return a | b; });
        break;
    case PSOpXor:
        Logical(stack, s, [](auto a, auto b) { return a ^ b; });
        break;
    case PSOpNot:
        if (stack.TopIsBoolean()) {
            stack.PopBoolean(s.booleanA);
            stack.PushBoolean(!s.booleanA);
        } else if (stack.TopIsInteger()) {
            stack.PopInteger(s.integerA);
            // On integers not is the bitwise complement, so 5 gives -6.
            stack.PushInteger(~s.integerA);
        } else {
            stack.PushBoolean(!s.booleanA);
        }
        break;
    case PSOpBitshift:
        PopIntegerPair(stack, s);
        stack.PushInteger(BitShift(s.integerA, s.integerB));
        break;
    case PSOpTrue:
        stack.PushBoolean(true);
        break;
    case PSOpFalse:
        stack.PushBoolean(false);
        break;
    case PSOpPop:
        stack.Pop();
        break;
    case PSOpDup:
        stack.Copy(1);
        break;
    case PSOpExch:
        // Rolling the top two by one swaps them: [a b] becomes [b a].
        stack.Roll(2, 1);
        break;
    case PSOpCopy:
        // The count is popped first and the copy made afterwards. "a b 2 copy" gives a b a b.
        stack.PopInteger(s.integerA);
        stack.Copy(s.integerA);
        break;
    case PSOpIndex:
        stack.PopInteger(s.integerA);
        stack.Index(s.integerA);
        break;
    case PSOpRoll:
        // The first operand is n and the second is j, so "a b c 3 1 roll" gives c a b.
        PopIntegerPair(stack, s);
        stack.Roll(s.integerA, s.integerB);
        break;
    default:
        break;  // unknown operators are skipped; "if" and "ifelse" are run by Execute
    }
}

}  // namespace

void PSProgram::Execute(PSCalculatorStack& stack, const std::vector<PSToken>& tokens) {
    // Every call, including each nested if or ifelse block, starts with zeroed slots, so stale
    // operands never leak between blocks.
    Slots slots;
    for (const PSToken& token : tokens) {
        // The stack is checked before each token, so an overflow stops this list and, through the
        // same check, every enclosing one.
        if (stack.overflowed()) return;
        switch (token.kind) {
        case PSTokenInteger:
            stack.PushInteger(token.integerValue);
            break;
        case PSTokenReal:
            stack.PushReal(token.realValue);
            break;
        case PSTokenOperator:
            if (token.op == PSOpIf || token.op == PSOpIfelse) {
                // A non-boolean top is not popped, and the condition is whatever booleanA last
                // received in this run, initially false.
                stack.PopBoolean(slots.booleanA);
                if (slots.booleanA) {
                    Execute(stack, token.thenTokens);
                } else {
                    slots.booleanA = 0;
                    if (token.op == PSOpIfelse) Execute(stack, token.elseTokens);
                }
            } else {
                RunOperator(stack, slots, token.op);
            }
            break;
        default:
            break;
        }
    }
}

void PSProgram::Run(PSCalculatorStack& stack) const { Execute(stack, m_tokens); }

bool PDFFunction::EvaluateCalculator(const double* inputs, int m) {
    // Outputs are cleared before any early return, so a refused or overflowed run leaves the
    // cleared values.
    ClearOutputs();
    if (m_program && m_program->failed()) return false;
    // The stack is created on first use and reused by later evaluations of the same function.
    if (!m_stack) m_stack = std::make_unique<PSCalculatorStack>();
    PSCalculatorStack& stack = *m_stack;
    stack.Reset();
    // Inputs are pushed as reals in order, so input 0 ends up deepest.
    for (int i = 0; inputs && i < m; ++i) stack.PushReal(inputs[i]);
    // Without a program nothing runs, and the inputs themselves become the outputs.
    if (m_program) m_program->Run(stack);
    // A run that outgrew the stack is abandoned: its outputs stay 0.
    if (stack.overflowed()) return false;

    // The deepest item becomes output 0.
    stack.Reverse();
    // Surplus items are ignored, and with fewer items the remaining outputs keep their cleared
    // values.
    const int64_t count = std::min<int64_t>(stack.count(), m_outputCount);
    double value = 0;
    // With [0.2 0.7 0.9] left and two outputs, the reversed stack pops 0.2 into output 0 and 0.7
    // into output 1, each passed through ClipToRange.
    for (int64_t i = 0; i < count; ++i) {
        stack.PopNumber(value);
        m_outputs[size_t(i)] = ClipToRange(int(i), value);
    }
    return true;
}
