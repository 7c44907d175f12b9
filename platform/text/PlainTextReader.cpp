// Plain text into a QTextDocument: the encoding is found from a byte order mark, from the NUL bytes that
// UTF-16 text without a mark shows, from UTF-8 validity, and Windows-1252 takes whatever is left (every byte
// sequence is valid there, so plain text never fails to read).
#include <QStringDecoder>
#include <QTextDocument>
#include <algorithm>
#include <array>
#include <optional>

#include "DocumentBuilding.h"
#include "DocumentReaders.h"

namespace {

enum class Encoding { UTF8, UTF16LE, UTF16BE, Windows1252 };

struct DetectedEncoding {
    Encoding encoding;
    qsizetype bomLength;
};

// UTF-16 text of mostly Latin characters has a NUL in every other byte. Look at the start of the text:
// when most high bytes are NUL and hardly any low bytes are, the NULs tell the byte order. Text of other
// scripts has no such pattern and is taken for UTF-8 or Windows-1252, as without any way to tell.
std::optional<Encoding> UTF16FromNULPattern(const QByteArray& bytes) {
    const qsizetype sample = std::min<qsizetype>(bytes.size(), 4096) & ~qsizetype(1);
    if (sample < 2) return std::nullopt;
    qsizetype evenNULs = 0;
    qsizetype oddNULs = 0;
    for (qsizetype i = 0; i < sample; i += 2) {
        if (bytes[i] == '\0') ++evenNULs;
        if (bytes[i + 1] == '\0') ++oddNULs;
    }
    const qsizetype units = sample / 2;
    const auto most = [units](qsizetype count) { return count * 10 >= units * 6; };
    const auto few = [units](qsizetype count) { return count * 10 <= units; };
    if (most(oddNULs) && few(evenNULs)) return Encoding::UTF16LE;
    if (most(evenNULs) && few(oddNULs)) return Encoding::UTF16BE;
    return std::nullopt;
}

DetectedEncoding DetectEncoding(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return {Encoding::UTF8, 3};
    if (bytes.startsWith("\xFF\xFE")) return {Encoding::UTF16LE, 2};
    if (bytes.startsWith("\xFE\xFF")) return {Encoding::UTF16BE, 2};
    if (const std::optional<Encoding> utf16 = UTF16FromNULPattern(bytes)) return {*utf16, 0};
    if (bytes.isValidUtf8()) return {Encoding::UTF8, 0};
    return {Encoding::Windows1252, 0};
}

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; the five unassigned codes map to the C1 controls,
// as the Unicode mapping of the code page (bestfit1252) does.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString DecodeWindows1252(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = (byte >= 0x80 && byte <= 0x9F) ? QChar(kWindows1252High[byte - 0x80]) : QChar(byte);
    }
    return text;
}

QString Decode(const QByteArray& bytes, const DetectedEncoding& detected) {
    QByteArrayView body = QByteArrayView(bytes).sliced(detected.bomLength);
    // A UTF-16 file cut short by one byte loses that byte rather than ending in a replacement character.
    const bool utf16 = detected.encoding == Encoding::UTF16LE || detected.encoding == Encoding::UTF16BE;
    if (utf16 && body.size() % 2 != 0) body.chop(1);
    switch (detected.encoding) {
    case Encoding::UTF8:
        return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless).decode(body);
    case Encoding::UTF16LE:
        return QStringDecoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless).decode(body);
    case Encoding::UTF16BE:
        return QStringDecoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless).decode(body);
    case Encoding::Windows1252:
        return DecodeWindows1252(body);
    }
    return QString();
}

constexpr qreal kPlainTextTabStop = 60;

// CR LF and a lone CR end a line as LF does; QTextDocument makes a paragraph of each line.
void NormaliseLineEnds(QString& text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

}  // namespace

std::unique_ptr<QTextDocument> ReadPlainTextDocument(const QByteArray& bytes, QString* error) {
    QString text = Decode(bytes, DetectEncoding(bytes));
    NormaliseLineEnds(text);
    auto document = std::make_unique<QTextDocument>();
    // A tab every 60 points: about eight characters of 12-point text, as plain text has always printed here.
    textread::SetDefaultTabStops(*document, kPlainTextTabStop);
    document->setPlainText(text);
    if (error) error->clear();
    return document;
}
