#pragma once
// Tokenizer for RTF: splits raw bytes into groups, control words, control symbols, hex bytes and text runs.
//
// Owns nothing: it reads the caller's QByteArray, which must outlive it. Control word names are at most 32
// letters (longer ones are cut), parameters are clamped to the int range. Carriage returns and line feeds in
// the source are not text and are dropped. Single-threaded; one lexer per read.

#include <QByteArray>
#include <QByteArrayView>

struct RTFToken {
    enum class Kind { End, GroupOpen, GroupClose, ControlWord, ControlSymbol, HexByte, Text };
    Kind kind = Kind::End;
    QByteArray word;        // ControlWord: the name
    bool hasParameter = false;
    int parameter = 0;      // ControlWord: the numeric parameter when hasParameter
    char symbol = 0;        // ControlSymbol: the character after the backslash
    unsigned char byte = 0; // HexByte: the value of \'hh
    QByteArrayView text;    // Text: a run of ordinary bytes (a view into the input)
};

class RTFLexer {
public:
    explicit RTFLexer(const QByteArray& bytes) : data_(bytes) {}

    RTFToken next();

    // Raw bytes after \binN: answers false (and consumes nothing) when fewer than count bytes remain.
    bool takeBinary(qsizetype count, QByteArrayView* out);
    // Skips to the end of the input (a \bin that runs past the end).
    void skipToEnd() { pos_ = data_.size(); }
    qsizetype remaining() const { return data_.size() - pos_; }

private:
    const QByteArray& data_;
    qsizetype pos_ = 0;
};
