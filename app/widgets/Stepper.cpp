/*
 * Two auto-repeating arrow buttons call stepUp and stepDown. Every user step goes through step,
 * which clamps the new value and emits clicked. The range setters keep minimum ≤ maximum and
 * re-clamp the value, so the value always stays inside the range.
 */
#include "Stepper.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QToolButton* makeArrow(Qt::ArrowType arrow, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    // With zero margins and spacing, the two arrows make the stepper 18 x 24 pixels.
    button->setFixedSize(18, 12);
    button->setIconSize(QSize(8, 6));
    return button;
}

}  // namespace

Stepper::Stepper(QWidget* parent) : QWidget(parent) {
    m_up = makeArrow(Qt::UpArrow, this);
    m_up->setObjectName(QStringLiteral("stepperUpArrow"));
    m_down = makeArrow(Qt::DownArrow, this);
    m_down->setObjectName(QStringLiteral("stepperDownArrow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    connect(m_up, &QToolButton::clicked, this, &Stepper::stepUp);
    connect(m_down, &QToolButton::clicked, this, &Stepper::stepDown);
}

double Stepper::clamped(double value) const {
    // std::clamp compares with <, which is false for NaN, so without this a NaN would pass through
    // unchanged.
    if (std::isnan(value)) return m_minimum;
    return std::clamp(value, m_minimum, m_maximum);
}

void Stepper::setValue(double value) { m_value = clamped(value); }

void Stepper::setMinimum(double minimum) {
    // Ignoring NaN bounds keeps minimum ≤ maximum, which std::clamp requires.
    if (std::isnan(minimum)) return;
    m_minimum = minimum;
    // Range 0..10 with setMinimum(20) becomes 20..20, and the value becomes 20.
    m_maximum = std::max(m_maximum, minimum);
    m_value = clamped(m_value);
}

void Stepper::setMaximum(double maximum) {
    if (std::isnan(maximum)) return;
    m_maximum = maximum;
    m_minimum = std::min(m_minimum, maximum);
    m_value = clamped(m_value);
}

void Stepper::setIncrement(double increment) {
    // Infinite and NaN increments are ignored; a negative increment is accepted and makes the up
    // arrow subtract.
    if (std::isfinite(increment)) m_increment = increment;
}

void Stepper::step(double delta) {
    // With maximum 32000, value 31999.5 stepped up gives 32000.5, which is clamped to 32000;
    // clicked is still emitted.
    m_value = clamped(m_value + delta);
    emit clicked();
}

void Stepper::stepUp() { step(m_increment); }
void Stepper::stepDown() { step(-m_increment); }

void Stepper::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up: stepUp(); break;
    case Qt::Key_Down: stepDown(); break;
    // Other keys go to the base class and return without being accepted here.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}
