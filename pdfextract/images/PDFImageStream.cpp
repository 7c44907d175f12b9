// Image stream bytes: qpdf decodes the standard filters; a trailing image filter is split off first, so
// DCT and JPX data come back encoded and CCITTFax and JBIG2 data are decoded here (libtiff, jbig2dec).

#include "PDFImageDecoding.h"

#include <jbig2.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>

namespace {

// Collects bytes up to a limit, then stops qpdf's decoding (qpdf reports the stop as a failure).
class LimitedBytes final : public Pipeline {
public:
    // limit is the most bytes the sink keeps.
    explicit LimitedBytes(qint64 limit) : Pipeline("image data", nullptr), m_limit(limit) {}
    void write(unsigned char const* data, size_t length) override {
        // Bytes that fit are appended before throwing. For example, with limit 10, 8 bytes held
        // and a 5-byte write, 2 more are kept, full is set and the throw follows, so the caller
        // can tell a truncated decode from a failed one.
        const qint64 room = m_limit - bytes.size();
        if (qint64(length) > room) {
            bytes.append(reinterpret_cast<const char*>(data), qsizetype(std::max<qint64>(room, 0)));
            full = true;
            throw std::length_error("image data beyond the expected size");
        }
        bytes.append(reinterpret_cast<const char*>(data), qsizetype(length));
    }
    // Everything is already in bytes, so the end of the stream needs no work.
    void finish() override {}
    QByteArray bytes;
    bool full = false;

private:
    qint64 m_limit;
};

// A filter entry that is not a name gives an empty string, which matches no filter checked below.
std::string FilterName(QPDFObjectHandle name) { return name.isName() ? name.getName() : std::string(); }

// The full key wins when both keys are present, and a null object is returned when neither is.
QPDFObjectHandle KeyOr(QPDFObjectHandle dictionary, const char* key, const char* abbreviation) {
    if (dictionary.hasKey(key)) return dictionary.getKey(key);
    if (dictionary.hasKey(abbreviation)) return dictionary.getKey(abbreviation);
    return QPDFObjectHandle::newNull();
}

// libtiff reads the in-memory TIFF through these.
struct MemoryFile {
    // bytes holds the whole TIFF file, and position is the read offset, which ReadProc and
    // SeekProc keep within 0..bytes.size().
    QByteArray bytes;
    qint64 position = 0;
};
tsize_t ReadProc(thandle_t handle, tdata_t buffer, tsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    // Reads at most what remains. With 100 bytes, position 90 and a 20-byte request, 10 bytes are
    // copied and returned.
    const qint64 count = std::clamp<qint64>(file->bytes.size() - file->position, 0, size);
    std::memcpy(buffer, file->bytes.constData() + file->position, size_t(count));
    file->position += count;
    return tsize_t(count);
}
// Writes are refused, since the file is opened for reading only.
tsize_t WriteProc(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    // SEEK_SET and any other whence count from 0. The new position is clamped to the file, so
    // seeking past the end lands at the end.
    qint64 base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->bytes.size() : 0;
    file->position = std::clamp<qint64>(base + qint64(offset), 0, file->bytes.size());
    return toff_t(file->position);
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return toff_t(static_cast<MemoryFile*>(handle)->bytes.size()); }
// Reporting no mapping keeps libtiff reading through ReadProc; the "m" in the open mode also asks
// it not to map.
int MapProc(thandle_t, tdata_t*, toff_t*) { return 0; }
void UnmapProc(thandle_t, tdata_t, toff_t) {}

// Writes low byte first, which matches the "II" byte-order mark FaxTIFF writes.
void AppendShort(QByteArray& out, uint16_t v) { out.append(char(v & 0xFF)).append(char(v >> 8)); }
void AppendLong(QByteArray& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}

// A little-endian TIFF of one strip holding the fax data.
QByteArray FaxTIFF(const QByteArray& data, uint32_t columns, uint32_t rows, int compression, uint32_t options) {
    // Each directory entry takes 12 bytes: tag, type, count and a 4-byte value field. Type 3
    // values are written as 16 bits padded with two zero bytes, and all others as 32 bits.
    struct Entry { uint16_t tag, type; uint32_t count, value; };
    std::vector<Entry> entries = {
        {256, 4, 1, columns}, {257, 4, 1, rows}, {258, 3, 1, 1}, {259, 3, 1, uint32_t(compression)},
        {262, 3, 1, 0},        {273, 4, 1, 0},    {277, 3, 1, 1}, {278, 4, 1, rows},
        {279, 4, 1, uint32_t(data.size())},
    };
    // The options entry's tag depends on the compression: 293 for 4, 292 otherwise.
    entries.push_back({uint16_t(compression == 4 ? 293 : 292), 4, 1, options});
    // The directory entries must be in ascending tag order, so the pushed entry is sorted into
    // place.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    const uint32_t ifdOffset = 8;
    // The header takes 8 bytes, the entry count 2, each entry 12 and the next-directory offset 4.
    // With these ten entries the fax data start at 8 + 2 + 120 + 4 = 134.
    const uint32_t dataOffset = ifdOffset + 2 + uint32_t(entries.size()) * 12 + 4;
    QByteArray out("II*\0", 4);
    AppendLong(out, ifdOffset);
    AppendShort(out, uint16_t(entries.size()));
    for (const Entry& e : entries) {
        AppendShort(out, e.tag);
        AppendShort(out, e.type);
        AppendLong(out, e.count);
        // The entry with tag 273 holds the data offset, which is known only once the entry count
        // is fixed.
        const uint32_t value = e.tag == 273 ? dataOffset : e.value;
        if (e.type == 3) {
            AppendShort(out, uint16_t(value));
            AppendShort(out, 0);
        } else {
            AppendLong(out, value);
        }
    }
    // A zero next-directory offset means the file has only one directory.
    AppendLong(out, 0);
    out.append(data);
    return out;
}

// libtiff's messages about damaged fax data are dropped; per-handle handlers keep other threads' alone.
int SilenceTIFF(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// jbig2dec's messages are discarded in the same way.
void SilenceJBIG2(void*, const char*, Jbig2Severity, uint32_t) {}

}  // namespace

std::optional<QByteArray> DecodeCCITTFaxData(const QByteArray& data, QPDFObjectHandle parameters, qint64 height) {
    // An absent key, a non-dictionary parameter or a value of the wrong type gives the fallback.
    auto integer = [&](const char* key, long long fallback) {
        return parameters.isDictionary() && parameters.hasKey(key) && parameters.getKey(key).isInteger()
                   ? parameters.getKey(key).getIntValue()
                   : fallback;
    };
    auto boolean = [&](const char* key) {
        return parameters.isDictionary() && parameters.hasKey(key) && parameters.getKey(key).isBool() &&
               parameters.getKey(key).getBoolValue();
    };
    const long long k = integer("/K", 0);
    const long long columns = integer("/Columns", 1728);
    long long rows = integer("/Rows", 0);
    // Rows falls back to the image height when it is missing or not positive.
    if (rows <= 0) rows = height;
    // Zero or negative sizes, and sizes above the RasterImage limit, are refused before any TIFF
    // is built.
    if (columns <= 0 || rows <= 0 || !RasterImage::SizeIsAllowed(columns, rows, 1)) return std::nullopt;
    // A negative K selects compression 4. Zero or positive K selects 3, with 2D coding only for
    // positive K and fill bits only when EncodedByteAlign is true.
    const int compression = k < 0 ? 4 : 3;
    uint32_t options = 0;
    if (compression == 3) {
        if (k > 0) options |= GROUP3OPT_2DENCODING;
        if (boolean("/EncodedByteAlign")) options |= GROUP3OPT_FILLBITS;
    }
    MemoryFile file{FaxTIFF(data, uint32_t(columns), uint32_t(rows), compression, options), 0};
    TIFFOpenOptions* openOptions = TIFFOpenOptionsAlloc();
    if (!openOptions) return std::nullopt;
    // Caps any single allocation libtiff makes at kMaxImageBytes.
    TIFFOpenOptionsSetMaxSingleMemAlloc(openOptions, tmsize_t(kMaxImageBytes));
    TIFFOpenOptionsSetErrorHandlerExtR(openOptions, SilenceTIFF, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(openOptions, SilenceTIFF, nullptr);
    TIFF* tiff = TIFFClientOpenExt("fax", "rm", &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                   UnmapProc, openOptions);
    // The options are freed once the open call has used them.
    TIFFOpenOptionsFree(openOptions);
    std::optional<QByteArray> result;
    if (tiff) {
        // One bit per pixel, rounded up, so 1728 columns make 216 bytes per row.
        const qint64 rowBytes = (columns + 7) / 8;
        QByteArray out(qsizetype(rowBytes * rows), '\0');  // rows the data do not reach stay 0
        // The scanline buffer has 8 spare bytes beyond libtiff's scanline size.
        std::vector<uint8_t> line(size_t(TIFFScanlineSize(tiff)) + 8);
        for (long long y = 0; y < rows; ++y) {
            // Damaged data stop the read at the first failing row. Rows decoded so far are kept
            // and the result is still returned.
            if (TIFFReadScanline(tiff, line.data(), uint32_t(y), 0) < 0) break;
            std::memcpy(out.data() + y * rowBytes, line.data(), size_t(rowBytes));
        }
        TIFFClose(tiff);
        // libtiff gives 1 for black; PDF reads 0 as black unless BlackIs1.
        if (!boolean("/BlackIs1"))
            for (char& byte : out) byte = char(~byte);
        result = out;
    }
    return result;
}

std::optional<QByteArray> DecodeJBIG2Data(const QByteArray& data, const QByteArray& globals) {
    Jbig2GlobalCtx* globalContext = nullptr;
    // Globals, when present, are parsed in a context of their own, which becomes the global
    // context passed to the page context.
    if (!globals.isEmpty()) {
        Jbig2Ctx* context = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, nullptr, SilenceJBIG2, nullptr);
        if (!context) return std::nullopt;
        jbig2_data_in(context, reinterpret_cast<const unsigned char*>(globals.constData()), size_t(globals.size()));
        // The globals context is not freed here. It lives on through globalContext, which is freed
        // at the end.
        globalContext = jbig2_make_global_ctx(context);
    }
    Jbig2Ctx* context = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, globalContext, SilenceJBIG2, nullptr);
    std::optional<QByteArray> result;
    if (context) {
        jbig2_data_in(context, reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
        // Ends the page even when the data lack its end, so a truncated stream can still yield a
        // page.
        jbig2_complete_page(context);
        // Only the one completed page is taken.
        if (Jbig2Image* image = jbig2_page_out(context)) {
            const qint64 rowBytes = (qint64(image->width) + 7) / 8;
            // Rows are copied only when the size passes the RasterImage limit and each stored row
            // holds at least ceil(width / 8) bytes.
            if (RasterImage::SizeIsAllowed(image->width, image->height, 1) && image->stride >= rowBytes) {
                QByteArray out(qsizetype(rowBytes * image->height), Qt::Uninitialized);
                for (uint32_t y = 0; y < image->height; ++y) {
                    const uint8_t* row = image->data + size_t(y) * image->stride;
                    // Every byte is inverted, as the fax path does without BlackIs1, so bits that
                    // jbig2dec sets become 0 in the output.
                    for (qint64 x = 0; x < rowBytes; ++x) out[qsizetype(y * rowBytes + x)] = char(~row[x]);
                }
                result = out;
            }
            jbig2_release_page(context, image);
        }
        jbig2_ctx_free(context);
    }
    // Freed only after the page context that used it has been freed.
    if (globalContext) jbig2_global_ctx_free(globalContext);
    return result;
}

std::optional<PDFStreamData> CopyPDFStreamData(QPDFObjectHandle stream, qint64 limit) {
    try {
        if (!stream.isStream()) return std::nullopt;
        QPDFObjectHandle dictionary = stream.getDict();
        std::vector<QPDFObjectHandle> filters;
        std::vector<QPDFObjectHandle> parameters;
        // Both keys are read with their abbreviations. A single name pairs with a dictionary
        // parameter, and an array pairs by index; missing or short parameter arrays give null
        // entries.
        QPDFObjectHandle filter = KeyOr(dictionary, "/Filter", "/F");
        QPDFObjectHandle parms = KeyOr(dictionary, "/DecodeParms", "/DP");
        if (filter.isName()) {
            filters.push_back(filter);
            parameters.push_back(parms.isDictionary() ? parms : QPDFObjectHandle::newNull());
        } else if (filter.isArray()) {
            for (int i = 0; i < filter.getArrayNItems(); ++i) {
                filters.push_back(filter.getArrayItem(i));
                parameters.push_back(parms.isArray() && i < parms.getArrayNItems() ? parms.getArrayItem(i)
                                                                                    : QPDFObjectHandle::newNull());
            }
        }
        PDFStreamData result;
        // Only the last filter is inspected. An image filter earlier in the chain stays in the
        // list and is passed to qpdf.
        std::string last = filters.empty() ? std::string() : FilterName(filters.back());
        QPDFObjectHandle lastParameters = filters.empty() ? QPDFObjectHandle::newNull() : parameters.back();
        const bool dct = last == "/DCTDecode" || last == "/DCT";
        const bool jpx = last == "/JPXDecode";
        const bool fax = last == "/CCITTFaxDecode" || last == "/CCF";
        const bool jbig2 = last == "/JBIG2Decode";
        // The image filter and its parameters leave the chain, so qpdf's decoding stops before it.
        if (dct || jpx || fax || jbig2) {
            filters.pop_back();
            parameters.pop_back();
        }
        // Decode the remaining filters from a copy of the raw data with only those filters named.
        QPDF* owner = stream.getOwningQPDF();
        if (!owner) return std::nullopt;
        // These are the raw, undecoded stream bytes, and the original stream's dictionary is left
        // unchanged.
        std::shared_ptr<Buffer> raw = stream.getRawStreamData();
        LimitedBytes sink(limit);
        if (filters.empty()) {
            // With no filters left, the raw bytes are copied and cut at limit, without marking the
            // sink full.
            sink.bytes = QByteArray(reinterpret_cast<const char*>(raw->getBuffer()),
                                    qsizetype(std::min<qint64>(qint64(raw->getSize()), limit)));
        } else {
            // The copy is a new stream in the same QPDF that carries the raw bytes and only the
            // remaining filters, with their parameters aligned by index.
            QPDFObjectHandle copy = QPDFObjectHandle::newStream(owner, raw);
            QPDFObjectHandle copyDictionary = copy.getDict();
            copyDictionary.replaceKey("/Filter", QPDFObjectHandle::newArray(filters));
            copyDictionary.replaceKey("/DecodeParms", QPDFObjectHandle::newArray(parameters));
            bool attempted = false;
            bool ok = false;
            try {
                // Exceptions, including the sink's length_error, count as failure.
                ok = copy.pipeStreamData(&sink, &attempted, 0, qpdf_dl_specialized, true);
            } catch (const std::exception&) {
                ok = false;
            }
            // A sink that filled up is accepted even though qpdf reported failure, and the caller
            // gets the first limit bytes. Any other failure, or a stream qpdf did not attempt to
            // decode, gives nullopt.
            if (!sink.full && (!ok || !attempted)) return std::nullopt;
        }
        result.bytes = sink.bytes;
        // Only JPEG and JPEG 2000 data keep their encoding; for any other data the format field is
        // left as initialised.
        if (dct) result.format = PDFStreamFormat::JPEG;
        if (jpx) result.format = PDFStreamFormat::JPEG2000;
        if (fax || jbig2) {
            QPDFObjectHandle heightObject = KeyOr(dictionary, "/Height", "/H");
            // A missing or non-integer height is 0, so fax data then need a positive Rows
            // parameter.
            const qint64 height = heightObject.isInteger() ? heightObject.getIntValue() : 0;
            std::optional<QByteArray> decoded;
            if (fax) {
                decoded = DecodeCCITTFaxData(result.bytes, lastParameters, height);
            } else {
                QByteArray globals;
                if (lastParameters.isDictionary() && lastParameters.hasKey("/JBIG2Globals") &&
                    lastParameters.getKey("/JBIG2Globals").isStream()) {
                    std::shared_ptr<Buffer> g =
                        lastParameters.getKey("/JBIG2Globals").getStreamData(qpdf_dl_generalized);
                    globals = QByteArray(reinterpret_cast<const char*>(g->getBuffer()), qsizetype(g->getSize()));
                }
                decoded = DecodeJBIG2Data(result.bytes, globals);
            }
            if (!decoded) return std::nullopt;
            // The decoded output is cut to limit as well.
            result.bytes = decoded->left(qsizetype(std::min<qint64>(decoded->size(), limit)));
        }
        return result;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
