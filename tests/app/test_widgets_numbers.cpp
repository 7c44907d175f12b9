// Reading and writing numbers (NumberText), the number-filtering rules (NumberFilters) and the fields that
// apply them while the user types.
#include "NumberFields.h"
#include "NumberFilters.h"
#include "NumberText.h"

#include <QApplication>
#include <QFocusEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <ostream>

namespace {

// ---- reading ---------------------------------------------------------------------------------------------

struct ReadCase {
    // Each row gives the text, what the lenient readers return for the number at its start (int32,
    // int64, double), and whether the strict scans accept the whole text as an integer or a
    // double.
    const char* text;
    qint32 intValue;
    qint64 integerValue;
    double doubleValue;
    bool cleanInteger;
    bool cleanDouble;
};

// Lets the test framework print a failing row by its text instead of by raw bytes; it is found by
// argument-dependent lookup because it sits in the same namespace as ReadCase.
std::ostream& operator<<(std::ostream& os, const ReadCase& c) { return os << '"' << c.text << '"'; }

// Named limits for the saturating rows, where a number too large for the type reads as the type's
// extreme.
constexpr qint64 kI64Max = std::numeric_limits<qint64>::max();
constexpr qint64 kI64Min = std::numeric_limits<qint64>::min();
constexpr qint32 kI32Max = std::numeric_limits<qint32>::max();
constexpr qint32 kI32Min = std::numeric_limits<qint32>::min();

// A value-parameterised suite: PrefixAndCleanNumber runs once for each ReadCase listed in
// INSTANTIATE_TEST_SUITE_P below.
class NumberTextRead : public ::testing::TestWithParam<ReadCase> {};

// Puts the lenient readers and the strict scans side by side on one text. For "12abc" the readers
// still give 12, but both scans fail because "abc" is left over.
TEST_P(NumberTextRead, PrefixAndCleanNumber) {
    const ReadCase& c = GetParam();
    // The case texts are UTF-8 literals, and the no-break space row needs more than one byte.
    // Decoding them as Latin-1 would give different characters.
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(NumberText::intValue(text), c.intValue);
    EXPECT_EQ(NumberText::integerValue(text), c.integerValue);
    // An exact comparison: "2E-1" must read as the very double the literal 0.2 denotes, not merely
    // a close one.
    EXPECT_EQ(NumberText::doubleValue(text), c.doubleValue);
    EXPECT_EQ(NumberText::scanInteger(text), c.cleanInteger);
    EXPECT_EQ(NumberText::scanDouble(text), c.cleanDouble);
}

// Worked rows: "-27.25" gives -27 to the integer readers, which stop at the point, and -27.25 as a
// double; only scanDouble accepts it. "2147483648" is one past the int32 maximum, so it saturates
// to kI32Max but fits in int64. "1e400" saturates to DBL_MAX and "1e-400" underflows to 0, yet
// scanDouble accepts both. "150%" reads 150 but is not clean here, because only white space may
// surround the number by default.
INSTANTIATE_TEST_SUITE_P(
    Texts, NumberTextRead,
    ::testing::Values(
        // text                       int32    int64    double   clean int  clean double
        ReadCase{"12", 12, 12, 12.0, true, true},
        ReadCase{"12abc", 12, 12, 12.0, false, false},
        ReadCase{"", 0, 0, 0.0, false, false},
        ReadCase{"   ", 0, 0, 0.0, false, false},
        ReadCase{" \t12\n ", 12, 12, 12.0, true, true},
        ReadCase{"\u00a012", 12, 12, 12.0, true, true},  // no-break space is white space
        ReadCase{"+7", 7, 7, 7.0, true, true},
        ReadCase{"-", 0, 0, 0.0, false, false},
        ReadCase{".", 0, 0, 0.0, false, false},
        ReadCase{".5", 0, 0, 0.5, false, true},
        ReadCase{"5.", 5, 5, 5.0, false, true},
        ReadCase{"-27.25", -27, -27, -27.25, false, true},
        ReadCase{"1e3", 1, 1, 1000.0, false, true},
        ReadCase{"2E-1", 2, 2, 0.2, false, true},
        ReadCase{"1e", 1, 1, 1.0, false, false},    // an exponent needs digits
        ReadCase{"1e+", 1, 1, 1.0, false, false},
        ReadCase{"1,5", 1, 1, 1.0, false, false},   // no decimal comma, whatever the locale
        ReadCase{"0x10", 0, 0, 0.0, false, false},  // no hexadecimal
        ReadCase{"inf", 0, 0, 0.0, false, false},
        ReadCase{"-infinity", 0, 0, 0.0, false, false},
        ReadCase{"nan", 0, 0, 0.0, false, false},
        ReadCase{"NaN(1)", 0, 0, 0.0, false, false},
        ReadCase{"99999999999999999999", kI32Max, kI64Max, 1e20, true, true},
        ReadCase{"-99999999999999999999x", kI32Min, kI64Min, -1e20, false, false},
        ReadCase{"9223372036854775807", kI32Max, kI64Max, 9223372036854775807.0, true, true},
        ReadCase{"-9223372036854775808", kI32Min, kI64Min, -9223372036854775808.0, true, true},
        ReadCase{"2147483648", kI32Max, 2147483648LL, 2147483648.0, true, true},
        ReadCase{"1e400", 1, 1, DBL_MAX, false, true},
        ReadCase{"-1e400", -1, -1, -DBL_MAX, false, true},
        ReadCase{"1e-400", 1, 1, 0.0, false, true},
        ReadCase{"0.000000000000000000000000000000000000000000000000000000001e-99999999999999999999", 0, 0, 0.0,
                 false, true},
        ReadCase{"150%", 150, 150, 150.0, false, false}));

// The float readers clamp at FLT_MAX, not DBL_MAX: 1e39 fits a double but exceeds the float range.
// Trailing junk ("x") still gives the clamped value.
TEST(NumberTextTest, FloatSaturatesToItsOwnRange) {
    EXPECT_EQ(NumberText::floatValue(u"1e39"), FLT_MAX);
    EXPECT_EQ(NumberText::floatValue(u"-1e39x"), -FLT_MAX);
    // The out-parameter starts at 0 and holds 0.2f after the clean scan. The failing scan of
    // "0.2x" must then leave it at 0.2f, not overwrite it.
    float value = 0;
    EXPECT_TRUE(NumberText::scanFloat(u" 0.2 ", &value));
    EXPECT_EQ(value, 0.2f);
    EXPECT_FALSE(NumberText::scanFloat(u"0.2x", &value));
    EXPECT_EQ(value, 0.2f);  // left alone on failure
}

// Skip::PercentSign lets percent signs lead and trail the digits but then refuses white space.
// Skip::WhiteSpace refuses '%'. A lone "%" fails because there are no digits.
TEST(NumberTextTest, PercentSignsAreSkippedInsteadOfWhiteSpace) {
    using NumberText::Skip;
    qint64 value = 0;
    EXPECT_TRUE(NumberText::scanInteger(u"150%", &value, Skip::PercentSign));
    EXPECT_EQ(value, 150);
    EXPECT_TRUE(NumberText::scanInteger(u"%%150%", &value, Skip::PercentSign));
    EXPECT_FALSE(NumberText::scanInteger(u" 150", &value, Skip::PercentSign));
    EXPECT_FALSE(NumberText::scanInteger(u"150 %", &value, Skip::PercentSign));
    EXPECT_FALSE(NumberText::scanInteger(u"%", &value, Skip::PercentSign));
    EXPECT_FALSE(NumberText::scanInteger(u"150%", &value, Skip::WhiteSpace));
    // The text's number does not skip percent signs: only white space leads.
    EXPECT_EQ(NumberText::integerValue(u"%150"), 0);
}

// ---- writing ---------------------------------------------------------------------------------------------

TEST(NumberTextTest, ShortestTextsReadBackAsTheSameValue) {
    // Shortest texts: 12.0 loses its ".0", -0.0 loses its sign, and very large or very small
    // values switch to exponent form with at least two exponent digits ("1e+20", "1e-05").
    EXPECT_EQ(NumberText::doubleText(12.0), "12");
    EXPECT_EQ(NumberText::doubleText(27.2), "27.2");
    EXPECT_EQ(NumberText::doubleText(0.5), "0.5");
    EXPECT_EQ(NumberText::doubleText(-0.0), "0");
    EXPECT_EQ(NumberText::doubleText(0.0001), "0.0001");
    EXPECT_EQ(NumberText::doubleText(123456789012.5), "123456789012.5");
    EXPECT_EQ(NumberText::doubleText(1e20), "1e+20");
    EXPECT_EQ(NumberText::doubleText(1e-5), "1e-05");
    EXPECT_EQ(NumberText::floatText(1.1f), "1.1");
    EXPECT_EQ(NumberText::floatText(0.5f), "0.5");
    // INT64_MIN is the one int64 whose magnitude has no positive int64, so it checks that writing
    // never negates the value.
    EXPECT_EQ(NumberText::integerText(kI64Min), "-9223372036854775808");

    // Round trip: each value is written by doubleText and scanned back, and must compare equal.
    // The cases include 0.1 + 0.2, whose result is not 0.3, the smallest subnormal 5e-324,
    // DBL_MAX, and values near 1e15, where too few digits would land on a neighbouring double.
    for (double v : {0.1 + 0.2, 1.0 / 3.0, 595.2755905511812, DBL_MAX, -DBL_MIN, 5e-324, 1e15, 999999999999999.9}) {
        double back = 0;
        ASSERT_TRUE(NumberText::scanDouble(NumberText::doubleText(v), &back)) << v;
        EXPECT_EQ(back, v);
    }
    // As a float, 16777217.0f is stored as 16777216, past the range where every integer fits. It
    // must still read back as that same float.
    for (float v : {0.1f, 1.0f / 3.0f, FLT_MAX, 16777217.0f}) {
        float back = 0;
        ASSERT_TRUE(NumberText::scanFloat(NumberText::floatText(v), &back)) << v;
        EXPECT_EQ(back, v);
    }
}

// fixedText rounds the stored binary value. Exact ties (0.125, 0.5, 1024.5) go to the even digit,
// and 2.675, stored slightly low, goes down to 2.67.
TEST(NumberTextTest, FixedTextRoundsLikeTheCLibrary) {
    EXPECT_EQ(NumberText::fixedText(0.125, 2), "0.12");  // tie on an exact binary value: to even
    EXPECT_EQ(NumberText::fixedText(2.675, 2), "2.67");  // 2.675 is slightly below in binary
    EXPECT_EQ(NumberText::fixedText(0.5, 0), "0");
    EXPECT_EQ(NumberText::fixedText(1024.5, 0), "1024");
    EXPECT_EQ(NumberText::fixedText(595.2755905511812, 2), "595.28");
    EXPECT_EQ(NumberText::fixedText(72.0, 2), "72.00");
    // A tiny negative value keeps its sign after rounding to zero digits: "-0.00".
    EXPECT_EQ(NumberText::fixedText(-0.001, 2), "-0.00");
    // DBL_MAX has 309 integer digits; with the point and two decimals that makes 312 characters,
    // so fixedText never falls back to exponent form.
    EXPECT_EQ(NumberText::fixedText(DBL_MAX, 2).size(), 309 + 3);
}

// ---- filtering rules ---------------------------------------------------------------------------------------

struct FilterCase {
    // kind picks the rules. whileTyping is filterWhileTyping applied to text, and atEnd is
    // filterAtEnd applied to that result, not to the raw text.
    NumberFieldKind kind;
    const char* text;
    const char* whileTyping;  // after the edit that produced `text`
    const char* atEnd;        // when editing ends with the filtered text
};

// The kind is printed as its number, since the enumeration has no stream operator here.
std::ostream& operator<<(std::ostream& os, const FilterCase& c) {
    return os << "kind " << int(c.kind) << " \"" << c.text << '"';
}

class NumberFilterRules : public ::testing::TestWithParam<FilterCase> {};

// The two filters are chained the way a field applies them: every edit is filtered, then the end
// rule runs on whatever survived typing.
TEST_P(NumberFilterRules, WhileTypingAndAtEnd) {
    const FilterCase& c = GetParam();
    const QString typed = filterWhileTyping(c.kind, QString::fromUtf8(c.text));
    EXPECT_EQ(typed, QString::fromUtf8(c.whileTyping));
    EXPECT_EQ(filterAtEnd(c.kind, typed), QString::fromUtf8(c.atEnd));
}

using K = NumberFieldKind;

// Typing keeps partial input that the end rule later corrects. Under Number, "-5" survives typing
// and ends as "0", while "-3x" already becomes "0" during typing. Under PageCount, "0" survives
// typing and ends as "1". Under ShadowXOffset, "-6000" survives typing and ends at -5000. Under
// Scale, "7000" is cut to 6400 at once.
INSTANTIATE_TEST_SUITE_P(
    Kinds, NumberFilterRules,
    ::testing::Values(
        FilterCase{K::Number, "12a", "12", "12"},
        FilterCase{K::Number, "abc", "0", "0"},
        FilterCase{K::Number, "", "", ""},
        FilterCase{K::Number, "-5", "-5", "0"},
        FilterCase{K::Number, "-", "0", "0"},
        FilterCase{K::Number, "-3x", "0", "0"},
        FilterCase{K::Number, "12.", "12.", "12."},
        FilterCase{K::Number, "27.2", "27.2", "27.2"},
        FilterCase{K::Number, "nan", "0", "0"},
        FilterCase{K::Number, "inf", "0", "0"},
        FilterCase{K::Number, "1.5.", "1.5", "1.5"},
        FilterCase{K::WholeNumber, "12.5", "12", "12"},
        FilterCase{K::WholeNumber, "-4", "-4", "0"},
        FilterCase{K::WholeNumber, "3000000000x", "2147483647", "2147483647"},
        FilterCase{K::ZeroCount, "0x", "0", "0"},
        FilterCase{K::ZeroCount, "-2", "-2", "0"},
        FilterCase{K::ZeroCount, "-2x", "0", "0"},
        FilterCase{K::StartDigit, "1.5x", "1.5", "1.5"},
        FilterCase{K::StartDigit, "-1", "-1", "0"},
        FilterCase{K::StartDigit, "", "", ""},
        FilterCase{K::PageCount, "0", "0", "1"},
        FilterCase{K::PageCount, "", "", "1"},
        FilterCase{K::PageCount, "0x", "1", "1"},
        FilterCase{K::PageCount, "5", "5", "5"},
        FilterCase{K::FileSize, "0.2x", "0.5", "0.5"},
        FilterCase{K::FileSize, "0.2", "0.2", "0"},
        FilterCase{K::FileSize, "", "", "0"},
        FilterCase{K::FileSize, "1.5MB", "1.5", "1.5"},
        FilterCase{K::Resolution, "", "", "1"},
        FilterCase{K::Resolution, "0", "0", "1"},
        FilterCase{K::Resolution, "300dpi", "300", "300"},
        FilterCase{K::Resolution, "-", "1", "1"},
        FilterCase{K::FontSize, "12pt", "12", "12"},
        FilterCase{K::FontSize, "0", "0", "1"},
        FilterCase{K::RotationAngle, "", "", "0"},
        FilterCase{K::RotationAngle, "-90", "-90", "0"},
        FilterCase{K::RotationAngle, "45°", "45", "45"},
        FilterCase{K::RotationAngle, "-5x", "0", "0"},
        FilterCase{K::ShadowBlur, "3px", "3", "3"},
        FilterCase{K::ShadowBlur, "0", "0", "0"},
        FilterCase{K::ShadowXOffset, "-", "-", "-"},
        FilterCase{K::ShadowXOffset, "-6000", "-6000", "-5000"},
        FilterCase{K::ShadowXOffset, "-7000a", "-5000", "-5000"},
        FilterCase{K::ShadowXOffset, "12a", "12", "12"},
        FilterCase{K::ShadowXOffset, "", "", ""},
        FilterCase{K::ShadowYOffset, "-", "-", "-"},
        FilterCase{K::ShadowYOffset, "-4999", "-4999", "-4999"},
        FilterCase{K::ShadowYOffset, "-5000", "-5000", "-5000"},
        FilterCase{K::PDFScale, "150%", "150%", "150%"},
        FilterCase{K::PDFScale, " 150", "150", "150"},
        FilterCase{K::PDFScale, "0%", "0%", "1"},
        FilterCase{K::PDFScale, "abc", "1", "1"},
        FilterCase{K::PDFScale, "", "", "1"},
        FilterCase{K::CharSpace, "1.5pt", "1.5", "1.5"},
        FilterCase{K::CharSpace, "-0.5", "-0.5", "0"},
        FilterCase{K::CharSpace, "x", "0", "0"},
        FilterCase{K::Scale, "7000", "6400", "6400"},
        FilterCase{K::Scale, "250%", "250%", "250%"},
        FilterCase{K::Scale, "0", "0", "0"},
        FilterCase{K::Scale, "-5", "-5", "-5"},
        FilterCase{K::Scale, "7000x", "6400", "6400"},
        FilterCase{K::Scale, "x", "1", "1"},
        FilterCase{K::Scale, "0x", "1", "1"},
        FilterCase{K::Scale, " 150", "150", "150"},
        FilterCase{K::Scale, "", "", ""},
        FilterCase{K::PageRange, "1-3,5", "1-3,5", "1-3,5"},
        FilterCase{K::PageRange, "1,,", "1,", "1,"},
        FilterCase{K::PageRange, "a1", "", ""},
        FilterCase{K::PageRange, "1-3 x", "1-3", "1-3"},
        FilterCase{K::PageRange, "-", "", ""},
        FilterCase{K::PageRange, ",", "", ""},
        FilterCase{K::PageRange, "1-", "1-", "1-"},
        FilterCase{K::PageRange, "1--", "1-", "1-"},
        FilterCase{K::PageRange, "1-,", "1-", "1-"},
        FilterCase{K::PageRange, "1,-", "1,", "1,"},
        FilterCase{K::PageRange, " 2", "2", "2"},
        FilterCase{K::PageRange, "1,,2", "1,,2", "1,,2"},  // pasted: only the end is tested
        FilterCase{K::PageRange, "", "", ""},
        FilterCase{K::ScaleFactor, "5", "5", "10"},
        FilterCase{K::ScaleFactor, "9", "9", "10"},
        FilterCase{K::ScaleFactor, "10", "10", "10"},
        FilterCase{K::ScaleFactor, "5x", "10", "10"},
        FilterCase{K::ScaleFactor, "25%", "25", "25"},
        FilterCase{K::ScaleFactor, "", "", "10"}));

// ---- the fields --------------------------------------------------------------------------------------------

TEST(NumberFieldsTest, TypingIsFilteredBeforeEachChangeIsReported) {
    // A plain NumberField uses the Number kind, so the rows above for K::Number predict what it
    // shows.
    NumberField field;
    QStringList seen;
    // Records the field's text at each change report, so the list shows what the user saw after
    // every keystroke.
    QObject::connect(&field, &NumberField::controlTextDidChange, &field, [&] { seen.append(field.text()); });
    QSignalSpy ended(&field, &NumberField::controlTextDidEndEditing);

    // Three keystrokes give three reports. The 'a' is dropped before the third, so "12" appears
    // twice.
    QTest::keyClicks(&field, "12a");
    EXPECT_EQ(field.text(), "12");
    EXPECT_EQ(seen, (QStringList{"1", "12", "12"}));  // once per keystroke, always the corrected text

    field.clear();
    seen.clear();
    // The lone '-' is filtered to "0" at once. The '5' then lands after it, and the leading zero
    // stays because only the end rule tidies numbers.
    QTest::keyClicks(&field, "-5");
    EXPECT_EQ(seen, (QStringList{"0", "05"}));  // a lone minus sign becomes 0 at once
    // Neither Return nor a focus loss happened, so editing has not ended.
    EXPECT_EQ(ended.count(), 0);
}

TEST(NumberFieldsTest, EditingEndsOnReturnOrFocusLossOnce) {
    NumberField field;
    QSignalSpy ended(&field, &NumberField::controlTextDidEndEditing);
    field.setText("-5");  // programmatic: neither filtered nor reported
    EXPECT_EQ(field.text(), "-5");
    // Return on text set by code ends nothing: only an edit by the user starts an editing session.
    QTest::keyClick(&field, Qt::Key_End);
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(ended.count(), 0);  // nothing was edited yet

    // The '5' goes after the cursor moved by Key_End. A minus sign followed by digits survives
    // typing under the Number kind.
    QTest::keyClicks(&field, "5");
    EXPECT_EQ(field.text(), "-55");
    QTest::keyClick(&field, Qt::Key_Return);
    // Return applies the end rule, turning the negative text into "0", and reports the end once.
    EXPECT_EQ(field.text(), "0");
    EXPECT_EQ(ended.count(), 1);

    // Losing focus by Tab after Return reports nothing more, because the session closed at Return.
    QFocusEvent tabOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&field, &tabOut);
    EXPECT_EQ(ended.count(), 1);  // already ended by Return

    // Typing 'x' opens a new session. Focus moving to a popup keeps it open; the later Tab closes
    // it.
    QTest::keyClicks(&field, "x");
    QFocusEvent toPopup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(&field, &toPopup);
    EXPECT_EQ(ended.count(), 1);  // a context menu does not end editing
    QApplication::sendEvent(&field, &tabOut);
    EXPECT_EQ(ended.count(), 2);
}

// Backspace empties the field while typing. At focus loss, the PageCount end rule fills the empty
// field with "1".
TEST(NumberFieldsTest, PageCountFieldFillsAnEmptiedFieldWhenEditingEnds) {
    PageCountNumberField field;
    QTest::keyClicks(&field, "7");
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), "");
    QFocusEvent tabOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&field, &tabOut);
    EXPECT_EQ(field.text(), "1");
}

TEST(NumberFieldsTest, ResolutionComboBoxFiltersItsLineEditAndInsertsNothing) {
    ResolutionComboBox box;
    box.addItems({"72", "150", "300"});
    // Clears the selection and the edit text, so typing starts from an empty line edit rather than
    // an item's text.
    box.setCurrentIndex(-1);
    box.setEditText(QString());
    QSignalSpy changed(&box, &ResolutionComboBox::controlTextDidChange);
    QSignalSpy ended(&box, &ResolutionComboBox::controlTextDidEndEditing);

    // Each of the three keystrokes is reported. The combo box's completion must not extend "30" to
    // the "300" item.
    QTest::keyClicks(&box, "30x");
    EXPECT_EQ(box.currentText(), "30");  // no completion to "300", the letter dropped
    EXPECT_EQ(changed.count(), 3);

    box.setEditText(QString());
    QTest::keyClicks(&box, "0");
    // "0" raised to "1" at Return follows the Resolution end rule. The unchanged count shows the
    // box added no item for the typed value.
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(box.currentText(), "1");
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(box.count(), 3);

    // A form that switches editing off and on again gives the box a new line edit; it is filtered too.
    box.setEditable(false);
    box.setEditable(true);
    QCoreApplication::processEvents();
    box.setEditText(QString());
    QTest::keyClicks(&box, "96dpi");
    EXPECT_EQ(box.currentText(), "96");
}

// Each field class is default-constructed as a temporary and checked against exactly one kind, so
// the rule table above covers what every field does.
TEST(NumberFieldsTest, EveryMemberAppliesItsOwnKind) {
    EXPECT_EQ(WholeNumberField().kind(), K::WholeNumber);
    EXPECT_EQ(NumberField().kind(), K::Number);
    EXPECT_EQ(ZeroCountNumberField().kind(), K::ZeroCount);
    EXPECT_EQ(StartDigitNumberField().kind(), K::StartDigit);
    EXPECT_EQ(PageCountNumberField().kind(), K::PageCount);
    EXPECT_EQ(FileSizeNumberField().kind(), K::FileSize);
    EXPECT_EQ(ResolutionComboBox().kind(), K::Resolution);
    EXPECT_EQ(FontSizeNumberField().kind(), K::FontSize);
    EXPECT_EQ(RotationAngleNumberField().kind(), K::RotationAngle);
    EXPECT_EQ(ShadowBlurNumberField().kind(), K::ShadowBlur);
    EXPECT_EQ(ShadowXOffsetNumberField().kind(), K::ShadowXOffset);
    EXPECT_EQ(ShadowYOffsetNumberField().kind(), K::ShadowYOffset);
    EXPECT_EQ(PDFScaleNumberField().kind(), K::PDFScale);
    EXPECT_EQ(CharSpaceField().kind(), K::CharSpace);
    EXPECT_EQ(ScaleComboBox().kind(), K::Scale);
    EXPECT_EQ(PageRangeNumberField().kind(), K::PageRange);
    EXPECT_EQ(ScaleFactorNumberField().kind(), K::ScaleFactor);
}

}  // namespace
