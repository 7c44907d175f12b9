#pragma once
// The Add command's open panel: one dialog in which files and folders can be chosen together, several at
// once (the standard file dialog chooses either files or one folder). Confirming with folders selected
// returns them instead of opening them; double-clicking a folder still opens it.
//
// Main thread. The caller shows it window-modal with open() and reads chosenURLs() when it is accepted.

#include <QFileDialog>
#include <QList>
#include <QUrl>

class AddFilesPanel : public QFileDialog {
    Q_OBJECT
public:
    explicit AddFilesPanel(QWidget* parent = nullptr);

    // Places a widget below the panel's own controls (the panel does not take ownership back on close:
    // callers reparent it before the panel is destroyed).
    void setAccessoryView(QWidget* view);
    QList<QUrl> chosenURLs() const { return m_chosen; }

public slots:
    void accept() override;
    void done(int result) override;

private:
    QList<QUrl> m_chosen;
};
