/*
 * Turns the input bytes into tokens one call at a time. next() first drops line ends, then returns
 * a brace, a text run, or a backslash sequence. A text run stops at the next backslash, brace or
 * line end. A backslash sequence is a control word with an optional signed parameter, a control
 * symbol, or a \'hh byte. Text tokens are views into the input. takeBinary lets the reader pull
 * the raw bytes of \binN past the tokenizer.
 */
#include "RTFLexer.h"

#include <algorithm>
#include <limits>

namespace {
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// Letters past this count are still consumed but left out of the name, so an overlong word still
// ends where its letters end.
constexpr int kMaxWordLength = 32;
// Only the first 12 digits are accumulated, which is already enough to leave the int range, so a
// very long number cannot overflow long long. For example, \fs99999999999999 ends as INT_MAX after
// the clamp.
constexpr int kMaxParameterDigits = 10;
}  // namespace

RTFToken RTFLexer::next() {
    RTFToken token;
    const qsizetype size = data_.size();
    const char* d = data_.constData();
    while (pos_ < size && (d[pos_] == '\r' || d[pos_] == '\n')) ++pos_;
    // A default token has kind End, which tells the reader the input is used up.
    if (pos_ >= size) return token;

    const char c = d[pos_];
    if (c == '{') {
        ++pos_;
        token.kind = RTFToken::Kind::GroupOpen;
        return token;
    }
    if (c == '}') {
        ++pos_;
        token.kind = RTFToken::Kind::GroupClose;
        return token;
    }
    if (c != '\\') {
        const qsizetype start = pos_;
        while (pos_ < size && d[pos_] != '\\' && d[pos_] != '{' && d[pos_] != '}' && d[pos_] != '\r' &&
               d[pos_] != '\n')
            ++pos_;
        token.kind = RTFToken::Kind::Text;
        token.text = QByteArrayView(d + start, pos_ - start);
        return token;
    }

    // A backslash: control word, control symbol or hex byte.
    ++pos_;
    if (pos_ >= size) return token;  // a lone backslash at the end: nothing more to read
    const char first = d[pos_];
    if (!isLetter(first)) {
        ++pos_;
        if (first == '\'') {
            // Two bytes must follow the quote; "\'4" at the very end falls through to the no-op
            // control symbol.
            if (pos_ + 1 < size) {
                const int high = hexValue(d[pos_]);
                const int low = hexValue(d[pos_ + 1]);
                if (high >= 0 && low >= 0) {
                    pos_ += 2;
                    token.kind = RTFToken::Kind::HexByte;
                    token.byte = static_cast<unsigned char>(high * 16 + low);
                    return token;
                }
            }
            // A malformed \' escape: read it as a control symbol with no effect.
            token.kind = RTFToken::Kind::ControlSymbol;
            token.symbol = '\'';
            return token;
        }
        token.kind = RTFToken::Kind::ControlSymbol;
        // A backslash before a line end is a paragraph mark; report both forms as '\n'.
        token.symbol = first == '\r' ? '\n' : first;
        // Consumes the LF of a CRLF pair, so the pair yields one paragraph mark.
        if (first == '\r' && pos_ < size && d[pos_] == '\n') ++pos_;
        return token;
    }

    const qsizetype start = pos_;
    while (pos_ < size && isLetter(d[pos_])) ++pos_;
    token.kind = RTFToken::Kind::ControlWord;
    token.word = QByteArray(d + start, std::min<qsizetype>(pos_ - start, kMaxWordLength));

    bool negative = false;
    // A minus counts only when a digit follows it; in "\li-x" the '-' is left for the next token
    // as text.
    if (pos_ < size && d[pos_] == '-' && pos_ + 1 < size && isDigit(d[pos_ + 1])) {
        negative = true;
        ++pos_;
    }
    if (pos_ < size && isDigit(d[pos_])) {
        long long value = 0;
        int digits = 0;
        while (pos_ < size && isDigit(d[pos_])) {
            if (digits < kMaxParameterDigits + 2) value = value * 10 + (d[pos_] - '0');
            ++digits;
            ++pos_;
        }
        if (negative) value = -value;
        // Clamped after the sign is applied, so -3000000000 gives INT_MIN.
        value = std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        token.hasParameter = true;
        token.parameter = static_cast<int>(value);
    }
    if (pos_ < size && d[pos_] == ' ') ++pos_;  // the delimiting space belongs to the control word
    return token;
}

bool RTFLexer::takeBinary(qsizetype count, QByteArrayView* out) {
    // Fails without moving pos_ when count is negative or larger than what remains.
    if (count < 0 || count > remaining()) return false;
    *out = QByteArrayView(data_.constData() + pos_, count);
    pos_ += count;
    return true;
}
