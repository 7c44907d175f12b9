#pragma once
// The application's one window and the controller of everything in it.

#include <QMainWindow>

class AppDelegate : public QMainWindow {
    Q_OBJECT
public:
    explicit AppDelegate(QWidget* parent = nullptr);
    ~AppDelegate() override;
};
