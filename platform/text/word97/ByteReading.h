#pragma once
// Little-endian integers read from a byte array at an offset, for the binary document formats (compound
// files, Word 97-2004). Unchecked: the caller has made sure the bytes are there.

#include <QByteArray>
#include <QtEndian>

namespace textread {

inline quint8 U8(const QByteArray& b, qsizetype at) { return quint8(b[at]); }
inline quint16 U16(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
inline qint16 S16(const QByteArray& b, qsizetype at) { return qFromLittleEndian<qint16>(b.constData() + at); }
inline quint32 U32(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }
inline quint64 U64(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint64>(b.constData() + at); }

}  // namespace textread
