// Tokenizer and parser of PostScript calculator programs.
#include "PSProgram.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <utility>

namespace {

// Fixed 9-byte slots in ascending byte order; a name's slot is its operator code.
constexpr char kOperatorNames[PSOperatorCount][9] = {
    "abs", "add", "and", "atan", "bitshift", "ceiling", "copy", "cos", "cvi", "cvr",
    "div", "dup", "eq", "exch", "exp", "false", "floor", "ge", "gt", "idiv",
    "if", "ifelse", "index", "le", "ln", "log", "lt", "mod", "mul", "ne",
    "neg", "not", "or", "pop", "roll", "round", "sin", "sqrt", "sub", "true",
    "truncate", "xor",
};

bool IsSpace(uint8_t c) {
    // The NUL byte counts as white space along with the usual ASCII ones.
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// ASCII letters only, whatever the process locale says.
bool IsLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Only digits, '-' and '.' continue a number, so "1-2" is read as one token and "+5" begins with
// an unknown operator.
bool IsNumberChar(uint8_t c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// The integer that the leading part of text spells, as a 32-bit value widened: conversion stops at the
// first character it cannot use ("1-2" is 1), no digits give 0, and values beyond 32 bits are clamped.
int64_t IntegerPrefix(const char* first, const char* last) {
    int64_t value = 0;
    // from_chars reads into 64 bits first. result_out_of_range only means the digits overflow 64
    // bits, and the sign decides which 32-bit end is returned.
    const auto [end, error] = std::from_chars(first, last, value);
    (void)end;
    if (error == std::errc::result_out_of_range) return *first == '-' ? INT32_MIN : INT32_MAX;
    // A run with no digits, such as "-" or "--", fails to parse and yields 0.
    if (error != std::errc()) return 0;
    // Values that fit 64 bits but not 32 are clamped here, so "99999999999" gives 2147483647.
    if (value < INT32_MIN) return INT32_MIN;
    if (value > INT32_MAX) return INT32_MAX;
    return value;
}

// The real that the leading part of text spells ("-.5", "3.", "1.2.3" reads 1.2); no digits give 0.
double RealPrefix(const char* first, const char* last) {
    double value = 0;
    // The fixed format accepts no exponent, which cannot occur anyway since number tokens carry no
    // letters.
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
    (void)end;
    return error == std::errc() ? value : 0.0;
}

}  // namespace

void PSToken::ClearLists() {
    thenTokens.clear();
    elseTokens.clear();
}

// The search is a binary search over the 42 sorted names. For "dup": mid 20 "if" sets hi 19, mid 9
// "cvr" sets lo 10, mid 14 "exp" sets hi 13, and mid 11 matches, giving 11.
int32_t LookUpPSOperator(const char* name) {
    int lo = 0;
    int hi = PSOperatorCount - 1;
    for (;;) {
        const int mid = (lo + hi) / 2;
        const int c = std::strcmp(name, kOperatorNames[mid]);
        if (c == 0) return mid;
        if (c < 0) {
            hi = mid - 1;
            if (hi < lo) return PSOpUnknown;
        } else {
            // When mid has reached hi, no name above mid is left, so the name is not in the table.
            if (mid >= hi) return PSOpUnknown;
            lo = mid + 1;
        }
    }
}

// A null text is treated as empty whatever length says, and a negative length also becomes 0.
PSProgram::PSProgram(const uint8_t* text, int64_t length) : m_text(text), m_length(text ? length : 0) {
    if (m_length < 0) m_length = 0;
}

void PSProgram::ClearTokens() {
    for (PSToken& token : m_tokens) token.ClearLists();
    m_tokens.clear();
}

void PSProgram::SkipSpaceAndComments() {
    while (m_position < m_length) {
        const uint8_t c = m_text[m_position];
        if (IsSpace(c)) {
            ++m_position;
        } else if (c == '%') {
            // The newline itself is left for the next pass of the outer loop, which consumes it as
            // space.
            while (m_position < m_length && m_text[m_position] != '\n' && m_text[m_position] != '\r')
                ++m_position;
        } else {
            return;
        }
    }
}

PSTokenKind PSProgram::NextToken(PSToken& token) {
    SkipSpaceAndComments();
    if (m_position >= m_length) return PSTokenEnd;
    const uint8_t c = m_text[m_position];
    if (c == '}') {
        ++m_position;
        return PSTokenCloseBrace;
    }
    if (c == '{') {
        ++m_position;
        return PSTokenOpenBrace;
    }

    const bool isName = IsLetter(c);
    if (!isName && !IsNumberChar(c)) {
        // A character that begins no token ("+", "(", "[", ...) is consumed as an operator nobody knows.
        ++m_position;
        token.kind = PSTokenOperator;
        token.op = PSOpUnknown;
        return PSTokenOperator;
    }

    const int64_t start = m_position;
    // The token's kind is fixed by its first character: letters stay a name and number characters
    // stay a number, so "abs2" reads as the name "abs" followed by 2.
    while (m_position < m_length && (isName ? IsLetter(m_text[m_position]) : IsNumberChar(m_text[m_position])))
        ++m_position;
    const int64_t count = m_position - start;
    // The whole overlong run has already been consumed, so it counts as one unknown operator
    // rather than being split.
    if (count > kMaxTokenChars) {
        token.kind = PSTokenOperator;
        token.op = PSOpUnknown;
        return PSTokenOperator;
    }
    // The zeroed buffer gives the name its NUL terminator for strcmp in LookUpPSOperator.
    char buffer[kMaxTokenChars + 1] = {};
    std::memcpy(buffer, m_text + start, size_t(count));

    if (isName) {
        token.kind = PSTokenOperator;
        token.op = LookUpPSOperator(buffer);
        return PSTokenOperator;
    }
    // Any '.' makes the token a real: "3." reads 3.0 and ".5" reads 0.5.
    if (std::memchr(buffer, '.', size_t(count))) {
        token.kind = PSTokenReal;
        token.realValue = RealPrefix(buffer, buffer + count);
        return PSTokenReal;
    }
    token.kind = PSTokenInteger;
    token.integerValue = IntegerPrefix(buffer, buffer + count);
    return PSTokenInteger;
}

void PSProgram::ParseBlock(std::vector<PSToken>& list, int depth) {
    // Past kMaxBlockDepth the failure mark stops every enclosing level, and Parse then drops all
    // tokens.
    if (depth > kMaxBlockDepth) {
        m_failed = true;
        return;
    }
    PSToken t;
    for (;;) {
        // t is reused, and after being moved into a list its lists have no guaranteed contents, so
        // they are emptied before each token.
        t.ClearLists();
        const PSTokenKind r = NextToken(t);
        if (r == PSTokenEnd || r == PSTokenCloseBrace) return;
        if (r != PSTokenOpenBrace) {
            list.push_back(t);
            continue;
        }
        ParseBlock(t.thenTokens, depth + 1);
        // Once a nested block fails, no further text is read at any level.
        if (m_failed) return;
        PSToken t2;
        // The token after a closed block decides its meaning: "if" keeps one block, and a second
        // "{" leads on to "ifelse".
        PSTokenKind r2 = NextToken(t2);
        if (r2 == PSTokenOperator && t2.op == PSOpIf) {
            t.kind = PSTokenOperator;
            t.op = PSOpIf;
            list.push_back(std::move(t));
            continue;
        }
        if (r2 == PSTokenOpenBrace) {
            ParseBlock(t.elseTokens, depth + 1);
            if (m_failed) return;
            r2 = NextToken(t2);
            if (r2 == PSTokenOperator && t2.op == PSOpIfelse) {
                t.kind = PSTokenOperator;
                t.op = PSOpIfelse;
                list.push_back(std::move(t));
                continue;
            }
        }
        // A block without its "if", or two without their "ifelse", void the block that holds them.
        list.clear();
        // The token that broke the pattern has already been consumed, and the caller resumes
        // reading after it.
        return;
    }
}

void PSProgram::Parse() {
    if (m_length > kMaxProgramBytes) {
        m_failed = true;
        return;
    }
    PSToken first;
    // A text that does not start with "{" leaves the program empty without marking it failed.
    if (NextToken(first) != PSTokenOpenBrace) return;
    ParseBlock(m_tokens, 1);
    if (m_failed) ClearTokens();
}
