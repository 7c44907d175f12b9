#include "AppTranslations.h"

#include <QCoreApplication>
#include <QTranslator>

bool InstallAppTranslations() {
    static QTranslator* translator = nullptr;
    if (translator) return true;
    auto* candidate = new QTranslator(QCoreApplication::instance());
    if (!candidate->load(QStringLiteral(":/i18n/pagloom_en.qm"))) {
        delete candidate;
        return false;
    }
    QCoreApplication::installTranslator(candidate);
    translator = candidate;
    return true;
}
