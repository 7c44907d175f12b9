#include "AppDelegate.h"

AppDelegate::AppDelegate(QWidget* parent) : QMainWindow(parent) {}
AppDelegate::~AppDelegate() = default;
