#pragma once
// The rules of the number-filtering fields, as pure functions of a field kind and its text.
//
// Each kind keeps its field numeric while the user types (filterWhileTyping, applied after every edit) and
// brings the value into range when editing ends (filterAtEnd). Both return the text the field should show;
// a result equal to the input means "leave the field alone". Numbers are read with NumberText (the text's
// number and the clean-number test) and written back as their shortest text.
//
// The numeric kinds share one mechanism: while typing, a clean number stays as typed, an empty text stays
// empty, and any other text is replaced by its number, or by the kind's floor when the number is out of
// range; when editing ends, a number below the kind's bound is replaced by the kind's end value. Scale and
// PageRange have rules of their own (see the .cpp).
//
// Pure functions; any thread.

#include <QString>

enum class NumberFieldKind {
    WholeNumber,     // 32-bit integer, not negative
    Number,          // double, not negative (the page-setup fields)
    ZeroCount,       // 64-bit integer, 0 or more
    StartDigit,      // float, 0 or more
    PageCount,       // 64-bit integer, 1 or more
    FileSize,        // float, at least 0.5 while typing, 0 when below 0.5 at the end
    Resolution,      // 64-bit integer, 1 or more (the downsampling resolution)
    FontSize,        // 64-bit integer, 1 or more
    RotationAngle,   // 64-bit integer, 0 or more
    ShadowBlur,      // 64-bit integer, 0 or more
    ShadowXOffset,   // 64-bit integer, -5000 or more; a lone "-" may be typed
    ShadowYOffset,   // as ShadowXOffset
    PDFScale,        // 64-bit integer percentage, "%" allowed around it; 1 or more
    CharSpace,       // double, not negative
    Scale,           // 64-bit integer percentage, "%" allowed around it; at most 6400
    PageRange,       // page lists such as "1-3,7"
    ScaleFactor,     // 64-bit integer, 10 or more
};

// The text after an edit of the field (the edit has already happened; `text` is the field's new text).
QString filterWhileTyping(NumberFieldKind kind, const QString& text);

// The text when editing of the field ends.
QString filterAtEnd(NumberFieldKind kind, const QString& text);
