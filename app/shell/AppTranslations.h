#pragma once
// The window's texts are looked up by key (qtTrId). The English texts come with the program and are always
// installed; on top of them, the translation for the user's language (QLocale) when the program has one,
// together with Qt's own translation of its dialogs into the same language, so that the file panels and
// standard buttons do not speak another language than the window. A new language needs only its .ts file.
//
// Call on the main thread after the QApplication exists and before the window is built.

#include <QLocale>
#include <QString>
#include <QStringList>

// Installs the texts for the system locale; false when the English texts cannot be loaded (the keys
// themselves are shown then).
bool InstallAppTranslations();

// The same for locale, looking for pagloom_<language>.qm in folders (the program's own translations first)
// and for Qt's qtbase_<language>.qm in qtFolder. Answers the files installed, English first (installed once
// per process; the translators are children of the application object).
QStringList InstallAppTranslations(const QLocale& locale, const QStringList& folders, const QString& qtFolder);
