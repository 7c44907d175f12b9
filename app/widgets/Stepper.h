#pragma once
// Stepper: a pair of small up and down arrows that holds a number, the companion of a number field.
//
// The value is a double within [minimum, maximum] (defaults 0 and 32000) and moves by `increment` (default
// 1) per click: up adds the increment, down subtracts it, and the result is clamped to the range (it does
// not wrap around). Values set from code are clamped the same way; NaN becomes the minimum. A value need not
// lie on the increment's grid: 27.2 steps to 28.2.
//
// clicked() is emitted after every step the user makes (a click, an auto-repeat step while an arrow is held,
// or the Up/Down key while the stepper has keyboard focus), also when the value was already at the end of
// the range; it is never emitted by setValue or the range setters. The arrows take no focus, so clicking
// them does not end the editing of a text field.
//
// Usable as a promoted widget in Designer forms. Main thread only.

#include <QWidget>

class QToolButton;

class Stepper : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue)
    Q_PROPERTY(double minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(double maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(double increment READ increment WRITE setIncrement)
public:
    explicit Stepper(QWidget* parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);

    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    double increment() const { return m_increment; }
    // A minimum above the maximum raises the maximum to it, and a maximum below the minimum lowers the
    // minimum; the value is clamped into the new range.
    void setMinimum(double minimum);
    void setMaximum(double maximum);
    void setIncrement(double increment);

    // The user's steps, also callable from code (they emit clicked()).
    void stepUp();
    void stepDown();

    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

signals:
    void clicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void step(double delta);
    double clamped(double value) const;

    double m_value = 0;
    double m_minimum = 0;
    double m_maximum = 32000;
    double m_increment = 1;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
};
