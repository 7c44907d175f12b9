#pragma once
// Filling the placeholders %1, %2, ... of a localised text. Each placeholder is replaced by its argument in
// one pass, so an argument that itself holds "%1" or "%@" is shown as it is; a placeholder without an
// argument is left as written and an argument without a placeholder is dropped, so a translation that lost a
// placeholder never breaks the text. Any thread.

#include <QString>
#include <QStringList>

QString FormatText(const QString& format, const QStringList& arguments);
