#pragma once
// Reading numbers from texts and writing them back, independent of the locale.
//
// The window reads every number the user types through these functions: the number-filtering fields, the
// option checks before an export and the options panel. The grammar is the C locale's decimal notation only:
//
//     [skipped] [+|-] digits [. digits] [(e|E) [+|-] digits] [skipped]
//
// where the integer part or the fraction may be empty but not both (".5" and "5." are numbers, "." is not),
// and the exponent counts only when digits follow it ("2e" reads as 2 followed by "e"). Integers have no
// fraction or exponent. There is no "inf", "nan", hexadecimal or digit grouping: every value read is finite.
// Values beyond a type's range saturate to its largest (or smallest) value; floating values too small to
// represent become 0.
//
// Two ways of reading:
// - The text's number (intValue ... doubleValue): the number at the start of the text after leading white
//   space; what follows it is ignored ("12abc" is 12) and a text that does not begin with a number is 0.
// - A clean number (scanInt ... scanDouble): the whole text is one number, with nothing but skipped
//   characters before and after it. By default white space and line ends are skipped; with
//   Skip::PercentSign the percent sign is skipped instead, so "150%" is clean and " 150" is not.
//
// Writing:
// - integerText, floatText and doubleText give the shortest text that reads back as the same value ("12",
//   "27.2", "0.5"); plain decimals from 0.0001 up to 1e15, exponent form outside that range; never "-0".
// - fixedText(value, n) is printf's "%.nf" (ties round to even on the binary value, as the C library does).
//
// Pure functions of their arguments; any thread.

#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace NumberText {

// Characters that a clean-number test allows around the number.
enum class Skip {
    WhiteSpace,   // white space and line ends
    PercentSign,  // "%" (and no white space)
};

// The text's number: a prefix read after leading white space; 0 when the text does not begin with a number.
qint32 intValue(QStringView text);
qint64 integerValue(QStringView text);
float floatValue(QStringView text);
double doubleValue(QStringView text);

// Clean-number tests: true when the whole text is one number of the type (skipped characters around it
// allowed). On success *value (when given) receives the number; on failure it is left alone.
bool scanInt(QStringView text, qint32* value = nullptr, Skip skip = Skip::WhiteSpace);
bool scanInteger(QStringView text, qint64* value = nullptr, Skip skip = Skip::WhiteSpace);
bool scanFloat(QStringView text, float* value = nullptr, Skip skip = Skip::WhiteSpace);
bool scanDouble(QStringView text, double* value = nullptr, Skip skip = Skip::WhiteSpace);

// Shortest round-trip texts.
QString integerText(qint64 value);
QString floatText(float value);
QString doubleText(double value);

// printf's "%.<decimals>f"; decimals is limited to 0...100.
QString fixedText(double value, int decimals);

}  // namespace NumberText
