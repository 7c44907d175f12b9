/*
 * A timer advances a step counter modulo twelve and repaints. paintEvent draws twelve spokes,
 * rotated in 30-degree steps, whose opacity falls with each spoke's distance behind the current
 * step.
 */
#include "ProgressSpinner.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace {
constexpr int kSpokes = 12;
constexpr int kStepMilliseconds = 83;
}  // namespace

ProgressSpinner::ProgressSpinner(QWidget* parent) : QWidget(parent) {
    m_timer.setInterval(kStepMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The step wraps from 11 back to 0.
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

void ProgressSpinner::startAnimation() {
    if (!m_timer.isActive()) m_timer.start();
}

void ProgressSpinner::stopAnimation() { m_timer.stop(); }

QSize ProgressSpinner::sizeHint() const { return {32, 32}; }

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    const qreal outer = side / 2.0;
    const qreal inner = outer * 0.5;
    const QColor base = palette().color(QPalette::WindowText);
    QPen pen(base);
    // The width scales with the side but never drops below 1.5: a 32-pixel spinner gets 32 / 12 ≈
    // 2.67.
    pen.setWidthF(std::max<qreal>(1.5, side / 12.0));
    pen.setCapStyle(Qt::RoundCap);
    painter.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current step is brightest; the ones behind it fade out.
        const int age = (m_step - i + kSpokes) % kSpokes;
        QColor color = base;
        color.setAlphaF(base.alphaF() * (1.0f - 0.75f * float(age) / float(kSpokes - 1)));
        pen.setColor(color);
        painter.setPen(pen);
        painter.save();
        painter.rotate(i * 360.0 / kSpokes);
        // The outer end is pulled in by half the pen width so the round cap stays within the
        // radius.
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + pen.widthF() / 2));
        painter.restore();
    }
}
