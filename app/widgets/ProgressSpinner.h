#pragma once
// ProgressSpinner: an indeterminate busy indicator, a ring of twelve spokes whose bright spoke turns while
// the animation runs.
//
// The animation runs on a timer of the main thread's event loop (about 12 steps per second), so it turns
// while the main thread is free; work that should keep it turning belongs on a worker thread. Drawn in the
// palette's window-text colour; the spokes scale with the widget (default size 32 x 32 pixels).
//
// Main thread only.

#include <QTimer>
#include <QWidget>

class ProgressSpinner : public QWidget {
    Q_OBJECT
public:
    explicit ProgressSpinner(QWidget* parent = nullptr);

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_timer.isActive(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};
