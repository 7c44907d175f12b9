// libjpeg-turbo behind a C-style error boundary (see JPEGLibrary.h).
//
// The functions named *Step below hold only plain data in their frames and set their own jump point before
// calling libjpeg; ErrorExit long-jumps back to the innermost of them. C++ objects (QByteArray,
// std::function) live only in the callers, which run between the steps.
#include "JPEGLibrary.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>  // after <cstdio>: it needs FILE and size_t
#include <jerror.h>

#include "RasterImage.h"

namespace {

// libjpeg may use this much for its own buffers (whole-image coefficient arrays of progressive files).
constexpr long kLibraryMemoryLimit = long(kMaxImageBytes);
// A progressive file with more scans than this is hostile (every scan revisits the whole image).
constexpr int kMaxScans = 1000;
// The encoder's output may not grow past this.
constexpr size_t kMaxOutputBytes = size_t(kMaxImageBytes);

// These signatures are compared by length with memcmp, never as C strings, because the Exif one
// holds NULs.
const char kExifSignature[] = "Exif\0\0";                           // 6 bytes
// The 29 bytes compared include this array's terminating NUL, which an XMP segment carries after
// the namespace.
const char kXMPSignature[] = "http://ns.adobe.com/xap/1.0/";       // + NUL, 29 bytes
// The 12 bytes compared include the NUL. The sequence number and count follow at offsets 12 and
// 13.
const char kICCSignature[] = "ICC_PROFILE";                         // + NUL, 12 bytes

// libjpeg keeps only a pointer to pub. Because pub comes first, the callbacks cast that pointer
// back to reach the jump buffer, the flag and the message.
struct ErrorManager {
    jpeg_error_mgr pub;  // first: libjpeg sees only this part
    jmp_buf jump;
    bool failOnEndOfData;
    // This holds the formatted text of the last error, read by the caller after the jump.
    char message[JMSG_LENGTH_MAX];
};

// Formats libjpeg's text into the buffer, then jumps, so the step that set the jump answers false
// with the reason ready. It never returns into libjpeg.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings are counted, never printed; the end of data counts as an error when the caller asks so.
void EmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    // The count is kept in libjpeg's own field. The premature-end warning, raised when data run
    // out, becomes an error only when failOnEndOfData is set.
    cinfo->err->num_warnings++;
    if (cinfo->err->msg_code == JWRN_JPEG_EOF && err->failOnEndOfData) ErrorExit(cinfo);
}

// This silences libjpeg's default output, which writes to stderr.
void OutputMessage(j_common_ptr) {}

// libjpeg calls this periodically. The is_decompressor test keeps the cast valid. It jumps like
// ErrorExit, but with its own message.
void ProgressMonitor(j_common_ptr cinfo) {
    if (cinfo->is_decompressor) {
        auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (d->input_scan_number > kMaxScans) {
            auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
            std::snprintf(err->message, sizeof err->message, "too many scans");
            std::longjmp(err->jump, 1);
        }
    }
}

// The overrides are installed after jpeg_std_error fills in the defaults. The message starts
// empty, so a failure that formatted nothing reads as an empty text.
void InitErrorManager(ErrorManager* err) {
    jpeg_std_error(&err->pub);
    err->pub.error_exit = ErrorExit;
    err->pub.emit_message = EmitMessage;
    err->pub.output_message = OutputMessage;
    err->failOnEndOfData = false;
    err->message[0] = '\0';
}

// ---- Decoding -------------------------------------------------------------------------------------------

struct DecodeState {
    // All three live in one heap block, reached by the steps through one pointer; the error
    // manager and progress record must outlive every libjpeg call on cinfo.
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
};

// The memory limit and progress monitor are in place before any data is read. Only APP1 and APP2
// markers are saved, each up to 0xFFFF bytes: the segments FillInfo reads for Exif, XMP and ICC.
bool DecodeHeaderStep(DecodeState* s, const unsigned char* data, unsigned long size) {
    if (setjmp(s->err.jump)) return false;
    jpeg_create_decompress(&s->cinfo);
    s->cinfo.mem->max_memory_to_use = kLibraryMemoryLimit;
    s->progress.progress_monitor = ProgressMonitor;
    s->cinfo.progress = &s->progress;
    jpeg_mem_src(&s->cinfo, data, size);
    jpeg_save_markers(&s->cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&s->cinfo, JPEG_APP0 + 2, 0xFFFF);
    // TRUE requires an image, so a stream holding only tables raises an error and jumps back here.
    jpeg_read_header(&s->cinfo, TRUE);
    return true;
}

bool DecodeStartStep(DecodeState* s) {
    if (setjmp(s->err.jump)) return false;
    // This fixes the output dimensions and components, which DecodeJPEG then checks against the
    // header values.
    jpeg_start_decompress(&s->cinfo);
    return true;
}

bool DecodeRowsStep(DecodeState* s, unsigned char* base, size_t stride) {
    if (setjmp(s->err.jump)) return false;
    // Each row is read straight into the caller's buffer at output_scanline × stride. A call that
    // yields no row ends the step with false rather than looping.
    while (s->cinfo.output_scanline < s->cinfo.output_height) {
        JSAMPROW row = base + size_t(s->cinfo.output_scanline) * stride;
        if (jpeg_read_scanlines(&s->cinfo, &row, 1) != 1) return false;
    }
    // Finishing reads up to the end of the data. With failOnEndOfData set, a truncated tail can
    // fail here after every row was written, as well as during the rows.
    jpeg_finish_decompress(&s->cinfo);
    return true;
}

void DecodeEndStep(DecodeState* s) {
    jpeg_destroy_decompress(&s->cinfo);  // never fails; safe on a struct whose creation failed (mem null)
}

// JCS_UNKNOWN passes the file's components through unconverted. Any other output space answers 0,
// which DecodeJPEG refuses.
int OutputComponents(const jpeg_decompress_struct& cinfo) {
    switch (cinfo.out_color_space) {
    case JCS_GRAYSCALE: return 1;
    case JCS_RGB: return 3;
    case JCS_CMYK: return 4;
    case JCS_UNKNOWN: return cinfo.num_components;
    default: return 0;
    }
}

QByteArray MarkerBytes(const jpeg_saved_marker_ptr marker) {
    return QByteArray(reinterpret_cast<const char*>(marker->data), qsizetype(marker->data_length));
}

// The ICC profile from its numbered APP2 segments; empty when a segment is missing, repeated or inconsistent.
QByteArray AssembleICC(const jpeg_decompress_struct& cinfo) {
    // The array is indexed by the one-byte sequence number, so 256 slots cover 1..255; slot 0
    // stays unused because sequence 0 is refused.
    QByteArray parts[256];
    int total = 0;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 2 || m->data_length < 14 || std::memcmp(m->data, kICCSignature, 12) != 0)
            continue;
        const int sequence = m->data[12];
        const int count = m->data[13];
        // Every segment must give the same nonzero count and a sequence within 1..count. Segments
        // 1/2 and 2/2 assemble, but a 1/3 after a 1/2, or a 3/2, empties the whole profile.
        if (count == 0 || sequence == 0 || sequence > count || (total && total != count)) return {};
        total = count;
        // A sequence number seen twice empties the profile.
        if (!parts[sequence].isNull()) return {};
        parts[sequence] = QByteArray(reinterpret_cast<const char*>(m->data + 14), qsizetype(m->data_length - 14));
        if (parts[sequence].isNull()) parts[sequence] = QByteArray("");  // an empty part still counts as seen
    }
    QByteArray profile;
    // Parts are joined in sequence order, not file order, and a gap fails. Without any ICC
    // segment, total stays 0 and the answer is empty.
    for (int i = 1; i <= total; ++i) {
        if (parts[i].isNull()) return {};
        profile += parts[i];
    }
    return profile;
}

void FillInfo(const jpeg_decompress_struct& cinfo, JPEGInfo* info) {
    info->width = int(cinfo.image_width);
    info->height = int(cinfo.image_height);
    info->fileComponents = cinfo.num_components;
    info->fileColorSpace = int(cinfo.jpeg_color_space);
    info->outComponents = OutputComponents(cinfo);
    info->progressive = cinfo.progressive_mode;
    info->arithmetic = cinfo.arith_code;
    info->adobe = cinfo.saw_Adobe_marker;
    info->jfif = cinfo.saw_JFIF_marker;
    // These are the JFIF density fields as libjpeg parsed them; in JFIF, unit 0 gives only an
    // aspect ratio.
    info->densityUnit = cinfo.density_unit;
    info->xDensity = cinfo.X_density;
    info->yDensity = cinfo.Y_density;
    info->icc = AssembleICC(cinfo);
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1) continue;
        // Only the first Exif and the first XMP segment are taken, each without its signature. The
        // > tests require at least one byte after the signature.
        if (info->exif.isEmpty() && m->data_length > 6 && std::memcmp(m->data, kExifSignature, 6) == 0)
            info->exif = MarkerBytes(m).mid(6);
        else if (info->xmp.isEmpty() && m->data_length > 29 && std::memcmp(m->data, kXMPSignature, 29) == 0)
            info->xmp = MarkerBytes(m).mid(29);
    }
}

QString MessageOf(const DecodeState& s) {
    // Empty when the failure formatted no message.
    return QString::fromLocal8Bit(s.err.message);
}

}  // namespace

bool DecodeJPEG(const uchar* data, size_t size, bool failOnTruncation, JPEGInfo* info,
                const std::function<uchar*(const JPEGInfo&, size_t)>& allocate, QString* error) {
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    // The SOI bytes FF D8 are checked before libjpeg is involved, so other data fails with a fixed
    // text.
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return fail(QStringLiteral("not a JPEG file"));
    auto state = std::make_unique<DecodeState>();
    // Zeroing first makes every pointer in cinfo start null, including mem, even if the header
    // step jumps out during jpeg_create_decompress.
    std::memset(state.get(), 0, sizeof(DecodeState));
    InitErrorManager(&state->err);
    state->err.failOnEndOfData = failOnTruncation;
    state->cinfo.err = &state->err.pub;
    // Ender destroys the decompressor on every return below, early failures included. It runs in
    // this C++ frame, never inside a step.
    struct Ender {
        DecodeState* s;
        ~Ender() { DecodeEndStep(s); }
    } ender{state.get()};

    // A failed header step leaves info unfilled; the reason is libjpeg's own formatted message.
    if (!DecodeHeaderStep(state.get(), data, static_cast<unsigned long>(size))) return fail(MessageOf(*state));
    FillInfo(state->cinfo, info);
    // Checked before any pixel memory is requested, since rows are laid out only for 1, 3 or 4
    // samples per pixel.
    if (info->outComponents != 1 && info->outComponents != 3 && info->outComponents != 4)
        return fail(QStringLiteral("unsupported JPEG colour space"));
    // The size limit and the data-length test both come before jpeg_start_decompress, which may
    // allocate whole-image buffers for progressive files.
    if (!RasterImage::SizeIsAllowed(info->width, info->height, info->outComponents))
        return fail(QStringLiteral("image too large"));
    if (!JPEGDataCanHold(*info, size)) return fail(QStringLiteral("JPEG data too short for the image size"));
    if (!DecodeStartStep(state.get())) return fail(MessageOf(*state));
    const auto& cinfo = state->cinfo;
    // Start-up fixes what libjpeg will output, and the buffer is sized from the header values. Any
    // difference is refused, so rows match the stride below.
    if (int(cinfo.output_width) != info->width || int(cinfo.output_height) != info->height ||
        cinfo.output_components != info->outComponents)
        return fail(QStringLiteral("unexpected JPEG output size"));
    // For example, 100×50 RGB gives a stride of 300 and a request for 15000 bytes; allocate also
    // receives the filled info.
    const size_t stride = size_t(info->width) * size_t(info->outComponents);
    uchar* rows = allocate(*info, stride * size_t(info->height));
    if (!rows) return fail(QStringLiteral("out of memory"));
    // Rows land in the caller's memory; on failure some of them may already be written there.
    if (!DecodeRowsStep(state.get(), rows, stride)) return fail(MessageOf(*state));
    return true;
}

bool JPEGDataCanHold(const JPEGInfo& info, size_t size) {
    if (info.arithmetic) return true;
    // Counts 8×8 blocks, each side rounded up, and requires one bit of data per block. For
    // example, 100×50 gives 13 × 7 = 91 blocks, so at least 12 bytes (96 bits) are needed.
    // Arithmetic-coded files skip the test.
    const quint64 blocks = (quint64(info.width) + 7) / 8 * ((quint64(info.height) + 7) / 8);
    return quint64(size) * 8 >= blocks;
}

// Header only: there is no start step and no pixel buffer. Truncation always counts as failure
// here, whereas DecodeJPEG leaves that to its caller.
std::optional<JPEGInfo> ReadJPEGInfo(const uchar* data, size_t size, QString* error) {
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) {
        if (error) *error = QStringLiteral("not a JPEG file");
        return std::nullopt;
    }
    auto state = std::make_unique<DecodeState>();
    std::memset(state.get(), 0, sizeof(DecodeState));
    InitErrorManager(&state->err);
    state->err.failOnEndOfData = true;
    state->cinfo.err = &state->err.pub;
    const bool ok = DecodeHeaderStep(state.get(), data, static_cast<unsigned long>(size));
    JPEGInfo info;
    if (ok) FillInfo(state->cinfo, &info);
    else if (error) *error = MessageOf(*state);
    // The decompressor is destroyed on both paths, after FillInfo has copied the marker data out
    // into QByteArrays.
    DecodeEndStep(state.get());
    if (!ok) return std::nullopt;
    return info;
}

// ---- Encoding -------------------------------------------------------------------------------------------

namespace {

// A growing malloc'd buffer as libjpeg's destination; the state keeps the pointer, so it is freed on every
// path (libjpeg-turbo's jpeg_mem_dest leaves a stale pointer behind when an error follows a growth).
struct MemoryDestination {
    jpeg_destination_mgr pub;
    // malloc'd memory that libjpeg writes into; on success it passes to the caller of
    // EncodeJPEGToMalloc.
    unsigned char* buffer;
    size_t capacity;
    // Set only by TermDestination, at the end of compression.
    size_t size;
};

struct EncodeState {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    MemoryDestination dest;
};

// Plain data the encoding step reads (pointers into the caller's QByteArrays).
struct EncodeInput {
    // colorSpace and fileColorSpace carry J_COLOR_SPACE values as int. A fileColorSpace of 0 keeps
    // libjpeg's choice.
    int width, height, components, colorSpace, fileColorSpace;
    const unsigned char* samples;
    size_t bytesPerRow;
    int quality;
    bool writeJFIF;
    int densityUnit, xDensity, yDensity;
    const unsigned char* exif;  // with the "Exif\0\0" signature
    unsigned exifSize;
    const unsigned char* xmp;   // with the XMP signature
    unsigned xmpSize;
    const unsigned char* icc;
    unsigned iccSize;
};

void InitDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    // The buffer starts at 64 KiB; libjpeg calls this when compression starts.
    dest->capacity = 65536;
    dest->buffer = static_cast<unsigned char*>(std::malloc(dest->capacity));
    if (!dest->buffer) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = dest->capacity;
}

boolean EmptyDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    // Capacity doubles, 64 KiB then 128 KiB and so on, and growth past kMaxOutputBytes becomes an
    // error. If realloc fails, the old block stays in buffer, so it is still freed.
    const size_t grown = dest->capacity * 2;
    if (grown > kMaxOutputBytes) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 11);
    auto* bigger = static_cast<unsigned char*>(std::realloc(dest->buffer, grown));
    if (!bigger) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 12);
    dest->buffer = bigger;
    // libjpeg calls this once the buffer is full, so the free space starts right after the old
    // capacity.
    dest->pub.next_output_byte = bigger + dest->capacity;
    dest->pub.free_in_buffer = grown - dest->capacity;
    dest->capacity = grown;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    // The used length is the capacity minus what is still free.
    dest->size = dest->capacity - dest->pub.free_in_buffer;
}

bool EncodeStep(EncodeState* s, const EncodeInput* in) {
    // Every libjpeg call, jpeg_create_compress included, sits in this one jump scope. After a
    // jump, cinfo is left as far as it got, and the caller destroys it.
    if (setjmp(s->err.jump)) return false;
    jpeg_create_compress(&s->cinfo);
    s->cinfo.mem->max_memory_to_use = kLibraryMemoryLimit;
    s->dest.pub.init_destination = InitDestination;
    s->dest.pub.empty_output_buffer = EmptyDestination;
    s->dest.pub.term_destination = TermDestination;
    s->cinfo.dest = &s->dest.pub;
    s->cinfo.image_width = JDIMENSION(in->width);
    s->cinfo.image_height = JDIMENSION(in->height);
    s->cinfo.input_components = in->components;
    s->cinfo.in_color_space = J_COLOR_SPACE(in->colorSpace);
    // jpeg_set_defaults reads in_color_space, so that must be set first. The colour-space, JFIF,
    // density and quality settings must follow it, because it resets them.
    jpeg_set_defaults(&s->cinfo);
    if (in->fileColorSpace) jpeg_set_colorspace(&s->cinfo, J_COLOR_SPACE(in->fileColorSpace));
    s->cinfo.write_JFIF_header = in->writeJFIF ? TRUE : FALSE;
    s->cinfo.density_unit = UINT8(in->densityUnit);
    s->cinfo.X_density = UINT16(in->xDensity);
    s->cinfo.Y_density = UINT16(in->yDensity);
    // TRUE keeps the quantisation values within the 8-bit baseline range.
    jpeg_set_quality(&s->cinfo, in->quality, TRUE);
    jpeg_start_compress(&s->cinfo, TRUE);
    // Markers can be written only between jpeg_start_compress and the first scanline; Exif goes
    // before XMP, both as APP1.
    if (in->exifSize) jpeg_write_marker(&s->cinfo, JPEG_APP0 + 1, in->exif, in->exifSize);
    if (in->xmpSize) jpeg_write_marker(&s->cinfo, JPEG_APP0 + 1, in->xmp, in->xmpSize);
    // The profile is split into numbered APP2 segments, the layout AssembleICC reads back.
    if (in->iccSize) jpeg_write_icc_profile(&s->cinfo, in->icc, in->iccSize);
    while (s->cinfo.next_scanline < s->cinfo.image_height) {
        // libjpeg's row type is non-const, hence the cast; jpeg_write_scanlines only reads the
        // row.
        JSAMPROW row = const_cast<JSAMPROW>(in->samples + size_t(s->cinfo.next_scanline) * in->bytesPerRow);
        jpeg_write_scanlines(&s->cinfo, &row, 1);
    }
    jpeg_finish_compress(&s->cinfo);
    return true;
}

}  // namespace

bool EncodeJPEGToMalloc(const JPEGEncodeParams& p, unsigned char** out, size_t* size, QString* error) {
    *out = nullptr;
    *size = 0;
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    // Each side is bounded by JPEG_MAX_DIMENSION, and bytesPerRow must cover at least width ×
    // components.
    if (p.width <= 0 || p.height <= 0 || p.width > JPEG_MAX_DIMENSION || p.height > JPEG_MAX_DIMENSION ||
        p.components < 1 || p.components > 4 || !p.samples || p.bytesPerRow < size_t(p.width) * size_t(p.components))
        return fail(QStringLiteral("cannot encode an image of this size"));

    // Metadata segments with their signatures; each must fit one marker (65533 bytes of data).
    const QByteArray exif = p.exif.isEmpty() ? QByteArray() : QByteArray(kExifSignature, 6) + p.exif;
    const QByteArray xmp = p.xmp.isEmpty() ? QByteArray() : QByteArray(kXMPSignature, 29) + p.xmp;
    EncodeInput in{};
    in.width = p.width;
    in.height = p.height;
    in.components = p.components;
    in.colorSpace = p.colorSpace;
    in.fileColorSpace = p.fileColorSpace;
    in.samples = p.samples;
    in.bytesPerRow = p.bytesPerRow;
    // Quality is clamped to 0..100 and the densities to 1..65535, the range of the 16-bit density
    // fields.
    in.quality = qBound(0, p.quality, 100);
    in.writeJFIF = p.writeJFIF;
    in.densityUnit = p.densityUnit;
    in.xDensity = qBound(1, p.xDensity, 65535);
    in.yDensity = qBound(1, p.yDensity, 65535);
    // A segment above the limit is left out, not split, and encoding goes on without it. An empty
    // exif has size 0, so nothing is written.
    if (exif.size() <= 65533) {
        in.exif = reinterpret_cast<const unsigned char*>(exif.constData());
        in.exifSize = unsigned(exif.size());
    }
    if (xmp.size() <= 65533) {
        in.xmp = reinterpret_cast<const unsigned char*>(xmp.constData());
        in.xmpSize = unsigned(xmp.size());
    }
    // The bound 255 × 65519 allows at most 255 numbered segments (the count is one byte) of 65533
    // − 14 bytes each. The 14 are the signature, sequence and count that AssembleICC skips; a
    // larger profile is left out.
    if (!p.icc.isEmpty() && p.icc.size() < 255 * 65519) {
        in.icc = reinterpret_cast<const unsigned char*>(p.icc.constData());
        in.iccSize = unsigned(p.icc.size());
    }

    auto state = std::make_unique<EncodeState>();
    // Zeroing leaves dest.buffer null until InitDestination runs, so the free below does nothing
    // when encoding failed before any allocation.
    std::memset(state.get(), 0, sizeof(EncodeState));
    InitErrorManager(&state->err);
    state->cinfo.err = &state->err.pub;
    const bool ok = EncodeStep(state.get(), &in);
    // The output buffer is not libjpeg's memory, so it survives destruction and is freed or handed
    // out below.
    jpeg_destroy_compress(&state->cinfo);
    if (!ok) {
        std::free(state->dest.buffer);
        return fail(QString::fromLocal8Bit(state->err.message));
    }
    *out = state->dest.buffer;
    *size = state->dest.size;
    return true;
}

bool EncodeJPEG(const JPEGEncodeParams& params, QByteArray* out, QString* error) {
    unsigned char* buffer = nullptr;
    size_t size = 0;
    if (!EncodeJPEGToMalloc(params, &buffer, &size, error)) return false;
    bool ok = true;
    // Only the copy can throw here; catching it means the free below runs on both outcomes.
    try {
        *out = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
    } catch (const std::bad_alloc&) {
        ok = false;
        if (error) *error = QStringLiteral("out of memory");
    }
    std::free(buffer);
    return ok;
}
