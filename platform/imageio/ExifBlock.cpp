// Bounds-checked IFD walking and patching of TIFF-structured EXIF blobs.
#include "ExifBlock.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <vector>

namespace ExifBlock {
namespace {

// These are the TIFF tag numbers and field-type codes of the entries this file reads or rewrites.
constexpr quint16 kTagOrientation = 0x0112;
constexpr quint16 kTagXResolution = 0x011A;
constexpr quint16 kTagYResolution = 0x011B;
constexpr quint16 kTagResolutionUnit = 0x0128;
constexpr quint16 kTagExifIFD = 0x8769;
constexpr quint16 kTagPixelXDimension = 0xA002;
constexpr quint16 kTagPixelYDimension = 0xA003;
constexpr quint16 kTypeShort = 3;
constexpr quint16 kTypeLong = 4;
constexpr quint16 kTypeRational = 5;
constexpr quint16 kTypeSRational = 10;
constexpr int kMaxEntries = 1000;  // far more than any real IFD0

// One 12-byte IFD entry holds a tag, a type, a count and then a 4-byte field. That field holds a
// value of up to 4 bytes, or for a RATIONAL the offset of its 8 bytes.
struct Entry {
    quint16 tag = 0;
    quint16 type = 0;
    quint32 count = 0;
    quint32 valueOffset = 0;  // position of the 4-byte value field within the blob
};

// A read-only view of the blob in its byte order.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : m_data(reinterpret_cast<const uchar*>(bytes.constData())),
                                               m_size(quint64(bytes.size())) {}
    // Accepts 'II' with 42 as little-endian or 'MM' with 42 as big-endian, and fixes the byte
    // order for every later read, so it must run before u16 and u32.
    bool header() {
        if (m_size < 8) return false;
        if (m_data[0] == 'I' && m_data[1] == 'I' && m_data[2] == 42 && m_data[3] == 0)
            m_bigEndian = false;
        else if (m_data[0] == 'M' && m_data[1] == 'M' && m_data[2] == 0 && m_data[3] == 42)
            m_bigEndian = true;
        else
            return false;
        return true;
    }
    bool bigEndian() const { return m_bigEndian; }
    quint64 size() const { return m_size; }
    // Offsets come from 32-bit fields, so at + 2 cannot wrap in 64 bits, and a read past the blob
    // fails instead.
    bool u16(quint64 at, quint16* v) const {
        if (at + 2 > m_size) return false;
        *v = m_bigEndian ? qFromBigEndian<quint16>(m_data + at) : qFromLittleEndian<quint16>(m_data + at);
        return true;
    }
    bool u32(quint64 at, quint32* v) const {
        if (at + 4 > m_size) return false;
        *v = m_bigEndian ? qFromBigEndian<quint32>(m_data + at) : qFromLittleEndian<quint32>(m_data + at);
        return true;
    }
    // The entries of the IFD at offset; false when it does not fit in the blob.
    bool ifd(quint32 offset, std::vector<Entry>* entries) const {
        quint16 count = 0;
        // An offset below 8 would point into the header.
        if (offset < 8 || !u16(offset, &count) || count > kMaxEntries) return false;
        // The IFD needs its count, count × 12 entry bytes and a 4-byte next-IFD offset, so three
        // entries at offset 8 need 50 bytes. Checking it whole here is why the entry reads below
        // ignore their results.
        if (quint64(offset) + 2 + quint64(count) * 12 + 4 > m_size) return false;
        entries->clear();
        for (quint16 i = 0; i < count; ++i) {
            const quint64 at = quint64(offset) + 2 + quint64(i) * 12;
            Entry e;
            u16(at, &e.tag);
            u16(at + 2, &e.type);
            u32(at + 4, &e.count);
            e.valueOffset = quint32(at + 8);
            entries->push_back(e);
        }
        return true;
    }
    // An unsigned SHORT or LONG single value.
    bool integer(const Entry& e, quint32* v) const {
        if (e.count != 1) return false;
        // A SHORT sits in the first two bytes of the value field.
        if (e.type == kTypeShort) {
            quint16 s = 0;
            if (!u16(e.valueOffset, &s)) return false;
            *v = s;
            return true;
        }
        return e.type == kTypeLong && u32(e.valueOffset, v);
    }
    // A single (S)RATIONAL, SHORT or LONG as a number; false when unusable.
    bool number(const Entry& e, double* v) const {
        quint32 i = 0;
        if (integer(e, &i)) {
            *v = i;
            return true;
        }
        if ((e.type != kTypeRational && e.type != kTypeSRational) || e.count != 1) return false;
        // A rational's value field holds the offset of its numerator and denominator, so 72000
        // over 1000 gives 72. SRATIONAL reads both as signed, and a zero denominator or a
        // non-finite result is rejected.
        quint32 offset = 0, num = 0, den = 0;
        if (!u32(e.valueOffset, &offset) || !u32(offset, &num) || !u32(quint64(offset) + 4, &den) || den == 0)
            return false;
        *v = e.type == kTypeRational ? double(num) / den : double(qint32(num)) / qint32(den);
        return std::isfinite(*v);
    }

private:
    const uchar* m_data;
    quint64 m_size;
    bool m_bigEndian = false;
};

// Appends values in a byte order.
class Writer {
public:
    // u16 and u32 append, while put16 and put32 overwrite bytes already in the array, so at must
    // leave room for them.
    Writer(QByteArray* out, bool bigEndian) : m_out(out), m_bigEndian(bigEndian) {}
    void u16(quint16 v) {
        uchar b[2];
        m_bigEndian ? qToBigEndian(v, b) : qToLittleEndian(v, b);
        m_out->append(reinterpret_cast<const char*>(b), 2);
    }
    void u32(quint32 v) {
        uchar b[4];
        m_bigEndian ? qToBigEndian(v, b) : qToLittleEndian(v, b);
        m_out->append(reinterpret_cast<const char*>(b), 4);
    }
    void put32(qsizetype at, quint32 v) {
        uchar b[4];
        m_bigEndian ? qToBigEndian(v, b) : qToLittleEndian(v, b);
        std::copy(b, b + 4, m_out->data() + at);
    }
    void put16(qsizetype at, quint16 v) {
        uchar b[2];
        m_bigEndian ? qToBigEndian(v, b) : qToLittleEndian(v, b);
        std::copy(b, b + 2, m_out->data() + at);
    }

private:
    QByteArray* m_out;
    bool m_bigEndian;
};

// A positive resolution as an unsigned rational: thousandths where they fit.
std::pair<quint32, quint32> Rational(double value) {
    // Thousandths keep three decimals while value × 1000 fits a 32-bit numerator: 72 → 72000/1000,
    // 300.5 → 300500/1000 and 5e6 → 5000000/1.
    value = std::clamp(value, 0.001, 4.0e9);
    if (value * 1000 < 4.0e9) return {quint32(std::llround(value * 1000)), 1000};
    return {quint32(std::llround(value)), 1};
}

// A new entry: the tag with its type and count, the 4 value bytes as written by fill.
struct NewEntry {
    quint16 tag;
    quint16 type;
    quint32 count;
    QByteArray value;  // exactly 4 bytes, in the blob's byte order
};

// base (unchanged) + the rationals + a new IFD0 of kept and new entries, linked from the header.
QByteArray Rebuild(const QByteArray& base, bool bigEndian, const std::vector<NewEntry>& kept,
                   const Update& update) {
    // base is copied unchanged, so offsets into it stay valid, including those inside kept value
    // fields. The old IFD0 remains but is no longer linked, and odd sizes are padded because TIFF
    // offsets are word-aligned.
    QByteArray out = base;
    if (out.size() % 2) out.append('\0');
    Writer w(&out, bigEndian);
    std::vector<NewEntry> entries = kept;
    // Builds a zero-padded 4-byte value field, so a SHORT lands in its first two bytes.
    auto valueBytes = [&](auto fill) {
        QByteArray value;
        Writer vw(&value, bigEndian);
        fill(vw);
        value.resize(4, '\0');
        return value;
    };
    // Removes earlier copies of a tag so that each rewritten tag appears only once.
    auto drop = [&](quint16 tag) {
        entries.erase(std::remove_if(entries.begin(), entries.end(), [tag](const NewEntry& e) { return e.tag == tag; }),
                      entries.end());
    };
    // An orientation outside 1..8 leaves any existing entry untouched.
    if (update.orientation >= 1 && update.orientation <= 8) {
        drop(kTagOrientation);
        entries.push_back({kTagOrientation, kTypeShort, 1,
                           valueBytes([&](Writer& vw) { vw.u16(quint16(update.orientation)); })});
    }
    // Resolution is rewritten only when both axes are positive, and unit 2 means inches.
    if (update.dpiX > 0 && update.dpiY > 0) {
        for (quint16 tag : {kTagXResolution, kTagYResolution, kTagResolutionUnit}) drop(tag);
        const double dpis[2] = {update.dpiX, update.dpiY};
        const quint16 tags[2] = {kTagXResolution, kTagYResolution};
        for (int i = 0; i < 2; ++i) {
            // This is the offset of the 8 rational bytes about to be appended, and the entry's
            // value field stores it.
            const quint32 at = quint32(out.size());
            const auto [num, den] = Rational(dpis[i]);
            w.u32(num);
            w.u32(den);
            entries.push_back({tags[i], kTypeRational, 1, valueBytes([&](Writer& vw) { vw.u32(at); })});
        }
        entries.push_back({kTagResolutionUnit, kTypeShort, 1, valueBytes([](Writer& vw) { vw.u16(2); })});
    }
    // IFD entries must be in ascending tag order, and the stable sort keeps duplicates from kept
    // in their old order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const NewEntry& a, const NewEntry& b) { return a.tag < b.tag; });
    const quint32 ifdAt = quint32(out.size());
    w.u16(quint16(entries.size()));
    for (const NewEntry& e : entries) {
        w.u16(e.tag);
        w.u16(e.type);
        w.u32(e.count);
        out.append(e.value);
    }
    w.u32(0);  // no IFD1: a thumbnail would no longer match the pixels
    // Links the new IFD0 from the header's offset field at byte 4.
    w.put32(4, ifdAt);
    return out;
}

}  // namespace

double Summary::dpiX() const {
    // No unit (1) gives 0, and unit 3 is centimetres, so 100 per cm gives 254 dpi. Any other unit
    // is taken as inches.
    if (xResolution <= 0 || resolutionUnit == 1) return 0;
    return resolutionUnit == 3 ? xResolution * 2.54 : xResolution;
}

double Summary::dpiY() const {
    if (yResolution <= 0 || resolutionUnit == 1) return 0;
    return resolutionUnit == 3 ? yResolution * 2.54 : yResolution;
}

QByteArray StripExifHeader(const QByteArray& bytes) {
    // EXIF in a JPEG APP1 starts with this 6-byte prefix, and offsets count from the TIFF header
    // after it.
    static const QByteArray prefix("Exif\0\0", 6);
    return bytes.startsWith(prefix) ? bytes.mid(6) : bytes;
}

// Returns nullopt only for a bad header. An unreadable IFD0 yields a default Summary, and values
// of the wrong type or out of range are skipped.
std::optional<Summary> Read(const QByteArray& tiff) {
    Reader r(tiff);
    if (!r.header()) return std::nullopt;
    Summary summary;
    quint32 ifd0 = 0;
    std::vector<Entry> entries;
    if (!r.u32(4, &ifd0) || !r.ifd(ifd0, &entries)) return summary;
    for (const Entry& e : entries) {
        quint32 value = 0;
        double number = 0;
        switch (e.tag) {
        case kTagOrientation:
            if (r.integer(e, &value) && value >= 1 && value <= 8) summary.orientation = int(value);
            break;
        case kTagXResolution:
            if (r.number(e, &number) && number > 0) summary.xResolution = number;
            break;
        case kTagYResolution:
            if (r.number(e, &number) && number > 0) summary.yResolution = number;
            break;
        case kTagResolutionUnit:
            if (r.integer(e, &value) && value >= 1 && value <= 3) summary.resolutionUnit = int(value);
            break;
        default: break;
        }
    }
    return summary;
}

QByteArray MakeMinimal(const Update& update) {
    // This little-endian header leaves the IFD0 offset at 0 for Rebuild to fill, so the result
    // holds only the entries update asks for.
    const QByteArray header("II*\0\0\0\0\0", 8);
    return Rebuild(header, false, {}, update);
}

QByteArray Patch(const QByteArray& tiff, const Update& update) {
    Reader r(tiff);
    // Returns empty on a bad header, an oversized blob or an unreadable IFD0, and ForWriting
    // treats empty as failure.
    if (!r.header() || tiff.size() > 0x7fff0000) return {};
    quint32 ifd0 = 0;
    std::vector<Entry> entries;
    if (!r.u32(4, &ifd0) || !r.ifd(ifd0, &entries)) return {};
    std::vector<NewEntry> kept;
    quint32 exifIFD = 0;
    for (const Entry& e : entries) {
        // The raw 4-byte value field is kept as is, and it is in bounds because ifd checked the
        // whole IFD.
        kept.push_back({e.tag, e.type, e.count, tiff.mid(e.valueOffset, 4)});
        quint32 v = 0;
        if (e.tag == kTagExifIFD && r.integer(e, &v)) exifIFD = v;
    }
    QByteArray out = Rebuild(tiff, r.bigEndian(), kept, update);
    // Pixel dimensions live in the Exif IFD, which stays where it was: overwrite them in place.
    std::vector<Entry> exifEntries;
    // The Exif IFD is read through r in the original blob, and its offsets hold in out too because
    // out starts with that blob unchanged.
    if (exifIFD && r.ifd(exifIFD, &exifEntries)) {
        Writer w(&out, r.bigEndian());
        for (const Entry& e : exifEntries) {
            const int value = e.tag == kTagPixelXDimension   ? update.pixelWidth
                              : e.tag == kTagPixelYDimension ? update.pixelHeight
                                                             : 0;
            // Only positive sizes in single-value entries are written, and a SHORT takes them only
            // up to 65535.
            if (value <= 0 || e.count != 1) continue;
            if (e.type == kTypeLong) w.put32(e.valueOffset, quint32(value));
            else if (e.type == kTypeShort && value <= 0xFFFF) w.put16(e.valueOffset, quint16(value));
        }
    }
    return out;
}

// Falls back to a minimal blob when given is empty, cannot be patched, or patches to more than
// maxSize.
QByteArray ForWriting(const QByteArray& given, const Update& update, qsizetype maxSize) {
    const QByteArray blob = StripExifHeader(given);
    const QByteArray patched = blob.isEmpty() ? QByteArray() : Patch(blob, update);
    return patched.isEmpty() || patched.size() > maxSize ? MakeMinimal(update) : patched;
}

}  // namespace ExifBlock
