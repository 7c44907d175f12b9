#include "WebEngineSetup.h"

#include <QCoreApplication>

void PrepareWebEngineBeforeApplication() {
    if (QCoreApplication::instance() == nullptr) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
