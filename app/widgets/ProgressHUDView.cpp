/*
 * Builds the overlay as a vertical layout whose two stretches centre the spinner and message line.
 * The part setters swap a widget in at its old layout slot. An event filter on the covered widget
 * re-runs the geometry sync on each resize, move or show. The slots switch the parts' visibility
 * and then show or hide the overlay. paintEvent draws the vignette.
 */
#include "ProgressHUDView.h"

#include "ProgressSpinner.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <algorithm>

ProgressHUDView::ProgressHUDView(QWidget* parent) : QWidget(parent) {
    m_layout = new QVBoxLayout(this);
    m_layout->addStretch(1);
    // The parts are inserted between these: the spinner at index 1 gives [stretch, spinner,
    // stretch], then the message at count() - 1 = 2 gives [stretch, spinner, message, stretch].
    m_layout->addStretch(1);

    auto* spinner = new ProgressSpinner(this);
    spinner->setObjectName(QStringLiteral("spinProgressIndicator"));
    setSpinProgressIndicator(spinner);

    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("messageTextField"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    setMessageTextField(label);

    hide();
    update();
}

void ProgressHUDView::setSpinProgressIndicator(ProgressSpinner* spinner) {
    // Without this early return, passing the current spinner would make `old` equal the new one
    // and delete it below.
    if (spinner == m_spinner) return;
    ProgressSpinner* old = m_spinner;
    if (spinner) {
        spinner->setParent(this);
        spinner->hide();
        spinner->stopAnimation();
        // replaceWidget keeps the old part's slot, so a replacement appears where the old one was.
        if (old) m_layout->replaceWidget(old, spinner);
        else m_layout->insertWidget(1, spinner, 0, Qt::AlignHCenter);  // between the stretches, above the message
    }
    m_spinner = spinner;
    delete old;
}

void ProgressHUDView::setMessageTextField(QLabel* label) {
    if (label == m_message) return;
    QLabel* old = m_message;
    if (label) {
        label->setParent(this);
        label->hide();
        if (old) m_layout->replaceWidget(old, label);
        else m_layout->insertWidget(m_layout->count() - 1, label);  // last before the bottom stretch
    }
    m_message = label;
    delete old;
}

void ProgressHUDView::setCoveredWidget(QWidget* widget) {
    // m_covered is a QPointer, so a covered widget that was already destroyed reads as null here
    // and is skipped.
    if (m_covered) m_covered->removeEventFilter(this);
    m_covered = widget;
    if (widget) {
        widget->installEventFilter(this);
        followCoveredWidget();
    }
}

void ProgressHUDView::followCoveredWidget() {
    QWidget* target = m_covered;
    QWidget* parent = parentWidget();
    if (!target || !parent) return;
    // A covered widget at (10, 20) in the parent gives the geometry (10, 20) with the covered
    // widget's size; when the view sits inside the covered widget itself, its rect starting at (0,
    // 0) is used instead.
    if (target == parent) setGeometry(target->rect());
    else setGeometry(QRect(target->mapTo(parent, QPoint(0, 0)), target->size()));
}

bool ProgressHUDView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_covered && (event->type() == QEvent::Resize || event->type() == QEvent::Move ||
                                 event->type() == QEvent::Show))
        followCoveredWidget();
    // The base result is returned, so the covered widget still receives every event.
    return QWidget::eventFilter(watched, event);
}

void ProgressHUDView::showOnTop() {
    followCoveredWidget();
    show();
    // Raising after show keeps the overlay above any sibling added after it.
    raise();
    update();
}

void ProgressHUDView::StartAddSpinning() {
    if (m_spinner) {
        m_spinner->startAnimation();
        m_spinner->show();
    }
    if (m_message) m_message->show();
    showOnTop();
}

void ProgressHUDView::StopAddSpinning() {
    hide();
    update();
    if (m_spinner) {
        m_spinner->stopAnimation();
        m_spinner->hide();
    }
    if (m_message) m_message->show();
}

void ProgressHUDView::SetMessageString(const QString& message) {
    if (m_spinner) {
        m_spinner->stopAnimation();
        m_spinner->hide();
    }
    if (m_message) {
        m_message->setText(message);
        m_message->show();
    }
    showOnTop();
}

void ProgressHUDView::removeMessageString() {
    if (m_message) m_message->hide();
    hide();
    update();
}

void ProgressHUDView::paintEvent(QPaintEvent*) {
    // The gradient is laid out on the whole widget, whatever part the repaint asks for.
    const qreal w = width();
    const qreal h = height();
    const QPointF centre(w * 0.5, h * 0.5);
    // For a 400 x 300 view the centre is (200, 150) and the radius is 400; a corner lies 250 away,
    // so its alpha is 0.75 × 250 / 400 ≈ 0.47. The half-diagonal is always shorter than max(w, h),
    // so the full 0.75 is never reached inside the widget.
    QRadialGradient gradient(centre, float(std::max(w, h)));
    gradient.setColorAt(0.0, QColor::fromRgbF(0, 0, 0, 0));
    gradient.setColorAt(1.0, QColor::fromRgbF(0, 0, 0, 0.75));
    gradient.setSpread(QGradient::PadSpread);
    QPainter painter(this);
    painter.fillRect(rect(), gradient);
}
