// Plain-text writers and the scratch-then-rename step every writer ends with.
#include "TextFileWriters.h"

#include <QFile>
#include <QStringEncoder>
#include <QTextDocument>

#include "ScratchFile.h"

namespace textfiles {

// The bytes go to a scratch file first, and the result is whether ScratchFile wrote them and moved
// them over path.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes) {
    ScratchFile scratch(QUrl::fromLocalFile(path));
    return scratch.writeAndMoveIntoPlace(bytes);
}

bool WritePlainUTF8(const QString& path, const QTextDocument& text) {
    return WriteFileAtomically(path, text.toPlainText().toUtf8());
}

// Little-endian UTF-16 behind the FF FE byte order mark, unlike the UTF-8 writer, which writes no
// mark.
bool WritePlainUTF16(const QString& path, const QTextDocument& text) {
    QStringEncoder encoder(QStringConverter::Utf16LE);
    QByteArray bytes("\xFF\xFE", 2);
    bytes += QByteArray(encoder(text.toPlainText()));
    return WriteFileAtomically(path, bytes);
}

}  // namespace textfiles
