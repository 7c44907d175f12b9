#pragma once
// The number-filtering fields: line edits and editable combo boxes that apply the rules of NumberFilters.h
// to what the user types.
//
// After every user edit (textEdited; not after setText) the text is filtered, replaced only when the filter
// changed it, and then controlTextDidChange() is emitted, so a receiver always reads the corrected text.
// When editing ends (Return or Enter, or the focus leaving the field other than to a popup or another
// window) the end rule is applied and controlTextDidEndEditing() is emitted. Editing ends once per editing
// session: Return followed by a focus change without further typing ends it only once.
//
// Programmatic changes (setText, setCurrentText, choosing from the list) are not filtered and emit nothing.
// Every class has a constructor taking the parent widget and a header named after the class, so each can
// be used as a promoted widget in Designer forms. The combo boxes are editable from construction, do not
// insert typed texts into their lists and do not complete typed texts; they filter whichever line edit
// they end up with, also one set later by setEditable or setLineEdit.
//
// Main thread only (widgets).

#include "NumberFilters.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

// Base of the filtering line edits.
class NumberFilterLineEdit : public QLineEdit {
    Q_OBJECT
public:
    NumberFieldKind kind() const { return m_kind; }

signals:
    void controlTextDidChange();
    void controlTextDidEndEditing();

protected:
    NumberFilterLineEdit(NumberFieldKind kind, QWidget* parent);
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void textWasEdited();
    void endEditing();

    NumberFieldKind m_kind;
    bool m_editing = false;
};

// Base of the filtering combo boxes: the same rules on the combo box's line edit.
class NumberFilterComboBox : public QComboBox {
    Q_OBJECT
public:
    NumberFieldKind kind() const { return m_kind; }

signals:
    void controlTextDidChange();
    void controlTextDidEndEditing();

protected:
    NumberFilterComboBox(NumberFieldKind kind, QWidget* parent);
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void attachLineEdit();
    void textWasEdited();
    void endEditing();

    NumberFieldKind m_kind;
    bool m_editing = false;
    QPointer<QLineEdit> m_attached;
};

class WholeNumberField : public NumberFilterLineEdit {
    Q_OBJECT
public:
    explicit WholeNumberField(QWidget* parent = nullptr);
};

class NumberField : public NumberFilterLineEdit {
    Q_OBJECT
public:
    explicit NumberField(QWidget* parent = nullptr);
};

class ZeroCountNumberField : public NumberFilterLineEdit {
    Q_OBJECT
public:
    explicit ZeroCountNumberField(QWidget* parent = nullptr);
};

class StartDigitNumberField : public NumberFilterLineEdit {
    Q_OBJECT
public:
    explicit StartDigitNumberField(QWidget* parent = nullptr);
};

class PageCountNumberField : public NumberFilterLineEdit {
    Q_OBJECT
public:
    explicit PageCountNumberField(QWidget* parent = nullptr);
};

class FileSizeNumberField : public NumberFilterLineEdit {
    Q_OBJECT
public:
    explicit FileSizeNumberField(QWidget* parent = nullptr);
};

class ResolutionComboBox : public NumberFilterComboBox {
    Q_OBJECT
public:
    explicit ResolutionComboBox(QWidget* parent = nullptr);
};

class FontSizeNumberField : public NumberFilterLineEdit {
    Q_OBJECT
public:
    explicit FontSizeNumberField(QWidget* parent = nullptr);
};

class RotationAngleNumberField : public NumberFilterLineEdit {
    Q_OBJECT
public:
    explicit RotationAngleNumberField(QWidget* parent = nullptr);
};

class ShadowBlurNumberField : public NumberFilterLineEdit {
    Q_OBJECT
public:
    explicit ShadowBlurNumberField(QWidget* parent = nullptr);
};

class ShadowXOffsetNumberField : public NumberFilterLineEdit {
    Q_OBJECT
public:
    explicit ShadowXOffsetNumberField(QWidget* parent = nullptr);
};

class ShadowYOffsetNumberField : public NumberFilterLineEdit {
    Q_OBJECT
public:
    explicit ShadowYOffsetNumberField(QWidget* parent = nullptr);
};

class PDFScaleNumberField : public NumberFilterLineEdit {
    Q_OBJECT
public:
    explicit PDFScaleNumberField(QWidget* parent = nullptr);
};

class CharSpaceField : public NumberFilterLineEdit {
    Q_OBJECT
public:
    explicit CharSpaceField(QWidget* parent = nullptr);
};

class ScaleComboBox : public NumberFilterComboBox {
    Q_OBJECT
public:
    explicit ScaleComboBox(QWidget* parent = nullptr);
};

class PageRangeNumberField : public NumberFilterLineEdit {
    Q_OBJECT
public:
    explicit PageRangeNumberField(QWidget* parent = nullptr);
};

class ScaleFactorNumberField : public NumberFilterLineEdit {
    Q_OBJECT
public:
    explicit ScaleFactorNumberField(QWidget* parent = nullptr);
};
