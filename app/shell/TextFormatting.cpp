/*
 * Copies the format one character at a time and replaces each "%" plus a digit that has an
 * argument.
 */
#include "TextFormatting.h"

QString FormatText(const QString& format, const QStringList& arguments) {
    QString result;
    result.reserve(format.size());
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // Only one digit is read. "%12" with two arguments gives the first argument followed by
        // "2". "%0" and numbers past the list stay as written.
        if (c == QLatin1Char('%') && i + 1 < format.size() && format.at(i + 1).isDigit()) {
            const int number = format.at(i + 1).digitValue();
            if (number >= 1 && number <= arguments.size()) {
                result += arguments.at(number - 1);
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}
