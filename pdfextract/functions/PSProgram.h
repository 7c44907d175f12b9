#pragma once
// The program of a PostScript calculator function (PDF function type 4) as a tree of tokens.
//
// A PSProgram reads text such as "{ 360 mul sin 2 div 0.5 add }" into a list of tokens; the conditional
// forms "{ ... } if" and "{ ... } { ... } ifelse" become single operator tokens that carry their blocks.
// The program borrows its text (the owning PDFFunction keeps the bytes alive for the program's life) and
// owns its tokens. Parsing never reads past the text's length and never fails loudly:
//   - a text that does not begin with "{" gives an empty program (its evaluation returns the inputs);
//   - a block followed by anything but "if", or two blocks followed by anything but "ifelse", empty the
//     block that contains them;
//   - the end of the text closes every open block; "%" starts a comment that runs to the end of the line;
//     any other character that begins no token becomes an unknown operator, which evaluation skips;
//   - names and numbers longer than 99 characters become unknown operators;
//   - a text longer than kMaxProgramBytes or blocks nested deeper than kMaxBlockDepth make the program
//     unusable (failed() is true, no tokens): its evaluation gives zeros.
// Evaluation (Execute, Run) lives in PSProgramExecute.cpp and works on a PSCalculatorStack.
// A program is used by one thread at a time; distinct programs are independent.

#include <cstdint>
#include <vector>

class PSCalculatorStack;

enum PSTokenKind : int32_t {
    PSTokenEnd = 0,  // end of the text: closes every open block; never stored
    PSTokenInteger = 1,
    PSTokenReal = 2,
    PSTokenOperator = 3,
    PSTokenOpenBrace = 4,   // never stored
    PSTokenCloseBrace = 5,  // never stored
};

// Operator codes: positions in the operator table, which is sorted by byte order.
enum PSOperatorCode : int32_t {
    PSOpUnknown = -1,
    PSOpAbs = 0, PSOpAdd, PSOpAnd, PSOpAtan, PSOpBitshift, PSOpCeiling, PSOpCopy, PSOpCos, PSOpCvi, PSOpCvr,
    PSOpDiv, PSOpDup, PSOpEq, PSOpExch, PSOpExp, PSOpFalse, PSOpFloor, PSOpGe, PSOpGt, PSOpIdiv,
    PSOpIf, PSOpIfelse, PSOpIndex, PSOpLe, PSOpLn, PSOpLog, PSOpLt, PSOpMod, PSOpMul, PSOpNe,
    PSOpNeg, PSOpNot, PSOpOr, PSOpPop, PSOpRoll, PSOpRound, PSOpSin, PSOpSqrt, PSOpSub, PSOpTrue,
    PSOpTruncate, PSOpXor,
    PSOperatorCount
};

struct PSToken {
    double realValue = 0;
    int64_t integerValue = 0;
    std::vector<PSToken> thenTokens;  // run by "if", and by "ifelse" when its condition is true
    std::vector<PSToken> elseTokens;  // run by "ifelse" when its condition is false
    PSTokenKind kind = PSTokenInteger;
    int32_t op = PSOpUnknown;

    // Empties both block lists (nested tokens go with them).
    void ClearLists();
};

// The operator code of a name (case-sensitive), or PSOpUnknown (-1).
int32_t LookUpPSOperator(const char* name);

class PSProgram {
public:
    static constexpr int64_t kMaxProgramBytes = 64 * 1024;
    static constexpr int kMaxBlockDepth = 100;
    static constexpr int kMaxTokenChars = 99;

    // Borrows text[0, length); it must outlive the program.
    PSProgram(const uint8_t* text, int64_t length);

    // Reads the outer block into tokens(). Call once.
    void Parse();
    // Reads the next token at the current position into token (its lists untouched) and answers its kind;
    // braces and the end of the text are answered without changing token.
    PSTokenKind NextToken(PSToken& token);
    // Empties the top-level token list.
    void ClearTokens();

    // Runs the top-level tokens on stack (PSProgramExecute.cpp).
    void Run(PSCalculatorStack& stack) const;
    // Runs tokens on stack with a fresh set of operand slots; blocks of "if" and "ifelse" run nested.
    static void Execute(PSCalculatorStack& stack, const std::vector<PSToken>& tokens);

    const std::vector<PSToken>& tokens() const { return m_tokens; }
    bool failed() const { return m_failed; }

private:
    void ParseBlock(std::vector<PSToken>& list, int depth);
    void SkipSpaceAndComments();

    const uint8_t* m_text;
    std::vector<PSToken> m_tokens;
    int64_t m_position = 0;
    int64_t m_length;
    bool m_failed = false;
};
