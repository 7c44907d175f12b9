#include "AppDelegate.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppDelegate window;
    window.show();
    return app.exec();
}
