/*
 * Implements the two filtering bases and the kind classes built on them. Each base connects its
 * line edit's textEdited and returnPressed to textWasEdited and endEditing. A private m_editing
 * flag marks an open editing session: focus in and typing set it, and endEditing clears it.
 * textWasEdited applies filterWhileTyping before emitting controlTextDidChange, and endEditing
 * applies filterAtEnd before emitting controlTextDidEndEditing. The combo box follows whichever
 * line edit it currently has through attachLineEdit, which runs at construction, on child events
 * and on focus in. The kind classes only pass their NumberFieldKind to a base.
 */
#include "NumberFields.h"

#include <QChildEvent>
#include <QFocusEvent>

namespace {

// Replaces the text only when the rule changed it: setText moves the cursor and resets undo, which an
// unchanged text should not do.
void applyRule(QLineEdit* edit, const QString& filtered) {
    if (filtered != edit->text()) edit->setText(filtered);
}

// Focus moving to a popup (a context menu, the combo box's list) or to another window does not end editing.
bool focusChangeEndsEditing(const QFocusEvent* event) {
    return event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason;
}

}  // namespace

// ---- line edits -----------------------------------------------------------------------------------------

NumberFilterLineEdit::NumberFilterLineEdit(NumberFieldKind kind, QWidget* parent)
    : QLineEdit(parent), m_kind(kind) {
    // textEdited fires only for user edits, so the setText inside applyRule does not call
    // textWasEdited again and the filter never recurses.
    connect(this, &QLineEdit::textEdited, this, &NumberFilterLineEdit::textWasEdited);
    connect(this, &QLineEdit::returnPressed, this, &NumberFilterLineEdit::endEditing);
}

void NumberFilterLineEdit::textWasEdited() {
    // Typing reopens the session, so Return, then more typing, then a focus change ends editing
    // twice, once for each session.
    m_editing = true;
    applyRule(this, filterWhileTyping(m_kind, text()));
    emit controlTextDidChange();
}

void NumberFilterLineEdit::endEditing() {
    // Return clears the flag, so a focus-out that follows without typing returns here and emits
    // nothing a second time.
    if (!m_editing) return;
    m_editing = false;
    applyRule(this, filterAtEnd(m_kind, text()));
    emit controlTextDidEndEditing();
}

void NumberFilterLineEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Focus alone opens a session, so tabbing through a field without typing still applies the end
    // rule and emits when the focus leaves.
    m_editing = true;
}

void NumberFilterLineEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The base handler runs first; a focus move to a popup or another window keeps the session
    // open, and it ends on a later focus-out or Return.
    if (focusChangeEndsEditing(event)) endEditing();
}

// ---- combo boxes ----------------------------------------------------------------------------------------

NumberFilterComboBox::NumberFilterComboBox(NumberFieldKind kind, QWidget* parent)
    : QComboBox(parent), m_kind(kind) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // setEditable(true) above has already given the combo box its line edit, so it is connected
    // here.
    attachLineEdit();
}

void NumberFilterComboBox::attachLineEdit() {
    QLineEdit* edit = lineEdit();
    // Returns when there is no line edit (the combo box is not editable) or it is already
    // connected, so the repeated calls from childEvent and focusInEvent never connect the same
    // edit twice.
    if (!edit || edit == m_attached) return;
    // The previous edit's connections to this box are dropped so a replaced edit no longer drives
    // the filter; m_attached is a QPointer, so it is null when that edit was destroyed and nothing
    // is disconnected.
    if (m_attached) disconnect(m_attached, nullptr, this, nullptr);
    m_attached = edit;
    // Inline completion would rewrite the text behind the filter's back.
    edit->setCompleter(nullptr);
    connect(edit, &QLineEdit::textEdited, this, &NumberFilterComboBox::textWasEdited);
    connect(edit, &QLineEdit::returnPressed, this, &NumberFilterComboBox::endEditing);
}

void NumberFilterComboBox::childEvent(QChildEvent* event) {
    QComboBox::childEvent(event);
    // Child removal and other child events leave the connection alone.
    if (event->type() != QEvent::ChildAdded && event->type() != QEvent::ChildPolished) return;
    // A new line edit is added as a child before the combo box adopts it, so look again once that is done.
    attachLineEdit();
    // The queued call runs once control returns to the event loop; if the edit is attached by
    // then, it only reaches the early return.
    QMetaObject::invokeMethod(this, &NumberFilterComboBox::attachLineEdit, Qt::QueuedConnection);
}

void NumberFilterComboBox::textWasEdited() {
    m_editing = true;
    // lineEdit() is null when the combo box has been made non-editable; then nothing is filtered
    // and only the signal is emitted.
    if (QLineEdit* edit = lineEdit()) applyRule(edit, filterWhileTyping(m_kind, edit->text()));
    emit controlTextDidChange();
}

void NumberFilterComboBox::endEditing() {
    if (!m_editing) return;
    m_editing = false;
    if (QLineEdit* edit = lineEdit()) applyRule(edit, filterAtEnd(m_kind, edit->text()));
    emit controlTextDidEndEditing();
}

void NumberFilterComboBox::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    attachLineEdit();
    // A non-editable combo box opens no session, so its focus-out emits nothing.
    if (isEditable()) m_editing = true;
}

void NumberFilterComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    if (focusChangeEndsEditing(event)) endEditing();
}

// ---- the members ----------------------------------------------------------------------------------------

WholeNumberField::WholeNumberField(QWidget* parent) : NumberFilterLineEdit(NumberFieldKind::WholeNumber, parent) {}
NumberField::NumberField(QWidget* parent) : NumberFilterLineEdit(NumberFieldKind::Number, parent) {}
ZeroCountNumberField::ZeroCountNumberField(QWidget* parent)
    : NumberFilterLineEdit(NumberFieldKind::ZeroCount, parent) {}
StartDigitNumberField::StartDigitNumberField(QWidget* parent)
    : NumberFilterLineEdit(NumberFieldKind::StartDigit, parent) {}
PageCountNumberField::PageCountNumberField(QWidget* parent)
    : NumberFilterLineEdit(NumberFieldKind::PageCount, parent) {}
FileSizeNumberField::FileSizeNumberField(QWidget* parent)
    : NumberFilterLineEdit(NumberFieldKind::FileSize, parent) {}
ResolutionComboBox::ResolutionComboBox(QWidget* parent)
    : NumberFilterComboBox(NumberFieldKind::Resolution, parent) {}
FontSizeNumberField::FontSizeNumberField(QWidget* parent)
    : NumberFilterLineEdit(NumberFieldKind::FontSize, parent) {}
RotationAngleNumberField::RotationAngleNumberField(QWidget* parent)
    : NumberFilterLineEdit(NumberFieldKind::RotationAngle, parent) {}
ShadowBlurNumberField::ShadowBlurNumberField(QWidget* parent)
    : NumberFilterLineEdit(NumberFieldKind::ShadowBlur, parent) {}
ShadowXOffsetNumberField::ShadowXOffsetNumberField(QWidget* parent)
    : NumberFilterLineEdit(NumberFieldKind::ShadowXOffset, parent) {}
ShadowYOffsetNumberField::ShadowYOffsetNumberField(QWidget* parent)
    : NumberFilterLineEdit(NumberFieldKind::ShadowYOffset, parent) {}
PDFScaleNumberField::PDFScaleNumberField(QWidget* parent)
    : NumberFilterLineEdit(NumberFieldKind::PDFScale, parent) {}
CharSpaceField::CharSpaceField(QWidget* parent) : NumberFilterLineEdit(NumberFieldKind::CharSpace, parent) {}
ScaleComboBox::ScaleComboBox(QWidget* parent) : NumberFilterComboBox(NumberFieldKind::Scale, parent) {}
PageRangeNumberField::PageRangeNumberField(QWidget* parent)
    : NumberFilterLineEdit(NumberFieldKind::PageRange, parent) {}
ScaleFactorNumberField::ScaleFactorNumberField(QWidget* parent)
    : NumberFilterLineEdit(NumberFieldKind::ScaleFactor, parent) {}
