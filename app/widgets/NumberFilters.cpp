#include "NumberFilters.h"

#include "NumberText.h"

#include <algorithm>

namespace {

using NumberText::Skip;

enum class Scalar { Int32, Int64, Float, Double };

// How a bound is compared with the text's number v.
enum class Compare {
    Greater,       // v > bound
    GreaterEqual,  // v >= bound
    Less,          // v < bound
    LessEqual,     // v <= bound
};

struct NumericRule {
    Scalar scalar;
    Skip skip;              // characters allowed around a clean number
    Compare keepWhen;       // while typing, a non-clean text becomes v when `v keepWhen typingBound` ...
    double typingBound;
    double typingFloor;     // ... and the floor otherwise
    Compare replaceWhen;    // at the end, v becomes endValue when `v replaceWhen endBound`
    double endBound;
    double endValue;
    bool loneMinusStays;    // a text that is exactly "-" stays while typing
};

bool compare(double v, Compare how, double bound) {
    switch (how) {
    case Compare::Greater: return v > bound;
    case Compare::GreaterEqual: return v >= bound;
    case Compare::Less: return v < bound;
    case Compare::LessEqual: return v <= bound;
    }
    return false;
}

// The text's number, kept in its own type so that setting it writes the same digits the field read.
struct Number {
    Scalar scalar;
    qint64 integer = 0;
    double real = 0;

    double compared() const { return scalar == Scalar::Int32 || scalar == Scalar::Int64 ? double(integer) : real; }

    QString text() const {
        switch (scalar) {
        case Scalar::Int32:
        case Scalar::Int64: return NumberText::integerText(integer);
        case Scalar::Float: return NumberText::floatText(float(real));
        case Scalar::Double: return NumberText::doubleText(real);
        }
        return QString();
    }
};

Number textNumber(Scalar scalar, const QString& text) {
    Number n{scalar};
    switch (scalar) {
    case Scalar::Int32: n.integer = NumberText::intValue(text); break;
    case Scalar::Int64: n.integer = NumberText::integerValue(text); break;
    case Scalar::Float: n.real = NumberText::floatValue(text); break;
    case Scalar::Double: n.real = NumberText::doubleValue(text); break;
    }
    return n;
}

bool isClean(Scalar scalar, Skip skip, const QString& text) {
    switch (scalar) {
    case Scalar::Int32: return NumberText::scanInt(text, nullptr, skip);
    case Scalar::Int64: return NumberText::scanInteger(text, nullptr, skip);
    case Scalar::Float: return NumberText::scanFloat(text, nullptr, skip);
    case Scalar::Double: return NumberText::scanDouble(text, nullptr, skip);
    }
    return false;
}

// The text of a constant (a floor or an end value) written as the kind writes its numbers. The constants
// are small integers or 0.5, so every type writes them exactly.
QString constantText(Scalar scalar, double value) {
    Number n{scalar};
    if (scalar == Scalar::Int32 || scalar == Scalar::Int64) n.integer = qint64(value);
    else n.real = value;
    return n.text();
}

constexpr auto WS = Skip::WhiteSpace;
constexpr auto PCT = Skip::PercentSign;
constexpr auto GT = Compare::Greater;
constexpr auto GE = Compare::GreaterEqual;
constexpr auto LT = Compare::Less;
constexpr auto LE = Compare::LessEqual;

// The rules of the numeric kinds (every kind except Scale and PageRange).
const NumericRule* numericRule(NumberFieldKind kind) {
    // Fields: scalar, skip, keepWhen, typingBound, typingFloor, replaceWhen, endBound, endValue, loneMinusStays.
    static const NumericRule wholeNumber{Scalar::Int32, WS, GT, 0, 0, LT, 0, 0, false};
    static const NumericRule number{Scalar::Double, WS, GT, 0, 0, LT, 0, 0, false};
    static const NumericRule zeroCount{Scalar::Int64, WS, GE, 0, 0, LT, 0, 0, false};
    static const NumericRule startDigit{Scalar::Float, WS, GE, 0, 0, LT, 0, 0, false};
    static const NumericRule pageCount{Scalar::Int64, WS, GT, 0, 1, LT, 1, 1, false};
    static const NumericRule fileSize{Scalar::Float, WS, GE, 0.5, 0.5, LT, 0.5, 0, false};
    static const NumericRule atLeastOne{Scalar::Int64, WS, GT, 0, 1, LT, 1, 1, false};
    static const NumericRule notNegative{Scalar::Int64, WS, GE, 0, 0, LE, 0, 0, false};
    static const NumericRule shadowOffset{Scalar::Int64, WS, GE, -5000, -5000, LE, -5000, -5000, true};
    static const NumericRule pdfScale{Scalar::Int64, PCT, GT, 0, 1, LE, 1, 1, false};
    static const NumericRule charSpace{Scalar::Double, WS, GT, 0, 0, LT, 0, 0, false};
    static const NumericRule scaleFactor{Scalar::Int64, WS, GE, 10, 10, LE, 9, 10, false};

    switch (kind) {
    case NumberFieldKind::WholeNumber: return &wholeNumber;
    case NumberFieldKind::Number: return &number;
    case NumberFieldKind::ZeroCount: return &zeroCount;
    case NumberFieldKind::StartDigit: return &startDigit;
    case NumberFieldKind::PageCount: return &pageCount;
    case NumberFieldKind::FileSize: return &fileSize;
    case NumberFieldKind::Resolution:
    case NumberFieldKind::FontSize: return &atLeastOne;
    case NumberFieldKind::RotationAngle:
    case NumberFieldKind::ShadowBlur: return &notNegative;
    case NumberFieldKind::ShadowXOffset:
    case NumberFieldKind::ShadowYOffset: return &shadowOffset;
    case NumberFieldKind::PDFScale: return &pdfScale;
    case NumberFieldKind::CharSpace: return &charSpace;
    case NumberFieldKind::ScaleFactor: return &scaleFactor;
    case NumberFieldKind::Scale:
    case NumberFieldKind::PageRange: return nullptr;
    }
    return nullptr;
}

QString numericWhileTyping(const NumericRule& rule, const QString& text) {
    if (rule.loneMinusStays && text == QStringLiteral("-")) return text;
    if (isClean(rule.scalar, rule.skip, text)) return text;
    if (text.isEmpty()) return text;
    const Number v = textNumber(rule.scalar, text);
    if (compare(v.compared(), rule.keepWhen, rule.typingBound)) return v.text();
    return constantText(rule.scalar, rule.typingFloor);
}

QString numericAtEnd(const NumericRule& rule, const QString& text) {
    const Number v = textNumber(rule.scalar, text);
    if (compare(v.compared(), rule.replaceWhen, rule.endBound)) return constantText(rule.scalar, rule.endValue);
    return text;
}

// Percentages up to 6400. A clean number (percent signs allowed) is only capped, without a lower bound;
// any other text becomes its number brought into 1...6400.
QString scaleWhileTyping(const QString& text) {
    constexpr qint64 kMaximum = 6400;
    const qint64 v = NumberText::integerValue(text);
    if (NumberText::scanInteger(text, nullptr, Skip::PercentSign))
        return v > kMaximum ? NumberText::integerText(kMaximum) : text;
    if (text.isEmpty()) return text;
    if (v < 1) return NumberText::integerText(1);
    return NumberText::integerText(std::min(v, kMaximum));
}

// Page lists: the leading run of digits, "-" and "," (after white space); a lone separator is dropped, and a
// separator typed right after another one is undone. Only the last two characters are looked at, so a
// pasted text keeps doubled separators inside it.
QString pageRangeWhileTyping(const QString& text) {
    auto inSet = [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'-' || c == u','; };
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace()) ++start;
    qsizetype end = start;
    while (end < text.size() && inSet(text[end])) ++end;
    QString run = text.mid(start, end - start);
    if (run.size() == 1 && (run == u"-" || run == u",")) return QString();
    if (run.size() >= 2) {
        const QStringView tail = QStringView(run).right(2);
        if (tail == u"--" || tail == u",," || tail == u"-," || tail == u",-") run.chop(1);
    }
    return run;
}

}  // namespace

QString filterWhileTyping(NumberFieldKind kind, const QString& text) {
    switch (kind) {
    case NumberFieldKind::Scale: return scaleWhileTyping(text);
    case NumberFieldKind::PageRange: return pageRangeWhileTyping(text);
    default: break;
    }
    const NumericRule* rule = numericRule(kind);
    return rule ? numericWhileTyping(*rule, text) : text;
}

QString filterAtEnd(NumberFieldKind kind, const QString& text) {
    const NumericRule* rule = numericRule(kind);
    return rule ? numericAtEnd(*rule, text) : text;  // Scale and PageRange keep their text
}
