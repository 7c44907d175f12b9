// Fixture writers for the own-codec tests: see OwnCodecFixtures.h.
#include "OwnCodecFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <tiffio.h>

namespace ownfixtures {
namespace {

// Put16, Put32 and Put64 write big-endian, as PSD, SGI and QuickTime store numbers; PutLE16 serves
// the little-endian TGA header.
void Put16(QByteArray& b, int v) { b.append(char((v >> 8) & 0xFF)).append(char(v & 0xFF)); }
void Put32(QByteArray& b, quint32 v) { Put16(b, int(v >> 16)); Put16(b, int(v & 0xFFFF)); }
void Put64(QByteArray& b, quint64 v) { Put32(b, quint32(v >> 32)); Put32(b, quint32(v)); }
void PutLE16(QByteArray& b, int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); }

}  // namespace

QByteArray PackBits(const QByteArray& row) {
    QByteArray out;
    int i = 0;
    const int n = int(row.size());
    while (i < n) {
        int run = 1;
        while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
        if (run >= 3) {
            // A header byte n from -1 to -127 means repeat the next byte 1 - n times, so 1 - run
            // encodes the run: 3 equal bytes give -2.
            out.append(char(1 - run)).append(row[i]);
            i += run;
            continue;
        }
        int start = i;
        int length = 0;
        while (i < n && length < 128) {
            // A literal stretch ends where three equal bytes begin, so that run can be packed
            // next. Pairs stay inside literals.
            if (i + 2 < n && row[i] == row[i + 1] && row[i] == row[i + 2]) break;
            ++i;
            ++length;
        }
        // Header byte n from 0 to 127 means that n + 1 literal bytes follow.
        out.append(char(length - 1)).append(row.mid(start, length));
    }
    return out;
}

QByteArray MakePSD(const PSDSpec& s) {
    QByteArray b("8BPS");
    Put16(b, s.version);
    // The header is signature, version, 6 reserved bytes, channel count (one per plane), height,
    // width, depth, then mode.
    b.append(6, '\0');
    Put16(b, int(s.planes.size()));
    Put32(b, quint32(s.height));
    Put32(b, quint32(s.width));
    Put16(b, s.depth);
    Put16(b, s.mode);
    Put32(b, quint32(s.colorData.size()));
    b.append(s.colorData);
    QByteArray resources;
    for (const auto& [id, data] : s.resources) {
        resources.append("8BIM");
        Put16(resources, id);
        // Each resource is "8BIM", id, an empty name stored as two zero bytes, size, then data
        // padded to an even length.
        Put16(resources, 0);  // empty name, padded
        Put32(resources, quint32(data.size()));
        resources.append(data);
        if (data.size() % 2) resources.append('\0');
    }
    Put32(b, quint32(resources.size()));
    b.append(resources);
    // PSB (version 2) stores the layer section length in 64 bits, PSD in 32.
    if (s.version == 2) Put64(b, quint64(s.layerSection.size()));
    else Put32(b, quint32(s.layerSection.size()));
    b.append(s.layerSection);
    Put16(b, s.compression);
    // Bitmap rows pack 8 pixels per byte, so width 3 takes 1 byte. Other depths take width × depth
    // / 8 bytes: 3 bytes at 8 bits, 6 at 16.
    const int rowBytes = s.depth == 1 ? (s.width + 7) / 8 : s.width * s.depth / 8;
    if (s.compression == 0) {
        for (const QByteArray& plane : s.planes) b.append(plane);
        return b;
    }
    QByteArray counts, data;
    // RLE data puts all byte counts first, one per row of every plane in plane order, then all
    // packed rows. Counts are 32-bit in PSB and 16-bit in PSD.
    for (const QByteArray& plane : s.planes)
        for (int y = 0; y < s.height; ++y) {
            const QByteArray packed = PackBits(plane.mid(qsizetype(y) * rowBytes, rowBytes));
            if (s.version == 2) Put32(counts, quint32(packed.size()));
            else Put16(counts, int(packed.size()));
            data.append(packed);
        }
    return b + counts + data;
}

QByteArray PSDResolution(double dpiX, double dpiY) {
    QByteArray r;
    // Resolution is 16.16 fixed point, so 300 dpi is stored as 19660800. Each value is followed by
    // two 16-bit fields set to 1.
    Put32(r, quint32(dpiX * 65536));
    Put16(r, 1);
    Put16(r, 1);
    Put32(r, quint32(dpiY * 65536));
    Put16(r, 1);
    Put16(r, 1);
    return r;
}

QByteArray MakeTGA(const TGASpec& s) {
    QByteArray b;
    b.append(char(s.id.size()));
    b.append(char(s.colorMap.isEmpty() ? 0 : 1));
    b.append(char(s.imageType));
    PutLE16(b, s.mapFirst);
    // The map entry count is the table size divided by bytes per entry: a 6-byte table of 24-bit
    // entries declares 2 entries.
    const int entryBytes = (s.mapEntryBits + 7) / 8;
    PutLE16(b, entryBytes ? int(s.colorMap.size()) / entryBytes : 0);
    b.append(char(s.mapEntryBits));
    // The x and y origin are zero. The id, colour map and pixel data follow the 18-byte header in
    // that order.
    PutLE16(b, 0);
    PutLE16(b, 0);
    PutLE16(b, s.width);
    PutLE16(b, s.height);
    b.append(char(s.pixelBits));
    b.append(char(s.descriptor));
    return b + s.id + s.colorMap + s.data;
}

QByteArray SGIRunLength(const QByteArray& row) {
    QByteArray out;
    int i = 0;
    const int n = int(row.size());
    while (i < n) {
        int run = 1;
        while (i + run < n && run < 127 && row[i + run] == row[i]) ++run;
        // Unlike PackBits here, two equal bytes already form a run packet of count byte then
        // value.
        if (run >= 2) {
            out.append(char(run)).append(row[i]);
            i += run;
            continue;
        }
        int start = i;
        int length = 0;
        // A literal stretch stops before any pair of equal bytes, leaving that pair for a run
        // packet.
        while (i < n && length < 127 && !(i + 1 < n && row[i] == row[i + 1])) {
            ++i;
            ++length;
        }
        out.append(char(0x80 | length)).append(row.mid(start, length));
    }
    // A zero count byte ends each row's packed data.
    out.append('\0');
    return out;
}

QByteArray MakeSGI(const SGISpec& s) {
    QByteArray b;
    Put16(b, 474);
    b.append(char(s.rle ? 1 : 0)).append(char(s.bpc));
    // The dimension field is 2 for a single channel and 3 otherwise. Then come width, height,
    // channel count, minimum 0 and maximum 255 or 65535 by bytes per channel.
    Put16(b, s.channels == 1 ? 2 : 3);
    Put16(b, s.width);
    Put16(b, s.height);
    Put16(b, s.channels);
    Put32(b, 0);
    Put32(b, s.bpc == 1 ? 255 : 65535);
    // Zero padding fills the header out to 512 bytes, so verbatim rows or the RLE tables start
    // there.
    b.append(512 - b.size(), '\0');
    if (!s.rle) {
        for (const QByteArray& row : s.rows) b.append(row);
        return b;
    }
    QByteArray starts, lengths, data;
    // The start table and the length table each hold 4 bytes per row. With 6 rows the tables fill
    // 48 bytes, so the first row's data starts at 560.
    const int tableBytes = int(s.rows.size()) * 8;
    for (const QByteArray& row : s.rows) {
        const QByteArray packed = SGIRunLength(row);
        Put32(starts, quint32(512 + tableBytes + data.size()));
        Put32(lengths, quint32(packed.size()));
        data.append(packed);
    }
    return b + starts + lengths + data;
}

QByteArray MacPaintTestRow(int y) {
    QByteArray row(72, '\0');
    // Each row is 72 bytes, 576 one-bit pixels, where set bits are black.
    if (y % 10 == 0) row.fill(char(0xFF));           // a black line every ten rows
    // Flipping the top bit of byte y mod 72 draws the diagonal. For y = 10, the all-black row gets
    // 0x7F at byte 10.
    row[y % 72] = char(row[y % 72] ^ 0x80);            // a diagonal of flipped pixels
    return row;
}

QByteArray MakeMacPaint(const std::vector<QByteArray>& rows, bool macBinary) {
    QByteArray b;
    if (macBinary) {
        QByteArray header(128, '\0');
        // Fills the 128-byte MacBinary header: name length 5, the name at offset 2, and type and
        // creator at offset 65.
        header[1] = 5;
        header.replace(2, 5, "paint");
        header.replace(65, 8, "PNTGMPNT");
        b.append(header);
    }
    QByteArray head(512, '\0');
    // The 512-byte MacPaint header carries 2 at byte 3. Every row is PackBits-packed separately.
    head[3] = 2;
    b.append(head);
    for (const QByteArray& row : rows) b.append(PackBits(row));
    if (macBinary) {
        // The data fork length, the 512-byte header plus the packed rows, goes big-endian into
        // header bytes 83–86.
        const quint32 fork = quint32(b.size() - 128);
        for (int i = 0; i < 4; ++i) b[83 + i] = char((fork >> (24 - 8 * i)) & 0xFF);
    }
    return b;
}

QByteArray MakeQTIF(const char* fourcc, int width, int height, double dpi, const QByteArray& data,
                    const QByteArray& icc) {
    QByteArray idsc;
    // 86 is the description's total length: the size and code (8), reserved (6), three 16-bit
    // fields (6), vendor (4), two quality words (8), width and height (4), two resolutions (8),
    // data size (4), frame count (2), name (32), depth (2) and table id (2).
    Put32(idsc, 86);
    idsc.append(fourcc, 4);
    idsc.append(6, '\0');
    Put16(idsc, 0);   // data reference index
    Put16(idsc, 0);   // version
    Put16(idsc, 0);   // revision
    idsc.append("appl");
    Put32(idsc, 0);
    Put32(idsc, 512);
    Put16(idsc, width);
    Put16(idsc, height);
    // Both resolutions are 16.16 fixed point, so 72 dpi is stored as 4718592.
    Put32(idsc, quint32(dpi * 65536));
    Put32(idsc, quint32(dpi * 65536));
    Put32(idsc, quint32(data.size()));
    Put16(idsc, 1);
    idsc.append(32, '\0');
    Put16(idsc, 24);
    Put16(idsc, -1 & 0xFFFF);
    QByteArray file;
    // Each atom is its size including the 8-byte size and type, then the type, then the payload.
    // The optional iicc atom sits between idsc and idat.
    Put32(file, quint32(8 + idsc.size()));
    file.append("idsc").append(idsc);
    if (!icc.isEmpty()) {
        Put32(file, quint32(8 + icc.size()));
        file.append("iicc").append(icc);
    }
    Put32(file, quint32(8 + data.size()));
    file.append("idat").append(data);
    return file;
}

QByteArray MakeRawG3(int rows) {
    QTemporaryDir dir;
    // The TIFF is only a carrier for libtiff's encoder; the folder and file are deleted when dir
    // goes out of scope after the strip has been read.
    const QByteArray path = QDir(dir.path()).filePath(QStringLiteral("page.tif")).toLocal8Bit();
    TIFF* tif = TIFFOpen(path.constData(), "w");
    if (!tif) return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 1728);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // Group 3 options 0 select one-dimensional coding without fill bits.
    TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, 0);
    // One strip holds every row, so strip 0 contains the whole encoded page.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
    // A row of 1728 one-bit pixels takes 216 bytes. With MINISWHITE a set bit is black.
    QByteArray line(216, '\0');
    for (int y = 0; y < rows; ++y) {
        line.fill('\0');
        // Bit 0x80 >> (x & 7) of byte x >> 3 is pixel x, most significant bit first. Row y gets
        // black for x from 100 + y to 299 + y.
        for (int x = 100 + y; x < 300 + y; ++x) line[x >> 3] = char(line[x >> 3] | (0x80 >> (x & 7)));
        TIFFWriteScanline(tif, line.data(), uint32_t(y), 0);
    }
    TIFFClose(tif);
    tif = TIFFOpen(path.constData(), "r");
    if (!tif) return {};
    uint64_t* counts = nullptr;
    TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts);
    QByteArray raw(qsizetype(counts[0]), '\0');
    // Reading the raw strip returns the encoded bytes without decompressing them.
    TIFFReadRawStrip(tif, 0, raw.data(), tmsize_t(raw.size()));
    TIFFClose(tif);
    return raw;
}

QByteArray ReverseBits(const QByteArray& bytes) {
    QByteArray out = bytes;
    for (char& c : out) {
        uchar v = uchar(c), r = 0;
        // Each byte's bit order is reversed: 0x01 becomes 0x80 and 0xB0 becomes 0x0D.
        for (int i = 0; i < 8; ++i) r = uchar(r | (((v >> i) & 1) << (7 - i)));
        c = char(r);
    }
    return out;
}

std::vector<std::pair<QString, QByteArray>> AllOwnFixtures() {
    std::vector<std::pair<QString, QByteArray>> all;
    {
        PSDSpec s;
        s.compression = 1;
        // Four RLE planes of 6 bytes, each 3 × 2 at 8 bits, with a 300 dpi resolution resource and
        // a 64-byte 0x040F resource.
        s.planes = {QByteArray("\x10\x10\x10\x20\x20\x20", 6), QByteArray("abcdef"), QByteArray("\0\0\0\0\0\0", 6),
                    QByteArray("\xFF\xFF\x80\x80\0\0", 6)};
        s.resources = {{0x03ED, PSDResolution(300, 300)}, {0x040F, QByteArray(64, 'p')}};
        all.emplace_back(QStringLiteral("a.psd"), MakePSD(s));
        s.version = 2;
        s.mode = 9;
        // Reuses the same spec as a PSB in mode 9 (Lab), trimmed to three planes, keeping the
        // compression and resources.
        s.planes.resize(3);
        all.emplace_back(QStringLiteral("b.psb"), MakePSD(s));
        PSDSpec indexed;
        indexed.mode = 2;
        // The indexed file carries 768 bytes of colour data, which is 256 three-byte entries, and
        // one plane of indices 0–5.
        indexed.colorData = QByteArray(768, '\x40');
        indexed.planes = {QByteArray("\0\1\2\3\4\5", 6)};
        indexed.resources = {{0x0417, QByteArray("\0\2", 2)}};
        all.emplace_back(QStringLiteral("c.psd"), MakePSD(indexed));
    }
    {
        TGASpec t;
        t.imageType = 10;
        t.pixelBits = 32;
        // 0x28 means 8 alpha bits and top-to-bottom rows. In the data, 0x81 repeats the pixel 01
        // 02 03 04 twice, then 0x01 gives two raw pixels, filling the 2 × 2 image.
        t.descriptor = 0x28;
        t.data = QByteArray("\x81\x01\x02\x03\x04\x01\x05\x06\x07\x08\x09\x0A\x0B\x0C", 14);
        all.emplace_back(QStringLiteral("a.tga"), MakeTGA(t));
        TGASpec m;
        m.imageType = 9;
        m.pixelBits = 8;
        m.mapEntryBits = 24;
        m.mapFirst = 1;
        m.colorMap = QByteArray("\x10\x20\x30\x40\x50\x60", 6);
        // The two 24-bit map entries start at index 1, and 0x83 repeats index 1 for all four
        // pixels.
        m.data = QByteArray("\x83\x01", 2);
        all.emplace_back(QStringLiteral("b.tga"), MakeTGA(m));
    }
    {
        SGISpec s;
        s.rle = true;
        // 2 × 2 pixels with three channels need 6 rows of 2 bytes, indexed channel × height + row.
        s.rows = {QByteArray("\1\1", 2), QByteArray("\2\3", 2), QByteArray("\4\4", 2), QByteArray("\5\6", 2),
                  QByteArray("\7\7", 2), QByteArray("\x08\x09", 2)};
        all.emplace_back(QStringLiteral("a.sgi"), MakeSGI(s));
    }
    {
        std::vector<QByteArray> rows;
        // 720 rows are the full MacPaint height; the file is wrapped in MacBinary.
        for (int y = 0; y < 720; ++y) rows.push_back(MacPaintTestRow(y));
        all.emplace_back(QStringLiteral("a.pntg"), MakeMacPaint(rows, true));
    }
    {
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(qRgb(10, 200, 30));
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        // mid(14) drops the 14-byte BMP file header and keeps the bitmap header and pixels as the
        // QuickTime image data.
        all.emplace_back(QStringLiteral("a.qtif"), MakeQTIF("WRLE", 4, 3, 72, bmp.mid(14)));
    }
    all.emplace_back(QStringLiteral("a.g3"), MakeRawG3(12));
    return all;
}

}  // namespace ownfixtures
