#pragma once
// The RTF control words that the reader acts on, looked up by name. Words not listed are ignored by the
// reader (or skip their group when marked with \*). The table is built once and read-only; any thread.

#include <QByteArray>
#include <optional>

enum class RTFWord {
    // destinations
    FontTable, ColorTable, SkipDestination, Picture, ShapePicture, Attachment, Object, ObjectResult,
    FieldResult, UnicodePair, UnicodeAlternate, ListText,
    // document
    Ansi, Mac, Pc, Pca, AnsiCodePage, DefaultFont, DefaultTab,
    // font table
    FontFamilyNil, FontFamilyRoman, FontFamilySwiss, FontFamilyModern, FontFamilyScript, FontFamilyDecor,
    FontFamilyTech, FontCharset, FontCodePage,
    // colour table
    Red, Green, Blue,
    // characters
    Plain, Font, FontSize, Bold, Italic, Underline, UnderlineDotted, UnderlineDashed, UnderlineWave,
    UnderlineNone, Strike, Foreground, Background, Superscript, Subscript, NoSuperSub, Caps, SmallCaps, Hidden,
    UnicodeSkip, Unicode,
    // paragraphs
    ParagraphDefault, AlignLeft, AlignRight, AlignCenter, AlignJustify, LeftIndent, RightIndent, FirstIndent,
    SpaceBefore, SpaceAfter, LineSpacing, LineMultiple, InTable, TableLevel, PageBreakBefore, TabStop,
    TabRight, TabCenter, TabDecimal,
    // special characters and breaks
    Paragraph, Section, Line, Tab, Page, EmDash, EnDash, EmSpace, EnSpace, QuarterSpace, Bullet, LeftQuote,
    RightQuote, LeftDoubleQuote, RightDoubleQuote, ZeroWidthJoiner, ZeroWidthNonJoiner, LeftToRightMark,
    RightToLeftMark, NestedCell, NestedRow,
    // tables (the padding words in this order: the cell's four sides, their units, then the row's; sides in
    // RTFPadding::Side order)
    RowDefaults, CellRightEdge, Cell, Row, CellBorder, CellMergeFirst, CellMerge, CellColumnFirst, CellColumnMerge,
    CellBackground, CellPattern, CellShading, CellPaddingTop, CellPaddingLeft, CellPaddingBottom, CellPaddingRight,
    CellPaddingTopUnit, CellPaddingLeftUnit, CellPaddingBottomUnit, CellPaddingRightUnit, RowPaddingTop,
    RowPaddingLeft, RowPaddingBottom, RowPaddingRight, RowPaddingTopUnit, RowPaddingLeftUnit, RowPaddingBottomUnit,
    RowPaddingRightUnit, RowGap,
    // pictures and attachments
    PNGBlip, JPEGBlip, OtherPicture, PictureGoalWidth, PictureGoalHeight, PictureScaleX, PictureScaleY,
    AttachmentWidth, AttachmentHeight,
    // shapes (\shp): their instance, frame and the picture property
    ShapeInstance, ShapeLeft, ShapeTop, ShapeRight, ShapeBottom, ShapePropertyName, ShapePropertyValue,
};

std::optional<RTFWord> LookUpRTFWord(const QByteArray& name);
