#pragma once
// ProgressHUDView: the translucent overlay shown over the file list while files are being added, with a
// spinner, or with a message line instead of the spinner.
//
// The overlay is transparent at its centre and darkens towards its edges: a radial gradient from black at
// alpha 0 at the centre to black at alpha 0.75 at distance max(width, height), the end colour continuing
// beyond it. The whole widget is painted on every repaint. The spinner and the message line sit in the
// middle, the message below the spinner.
//
// States:
//   construction         spinner stopped and hidden, message hidden, view hidden
//   StartAddSpinning     spinner running and shown, message shown, view shown (raised above its siblings)
//   StopAddSpinning      view hidden, then spinner stopped and hidden; message left shown
//   SetMessageString     spinner stopped and hidden, message text set and shown, view shown (raised)
//   removeMessageString  message hidden, view hidden; spinner left as it is
//
// The view owns its spinner and message line (children). The setters replace them in the same place and
// delete the ones they replace; a null setter argument leaves the view without that part. setCoveredWidget
// makes the view follow another widget's geometry (for instance the list's scroll area), so it covers
// exactly that widget; the view must be a child of that widget or of one of its ancestors.
//
// Usable as a promoted widget in Designer forms. Main thread only: other threads reach the spinning
// methods through RunOnMainThread.

#include "ProgressSpinner.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

class ProgressHUDView : public QWidget {
    Q_OBJECT
public:
    explicit ProgressHUDView(QWidget* parent = nullptr);

    ProgressSpinner* spinProgressIndicator() const { return m_spinner; }
    void setSpinProgressIndicator(ProgressSpinner* spinner);
    QLabel* messageTextField() const { return m_message; }
    void setMessageTextField(QLabel* label);

    void setCoveredWidget(QWidget* widget);
    QWidget* coveredWidget() const { return m_covered; }

public slots:
    void StartAddSpinning();
    void StopAddSpinning();
    void SetMessageString(const QString& message);
    void removeMessageString();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followCoveredWidget();
    void showOnTop();

    QVBoxLayout* m_layout = nullptr;
    QPointer<ProgressSpinner> m_spinner;
    QPointer<QLabel> m_message;
    QPointer<QWidget> m_covered;
};
