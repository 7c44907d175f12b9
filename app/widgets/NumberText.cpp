/*
 * Reads and writes the numbers of the filtering fields. lex reads an optional sign and digits,
 * plus a fraction and an exponent for floating types. It builds an ASCII copy for the converters
 * and a rough decimal exponent for overflow handling. prefixValue takes the number at the start of
 * the text after white space and yields 0 when there is none. scanClean accepts a text only when
 * nothing but the chosen Skip characters surrounds the number. Integers saturate to their type's
 * range and floating values to the finite range; shortestText and fixedText write numbers back.
 */
#include "NumberText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>

namespace NumberText {
namespace {

// Only ASCII digits count, because lex copies each digit as a single char into the ASCII string.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

bool isSkipped(QChar c, Skip skip) {
    // With PercentSign only '%' is skipped, so spaces around a number make such a text unclean.
    return skip == Skip::WhiteSpace ? c.isSpace() : c == u'%';
}

// Returns the first index at or after pos that is not skipped, or text.size().
qsizetype skipFrom(QStringView text, qsizetype pos, Skip skip) {
    while (pos < text.size() && isSkipped(text[pos], skip)) ++pos;
    return pos;
}

// One lexed number. `end` is the index after it (equal to the start when there is none).
struct Lexed {
    qsizetype end = 0;
    bool found = false;
    bool negative = false;
    std::string ascii;      // the number without a '+' sign, for std::from_chars
    long long decimalExp = 0;  // rough decimal exponent of the value, to tell overflow from underflow
};

// Caps the accumulated exponent so a very long exponent cannot overflow long long; any exponent
// this large is out of range for every type anyway.
constexpr long long kExponentLimit = 1'000'000'000;

// Integers: [+|-] digits. Floating: [+|-] (digits [. digits*] | . digits) [(e|E) [+|-] digits].
Lexed lex(QStringView text, qsizetype start, bool floating) {
    Lexed out;
    qsizetype pos = start;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
        out.negative = text[pos] == u'-';
        ++pos;
    }
    if (out.negative) out.ascii.push_back('-');

    qsizetype intDigits = 0;
    qsizetype significantIntDigits = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        const char c = char(text[pos].unicode());
        // Leading zeros are not significant: "007" gives 1, "120" gives 3.
        if (significantIntDigits > 0 || c != '0') ++significantIntDigits;
        out.ascii.push_back(c);
        ++pos;
        ++intDigits;
    }
    qsizetype fracDigits = 0;
    qsizetype leadingFracZeros = 0;
    bool fracSignificant = false;
    if (floating && pos < text.size() && text[pos] == u'.') {
        qsizetype p = pos + 1;
        std::string frac;
        while (p < text.size() && isDigit(text[p])) {
            const char c = char(text[p].unicode());
            if (!fracSignificant && c == '0') ++leadingFracZeros;
            else fracSignificant = true;
            frac.push_back(c);
            ++p;
            ++fracDigits;
        }
        // A point is consumed only next to a digit: "5." reads the point, while "." alone reads
        // nothing.
        if (intDigits + fracDigits > 0) {
            out.ascii.push_back('.');
            out.ascii += frac;
            pos = p;
        }
    }
    // found stays false and end stays 0, so callers must check found before using end.
    if (intDigits + fracDigits == 0) return out;  // no digits: no number

    long long exponent = 0;
    if (floating && pos < text.size() && (text[pos] == u'e' || text[pos] == u'E')) {
        qsizetype p = pos + 1;
        bool expNegative = false;
        if (p < text.size() && (text[p] == u'+' || text[p] == u'-')) {
            expNegative = text[p] == u'-';
            ++p;
        }
        // An 'e' without digits after it is left unread: "2e" lexes as 2 ending at the 'e', which
        // a clean scan then rejects.
        if (p < text.size() && isDigit(text[p])) {
            out.ascii.push_back('e');
            if (expNegative) out.ascii.push_back('-');
            while (p < text.size() && isDigit(text[p])) {
                out.ascii.push_back(char(text[p].unicode()));
                exponent = std::min(exponent * 10 + (text[p].unicode() - u'0'), kExponentLimit);
                ++p;
            }
            if (expNegative) exponent = -exponent;
            pos = p;
        }
    }
    out.found = true;
    out.end = pos;
    // Examples: "123.4e2" has 3 significant integer digits and exponent 2, so decimalExp is 4;
    // "0.005" has 2 leading fraction zeros, so it is -3; "0.0" keeps 0.
    if (significantIntDigits > 0) out.decimalExp = (significantIntDigits - 1) + exponent;
    else if (fracSignificant) out.decimalExp = -(leadingFracZeros + 1) + exponent;
    return out;
}

// The value of a lexed integer, saturated to T's range.
template <typename T>
T integerOf(const Lexed& lexed) {
    // Accumulate towards the sign so that the most negative value is reachable.
    constexpr T maxValue = std::numeric_limits<T>::max();
    constexpr T minValue = std::numeric_limits<T>::min();
    T value = 0;
    for (char c : lexed.ascii) {
        // Only the '-' sign is passed over here, since integer lexing adds no point or exponent.
        if (c < '0' || c > '9') continue;
        const int digit = c - '0';
        if (!lexed.negative) {
            // For qint32, value 214748364 with digit 8 gives (2147483647 - 8) / 10 = 214748363,
            // below value, so the result saturates to the maximum.
            if (value > (maxValue - digit) / 10) return maxValue;
            value = T(value * 10 + digit);
        } else {
            // Division truncates toward zero: value -214748364 with digit 8 gives (-2147483648 +
            // 8) / 10 = -214748364, not less, so the minimum itself is reached.
            if (value < (minValue + digit) / 10) return minValue;
            value = T(value * 10 - digit);
        }
    }
    return value;
}

// The value of a lexed floating number, saturated to T's finite range.
template <typename T>
T floatingOf(const Lexed& lexed) {
    T value = 0;
    const char* first = lexed.ascii.data();
    const char* last = first + lexed.ascii.size();
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // A positive decimalExp means the number was too large, otherwise too small: "1e400" as
        // double becomes the largest double, "1e-400" becomes 0, each with its sign.
        const T magnitude = lexed.decimalExp > 0 ? std::numeric_limits<T>::max() : T(0);
        value = lexed.negative ? -magnitude : magnitude;
    } else if (result.ec != std::errc() || !std::isfinite(value)) {
        value = 0;  // cannot happen for lexed input; keep every result finite regardless
    }
    return value;
}

template <typename T>
T prefixValue(QStringView text) {
    constexpr bool floating = std::is_floating_point_v<T>;
    // White space is always skipped here, and anything after the number is ignored: " 12abc" gives
    // 12, while "abc", "" and "-" give 0.
    const Lexed lexed = lex(text, skipFrom(text, 0, Skip::WhiteSpace), floating);
    if (!lexed.found) return T(0);
    if constexpr (floating) return floatingOf<T>(lexed);
    else return integerOf<T>(lexed);
}

template <typename T>
bool scanClean(QStringView text, T* value, Skip skip) {
    constexpr bool floating = std::is_floating_point_v<T>;
    const Lexed lexed = lex(text, skipFrom(text, 0, skip), floating);
    // A text with no number, such as an empty one, is never clean; "12%" is clean with
    // PercentSign, but "12 %" is not.
    if (!lexed.found || skipFrom(text, lexed.end, skip) != text.size()) return false;
    if (value) {
        if constexpr (floating) *value = floatingOf<T>(lexed);
        else *value = integerOf<T>(lexed);
    }
    return true;
}

template <typename T>
QString shortestText(T value) {
    if (value == T(0)) return QStringLiteral("0");  // also turns -0 into "0"
    std::array<char, 64> buffer{};
    const T magnitude = std::abs(value);
    // Magnitudes from 1e-4 up to 1e15 are written in fixed notation, so 0.5 gives "0.5"; outside
    // that range the shortest form may use an exponent.
    const bool plain = magnitude >= T(1e-4) && magnitude < T(1e15);
    const auto result = plain
        ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed)
        : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (result.ec != std::errc()) return QStringLiteral("0");
    return QString::fromLatin1(buffer.data(), qsizetype(result.ptr - buffer.data()));
}

}  // namespace

qint32 intValue(QStringView text) { return prefixValue<qint32>(text); }
qint64 integerValue(QStringView text) { return prefixValue<qint64>(text); }
float floatValue(QStringView text) { return prefixValue<float>(text); }
double doubleValue(QStringView text) { return prefixValue<double>(text); }

bool scanInt(QStringView text, qint32* value, Skip skip) { return scanClean(text, value, skip); }
bool scanInteger(QStringView text, qint64* value, Skip skip) { return scanClean(text, value, skip); }
bool scanFloat(QStringView text, float* value, Skip skip) { return scanClean(text, value, skip); }
bool scanDouble(QStringView text, double* value, Skip skip) { return scanClean(text, value, skip); }

QString integerText(qint64 value) { return QString::number(value); }
QString floatText(float value) { return shortestText(value); }
QString doubleText(double value) { return shortestText(value); }

QString fixedText(double value, int decimals) {
    // With at most 100 decimals, 309 integer digits plus sign and point stay within the
    // 420-character buffer.
    decimals = std::clamp(decimals, 0, 100);
    // The largest double has 309 integer digits; add sign, point and decimals.
    std::array<char, 420> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    // A conversion failure yields an empty string, not "0".
    if (result.ec != std::errc()) return QString();
    return QString::fromLatin1(buffer.data(), qsizetype(result.ptr - buffer.data()));
}

}  // namespace NumberText
