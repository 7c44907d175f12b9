#pragma once
// Code pages of RTF text: the \fcharset numbers of font tables mapped to Windows code pages, and decoding of
// bytes in a code page to text (Qt's ICU-backed decoders; a built-in Windows-1252 table when a code page has
// no decoder).
//
// One RTFTextDecoder per read; it caches its decoders and is not shared between threads.

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>

class QStringDecoder;

// The Windows code page of an RTF character set (\fcharsetN), or 0 when the set means "the document's code
// page" (ANSI and default) or has none of its own (symbol fonts).
int RTFCodePageForCharset(int charset);

class RTFTextDecoder {
public:
    RTFTextDecoder();
    ~RTFTextDecoder();
    RTFTextDecoder(const RTFTextDecoder&) = delete;
    RTFTextDecoder& operator=(const RTFTextDecoder&) = delete;

    // Bytes in code page codePage (1252 when 0 or unknown) as text.
    QString decode(const QByteArray& bytes, int codePage);

private:
    QStringDecoder* decoderFor(int codePage);
    std::map<int, std::unique_ptr<QStringDecoder>> decoders_;
};
