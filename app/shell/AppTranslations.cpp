#include "AppTranslations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// Loads a translation file for locale (name_<language>... as QTranslator looks them up) from one of the
// folders and installs it; its path, or empty when none was found.
QString InstallFirst(const QLocale& locale, const QString& name, const QStringList& folders) {
    for (const QString& folder : folders) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(locale, name, QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            return translator->filePath();
        }
        delete translator;
    }
    return {};
}

}  // namespace

QStringList InstallAppTranslations(const QLocale& locale, const QStringList& folders, const QString& qtFolder) {
    static QTranslator* english = nullptr;
    if (english == nullptr) {
        auto* candidate = new QTranslator(QCoreApplication::instance());
        if (!candidate->load(QStringLiteral(":/i18n/pagloom_en.qm"))) {
            delete candidate;
            return {};
        }
        QCoreApplication::installTranslator(candidate);
        english = candidate;
    }
    QStringList installed{english->filePath()};
    if (locale.language() == QLocale::English || locale.language() == QLocale::C) return installed;
    const QString own = InstallFirst(locale, QStringLiteral("pagloom"), folders);
    // Qt's dialogs follow only when the window itself speaks the language.
    if (own.isEmpty()) return installed;
    installed << own;
    const QString qt = InstallFirst(locale, QStringLiteral("qtbase"), {qtFolder});
    if (!qt.isEmpty()) installed << qt;
    return installed;
}

bool InstallAppTranslations() {
    return !InstallAppTranslations(QLocale(), {QStringLiteral(":/i18n")},
                                   QLibraryInfo::path(QLibraryInfo::TranslationsPath))
                .isEmpty();
}
