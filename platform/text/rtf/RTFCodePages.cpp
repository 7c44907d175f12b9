/*
 * Maps RTF \fcharset numbers to Windows code pages and turns bytes in a code page into text.
 * decode treats zero or negative code pages as 1252 and asks decoderFor for a QStringDecoder.
 * decoderFor makes one from the names nameFor yields and caches it per code page. When no name
 * gives a valid decoder, decode falls back to the built-in Windows-1252 table.
 */
#include "RTFCodePages.h"

#include <QStringDecoder>

int RTFCodePageForCharset(int charset) {
    switch (charset) {
    case 77: return 10000;    // Mac Roman
    case 78: return 10001;    // Mac Japanese
    case 128: return 932;     // Shift JIS
    case 129: return 949;     // Hangul
    case 130: return 1361;    // Johab
    case 134: return 936;     // GB2312
    case 136: return 950;     // Big5
    case 161: return 1253;    // Greek
    case 162: return 1254;    // Turkish
    case 163: return 1258;    // Vietnamese
    case 177: return 1255;    // Hebrew
    case 178: return 1256;    // Arabic
    case 186: return 1257;    // Baltic
    case 204: return 1251;    // Cyrillic
    case 222: return 874;     // Thai
    case 238: return 1250;    // Eastern European
    case 254: return 437;     // PC 437
    case 255: return 850;     // OEM
    default: return 0;        // ANSI (0), default (1), symbol (2) and unknown sets: the document's code page
    }
}

namespace {
// Windows-1252 for bytes 0x80..0x9F (the rest is Latin-1); used when no decoder for a code page exists.
constexpr char16_t kCP1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

QString decode1252(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Only bytes 0x80..0x9F go through the table; for example, byte 0x85 reads kCP1252High[5].
        text.append(b >= 0x80 && b < 0xA0 ? QChar(kCP1252High[b - 0x80]) : QChar(b));
    }
    return text;
}

// Names are tried in attempt order: for example, 866 gives "windows-866", "cp866", "ibm-866", then
// an empty name that ends the search. The three special-cased pages have one name each.
QByteArray nameFor(int codePage, int attempt) {
    switch (codePage) {
    case 10000: return attempt == 0 ? "macintosh" : QByteArray();
    case 65001: return attempt == 0 ? "UTF-8" : QByteArray();
    case 20127: return attempt == 0 ? "US-ASCII" : QByteArray();
    default: break;
    }
    switch (attempt) {
    case 0: return "windows-" + QByteArray::number(codePage);
    case 1: return "cp" + QByteArray::number(codePage);
    case 2: return "ibm-" + QByteArray::number(codePage);
    default: return QByteArray();
    }
}
}  // namespace

RTFTextDecoder::RTFTextDecoder() = default;
RTFTextDecoder::~RTFTextDecoder() = default;

QStringDecoder* RTFTextDecoder::decoderFor(int codePage) {
    auto found = decoders_.find(codePage);
    if (found != decoders_.end()) return found->second.get();
    std::unique_ptr<QStringDecoder> decoder;
    for (int attempt = 0;; ++attempt) {
        const QByteArray name = nameFor(codePage, attempt);
        if (name.isEmpty()) break;
        auto candidate = std::make_unique<QStringDecoder>(name.constData());
        if (candidate->isValid()) {
            decoder = std::move(candidate);
            break;
        }
    }
    QStringDecoder* result = decoder.get();
    // A null result is cached as well, so a code page with no decoder is looked up only once per
    // RTFTextDecoder.
    decoders_.emplace(codePage, std::move(decoder));
    return result;
}

QString RTFTextDecoder::decode(const QByteArray& bytes, int codePage) {
    if (bytes.isEmpty()) return QString();
    // Covers both the 0 that RTFCodePageForCharset returns for unmapped sets and any negative
    // value.
    if (codePage <= 0) codePage = 1252;
    QStringDecoder* decoder = decoderFor(codePage);
    if (!decoder) return decode1252(bytes);
    // The cached decoder is reused across calls, so any partial multibyte sequence left by an
    // earlier call is dropped before this run.
    decoder->resetState();
    QString text = decoder->decode(bytes);
    return text;
}
