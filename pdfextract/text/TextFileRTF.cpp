// RTF and RTFD writers.
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTextDocument>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "CheckedFile.h"
#include "Failure.h"
#include "ScratchFile.h"
#include "TextFileWriters.h"
#include "TextRuns.h"

namespace textfiles {

namespace {

// RTF is 7-bit: control characters and anything beyond ASCII become escapes. Characters outside the
// basic plane are written as their two UTF-16 halves, each a \u escape, as RTF readers expect.
void AppendEscaped(QByteArray& out, const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u == 0x2028 || u == '\n' || u == '\r') {
            out += "\\line ";
        } else if (u < 0x20) {
            continue;
        } else if (u < 0x80) {
            out += char(u);
        } else {
            // \uN takes a signed 16-bit number; "?" is the one-character fallback of \uc1.
            out += "\\u" + QByteArray::number(static_cast<qint16>(u)) + '?';
        }
    }
}

}  // namespace

QByteArray RTFBytes(const QTextDocument& text) { return RTFBytes(TextParagraphs(text)); }

QByteArray RTFBytes(const QList<TextParagraph>& paragraphs) {
    QStringList families;
    for (const TextParagraph& paragraph : paragraphs)
        for (const TextRun& run : paragraph)
            if (!families.contains(run.family)) families.append(run.family);
    if (families.isEmpty()) families.append(kDefaultFamily);

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n{\\fonttbl";
    for (qsizetype i = 0; i < families.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil ";
        AppendEscaped(out, families[i]);
        out += ";}";
    }
    out += "}\n";
    // Colours other than black get a colour table; entry 0 is the reader's default (black), so black text
    // and documents without colour state none.
    QList<QRgb> colors;
    QHash<QRgb, qsizetype> colorIndex;  // entry in the table, from 1
    for (const TextParagraph& paragraph : paragraphs)
        for (const TextRun& run : paragraph)
            if (run.color != kDefaultColor && !colorIndex.contains(run.color)) {
                colors.append(run.color);
                colorIndex.insert(run.color, colors.size());
            }
    if (!colors.isEmpty()) {
        out += "{\\colortbl;";
        for (const QRgb color : colors)
            out += "\\red" + QByteArray::number(qRed(color)) + "\\green" + QByteArray::number(qGreen(color)) +
                   "\\blue" + QByteArray::number(qBlue(color)) + ';';
        out += "}\n";
    }
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        out += "\\pard ";
        for (const TextRun& run : paragraphs[p]) {
            // Half-points, as RTF counts font sizes.
            const long halfPoints = std::lround(run.pointSize * 2);
            out += "\\plain\\f" + QByteArray::number(families.indexOf(run.family)) + "\\fs" +
                   QByteArray::number(qint64(halfPoints));
            if (run.bold) out += "\\b";
            if (run.italic) out += "\\i";
            if (run.color != kDefaultColor) out += "\\cf" + QByteArray::number(colorIndex.value(run.color));
            out += ' ';
            AppendEscaped(out, run.text);
        }
        if (p + 1 < paragraphs.size()) out += "\\par\n";
    }
    out += "}\n";
    return out;
}

bool WriteRTF(const QString& path, const QTextDocument& text) { return WriteFileAtomically(path, RTFBytes(text)); }

bool WriteRTF(const QString& path, const QList<TextParagraph>& paragraphs) {
    return WriteFileAtomically(path, RTFBytes(paragraphs));
}

bool WriteRTFD(const QString& path, const QTextDocument& text) { return WriteRTFD(path, TextParagraphs(text)); }

bool WriteRTFD(const QString& path, const QList<TextParagraph>& paragraphs) {
    const QUrl destination = QUrl::fromLocalFile(path);
    ScratchFile scratch(destination);
    if (scratch.isNull()) return false;
    const QString package = scratch.url().toLocalFile();
    if (!QDir().mkdir(package)) return FailWrite(path, errno != 0 ? errno : EIO);
    const bool written = WriteWholeFile(QDir(package).filePath(QStringLiteral("TXT.rtf")), RTFBytes(paragraphs),
                                        CheckedFile::Mode::Create, QDir(path).filePath(QStringLiteral("TXT.rtf")));
    // A package folder cannot be copied across file systems by ScratchFile: it must be renamed, which holds
    // whenever the scratch folder could be made beside the destination.
    if (written && std::rename(QFile::encodeName(package).constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    if (written) FailWrite(path, errno);
    QDir(package).removeRecursively();
    return false;
}

}  // namespace textfiles
