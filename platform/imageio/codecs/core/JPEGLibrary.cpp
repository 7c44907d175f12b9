// libjpeg-turbo behind a C-style error boundary (see JPEGLibrary.h): reading and writing, and the pieces the
// transcoding file shares (JPEGSteps.h). Transcoding itself is in JPEGTranscode.cpp.
//
// The functions named *Step below hold only plain data in their frames and set their own jump point before
// calling libjpeg; ErrorExit long-jumps back to the innermost of them. C++ objects (QByteArray,
// std::function) live only in the callers, which run between the steps.
#include "JPEGLibrary.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>

#include "JPEGSteps.h"
#include "RasterImage.h"

using namespace jpegsteps;

namespace jpegsteps {

// A progressive file with more scans than this is hostile (every scan revisits the whole image).
constexpr int kMaxScans = 1000;
// The encoder's output may not grow past this.
constexpr size_t kMaxOutputBytes = size_t(kMaxImageBytes);

// Compares and writes use the byte counts noted here, not sizeof, which also counts the literal's
// terminating NUL.
const char kExifSignature[] = "Exif\0\0";                           // 6 bytes
const char kXMPSignature[] = "http://ns.adobe.com/xap/1.0/";       // + NUL, 29 bytes
const char kICCSignature[] = "ICC_PROFILE";                         // + NUL, 12 bytes

namespace {

// Takes the place of libjpeg's default, which ends the process: formats libjpeg's message into
// err->message, then jumps back to the setjmp of the innermost *Step, which returns false.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings are counted, never printed; the end of data counts as an error when the caller asks so.
void EmitMessage(j_common_ptr cinfo, int level) {
    // Negative levels are warnings; zero and above are trace messages.
    if (level >= 0) return;  // trace messages
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    cinfo->err->num_warnings++;
    // The memory source reports JWRN_JPEG_EOF when the data run out; with failOnEndOfData this
    // warning becomes an error through the same jump as any other.
    if (cinfo->err->msg_code == JWRN_JPEG_EOF && err->failOnEndOfData) ErrorExit(cinfo);
}

// Nothing is printed; messages are only kept in err->message by ErrorExit.
void OutputMessage(j_common_ptr) {}

}  // namespace

// libjpeg calls this during decompression; when the input has passed 1000 scans it jumps out with
// its own message, which MessageOf then reports. Compression is never stopped here.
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

// failOnEndOfData starts false; callers that want truncation to fail set it after this call.
void InitErrorManager(ErrorManager* err) {
    jpeg_std_error(&err->pub);
    err->pub.error_exit = ErrorExit;
    err->pub.emit_message = EmitMessage;
    err->pub.output_message = OutputMessage;
    err->failOnEndOfData = false;
    err->message[0] = '\0';
}

// ---- Decoding -------------------------------------------------------------------------------------------

bool DecodeHeaderStep(DecodeState* s, const unsigned char* data, unsigned long size) {
    // A nonzero return means ErrorExit or ProgressMonitor jumped back here; the frame holds only
    // plain data, so nothing is left undestroyed.
    if (setjmp(s->err.jump)) return false;
    jpeg_create_decompress(&s->cinfo);
    // Caps the memory libjpeg's allocator may use for this decompressor.
    s->cinfo.mem->max_memory_to_use = kLibraryMemoryLimit;
    s->progress.progress_monitor = ProgressMonitor;
    s->cinfo.progress = &s->progress;
    jpeg_mem_src(&s->cinfo, data, size);
    // APP1 (EXIF, XMP) and APP2 (ICC) segments are kept whole on marker_list so FillInfo can read
    // them after the header; unsaved markers are skipped by libjpeg.
    jpeg_save_markers(&s->cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&s->cinfo, JPEG_APP0 + 2, 0xFFFF);
    // TRUE makes a stream without an image (tables only) an error.
    jpeg_read_header(&s->cinfo, TRUE);
    return true;
}

namespace {

bool DecodeStartStep(DecodeState* s, int scaleDenominator) {
    if (setjmp(s->err.jump)) return false;
    s->cinfo.scale_num = 1;
    // The caller passes a value from UsableDenominator, so libjpeg scales by 1, 1/2, 1/4 or 1/8.
    s->cinfo.scale_denom = unsigned(scaleDenominator);
    jpeg_start_decompress(&s->cinfo);
    return true;
}

}  // namespace

// Any other denominator, e.g. 3 or 0, gives 1: full size.
int UsableDenominator(int denominator) {
    return denominator == 2 || denominator == 4 || denominator == 8 ? denominator : 1;
}

namespace {

bool DecodeRowsStep(DecodeState* s, unsigned char* base, size_t stride) {
    if (setjmp(s->err.jump)) return false;
    while (s->cinfo.output_scanline < s->cinfo.output_height) {
        // Row y is written at y × stride from base, one scanline per call.
        JSAMPROW row = base + size_t(s->cinfo.output_scanline) * stride;
        if (jpeg_read_scanlines(&s->cinfo, &row, 1) != 1) return false;
    }
    // Reads through to the end of the image, so with failOnEndOfData a file cut short can still
    // fail here after all rows were produced.
    jpeg_finish_decompress(&s->cinfo);
    return true;
}

}  // namespace

void DecodeEndStep(DecodeState* s) {
    jpeg_destroy_decompress(&s->cinfo);  // never fails; safe on a struct whose creation failed (mem null)
}

namespace {

// libjpeg's output colour space follows from the file's; JCS_UNKNOWN passes the file's components
// through, and any space not listed gives 0, which callers refuse.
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

// The numbered APP2 segments of the ICC profile, in file order.
std::vector<ICCProfilePart> ICCParts(const jpeg_decompress_struct& cinfo) {
    std::vector<ICCProfilePart> parts;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        // A profile segment holds the 12-byte signature with its NUL, a sequence number at byte 12
        // and the segment count at byte 13, then profile data; shorter segments are ignored.
        if (m->marker != JPEG_APP0 + 2 || m->data_length < 14 || std::memcmp(m->data, kICCSignature, 12) != 0)
            continue;
        parts.push_back({m->data[12], m->data[13], m->data + 14, size_t(m->data_length - 14)});
    }
    return parts;
}

}  // namespace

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
    info->densityUnit = cinfo.density_unit;
    info->xDensity = cinfo.X_density;
    info->yDensity = cinfo.Y_density;
    // Full size until DecodeJPEG replaces it with libjpeg's scaled output size.
    info->outputWidth = info->width;
    info->outputHeight = info->height;
    // The whole picture's blocks as libjpeg's coefficient controller holds them: each component's rows and
    // columns of blocks rounded up to its sampling factors, 64 coefficients a block.
    info->coefficientBytes = 0;
    // For a 100 × 100 4:2:0 file, luma has 13 × 13 blocks rounded to 14 × 14 and each chroma 7 ×
    // 7; with 128-byte blocks (64 16-bit coefficients) that is 25088 + 2 × 6272 = 37632 bytes.
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        const auto round = [](JDIMENSION blocks, int factor) {
            return std::int64_t((blocks + JDIMENSION(factor) - 1) / JDIMENSION(factor) * JDIMENSION(factor));
        };
        info->coefficientBytes += round(comp.width_in_blocks, comp.h_samp_factor) *
                                  round(comp.height_in_blocks, comp.v_samp_factor) * std::int64_t(sizeof(JBLOCK));
    }
    info->requantizingBytes = RequantizingBytes(cinfo, info->coefficientBytes);
    // A refused profile gives an empty icc with the reason in iccProblem.
    info->icc = AssembleICCProfile(ICCParts(cinfo), &info->iccProblem).value_or(QByteArray());
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1) continue;
        // Only the first EXIF and the first XMP segment are kept, without their signatures; a
        // segment no longer than its signature is ignored.
        if (info->exif.isEmpty() && m->data_length > 6 && std::memcmp(m->data, kExifSignature, 6) == 0)
            info->exif = MarkerBytes(m).mid(6);
        else if (info->xmp.isEmpty() && m->data_length > 29 && std::memcmp(m->data, kXMPSignature, 29) == 0)
            info->xmp = MarkerBytes(m).mid(29);
    }
}

// libjpeg's own message for why it stopped, except for sample precisions it was not built for (it refuses
// them while reading the header, with JERR_BAD_PRECISION), which get a sentence a user can act on.
QString MessageOf(const DecodeState& s) {
    // Data precision is read from the header libjpeg refused, e.g. 12.
    if (s.err.pub.msg_code == JERR_BAD_PRECISION)
        return QStringLiteral("JPEG with %1-bit samples is not supported").arg(s.cinfo.data_precision);
    const QString message = QString::fromLocal8Bit(s.err.message).trimmed();
    if (message.isEmpty()) return QStringLiteral("JPEG data cannot be decoded");
    return QStringLiteral("JPEG data cannot be decoded: %1").arg(message);
}

}  // namespace jpegsteps

std::optional<QByteArray> AssembleICCProfile(const std::vector<ICCProfilePart>& parts, QString* reason) {
    const auto refuse = [reason](const QString& why) -> std::optional<QByteArray> {
        if (reason) *reason = why;
        return std::nullopt;
    };
    // Indexed by sequence number 1..255; slot 0 is never used.
    std::array<const ICCProfilePart*, 256> bySequence{};
    int expectedCount = 0, highest = 0, found = 0;
    size_t total = 0;
    for (const ICCProfilePart& part : parts) {
        // Both fields must be 1..255; ICCParts reads them from single bytes, so only 0 can fail
        // there.
        if (part.count <= 0 || part.sequence <= 0 || part.count > 255 || part.sequence > 255) {
            return refuse(
                QStringLiteral("an ICC profile segment has count %1 and sequence number %2 (neither may be 0)")
                    .arg(part.count)
                    .arg(part.sequence));
        }
        if (expectedCount == 0) {
            expectedCount = part.count;
        } else if (part.count != expectedCount) {
            return refuse(QStringLiteral("the ICC profile segments disagree on their count (%1 and %2)")
                              .arg(expectedCount)
                              .arg(part.count));
        }
        // Duplicates are refused before any gap check, so the numbers seen are distinct.
        if (bySequence[size_t(part.sequence)])
            return refuse(QStringLiteral("ICC profile segment %1 appears twice").arg(part.sequence));
        bySequence[size_t(part.sequence)] = &part;
        highest = std::max(highest, part.sequence);
        total += part.size;
        ++found;
    }
    if (found == 0) return QByteArray();
    // Distinct numbers of 1 or more fill 1..found exactly when the highest equals found: parts 1,
    // 2 and 4 give found 3, highest 4, a gap.
    if (highest != found) {
        return refuse(
            QStringLiteral("the ICC profile segments have gaps (%1 found, the highest is %2)").arg(found).arg(highest));
    }
    // Parts 1 and 2 of a count of 3 pass the gap check and fail here.
    if (expectedCount != highest)
        return refuse(QStringLiteral("the ICC profile has %1 of its %2 segments").arg(highest).arg(expectedCount));
    QByteArray profile;
    profile.reserve(qsizetype(total));
    // Parts are joined by sequence number, whatever their order in the file.
    for (int sequence = 1; sequence <= found; ++sequence)
        profile.append(reinterpret_cast<const char*>(bySequence[size_t(sequence)]->data),
                       qsizetype(bySequence[size_t(sequence)]->size));
    return profile;
}

int JPEGScaledSide(int side, int denominator) {
    const int d = UsableDenominator(denominator);
    // Rounds up like libjpeg's DCT scaling: 1001 at 1/8 gives 126, any side of 0 or less gives 0.
    return side <= 0 ? 0 : int((qint64(side) + d - 1) / d);
}

bool DecodeJPEG(const uchar* data, size_t size, bool failOnTruncation, JPEGInfo* info,
                const std::function<uchar*(const JPEGInfo&, size_t)>& allocate, QString* error,
                int scaleDenominator) {
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    // The SOI bytes are checked before any libjpeg state is made.
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return fail(QStringLiteral("not a JPEG file"));
    auto state = std::make_unique<DecodeState>();
    // Zeroing before creation lets DecodeEndStep run on a state whose creation jumped out.
    std::memset(state.get(), 0, sizeof(DecodeState));
    InitErrorManager(&state->err);
    state->err.failOnEndOfData = failOnTruncation;
    state->cinfo.err = &state->err.pub;
    // The destructor destroys the decompressor on every return after this point; it lives in this
    // C++ frame, never inside a step.
    struct Ender {
        DecodeState* s;
        ~Ender() { DecodeEndStep(s); }
    } ender{state.get()};

    if (!DecodeHeaderStep(state.get(), data, static_cast<unsigned long>(size))) return fail(MessageOf(*state));
    FillInfo(state->cinfo, info);
    if (info->outComponents != 1 && info->outComponents != 3 && info->outComponents != 4)
        return fail(QStringLiteral("unsupported JPEG colour space"));
    if (!RasterImage::SizeIsAllowed(info->width, info->height, info->outComponents))
        return fail(QStringLiteral("image too large"));
    // Refused before start_decompress and before the callback allocates anything.
    if (!JPEGDataCanHold(*info, size)) return fail(QStringLiteral("JPEG data too short for the image size"));
    const int denominator = UsableDenominator(scaleDenominator);
    if (!DecodeStartStep(state.get(), denominator)) return fail(MessageOf(*state));
    const auto& cinfo = state->cinfo;
    // libjpeg's output geometry is checked against what the allocation will assume, so the rows
    // written match the buffer the callback returns.
    if (int(cinfo.output_width) != JPEGScaledSide(info->width, denominator) ||
        int(cinfo.output_height) != JPEGScaledSide(info->height, denominator) ||
        cinfo.output_components != info->outComponents)
        return fail(QStringLiteral("unexpected JPEG output size"));
    info->outputWidth = int(cinfo.output_width);
    info->outputHeight = int(cinfo.output_height);
    const size_t stride = size_t(info->outputWidth) * size_t(info->outComponents);
    // The callback gets the header with the scaled output size and the total bytes the rows take.
    uchar* rows = allocate(*info, stride * size_t(info->outputHeight));
    if (!rows) return fail(QStringLiteral("out of memory"));
    // On failure the caller's buffer may be partly written; DecodeJPEGImage discards it.
    if (!DecodeRowsStep(state.get(), rows, stride)) return fail(MessageOf(*state));
    return true;
}

// Huffman coding spends at least one bit per 8×8 block, so data of fewer bits than blocks cannot
// hold the picture; arithmetic coding can spend less, so it is not checked.
bool JPEGDataCanHold(const JPEGInfo& info, size_t size) {
    if (info.arithmetic) return true;
    const quint64 blocks = (quint64(info.width) + 7) / 8 * ((quint64(info.height) + 7) / 8);
    return quint64(size) * 8 >= blocks;
}

// Reads only the header, with truncation failing, and destroys the decompressor itself on both
// paths.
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
    DecodeEndStep(state.get());
    if (!ok) return std::nullopt;
    return info;
}

// ---- Encoding -------------------------------------------------------------------------------------------

namespace jpegsteps {

namespace {

struct EncodeState {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    MemoryDestination dest;
};

// Starts at firstCapacity, or 64 KiB when it is 0; a failed malloc is raised as a libjpeg error,
// which jumps back to EncodeStep.
void InitDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    dest->capacity = dest->firstCapacity ? dest->firstCapacity : 65536;
    dest->buffer = static_cast<unsigned char*>(std::malloc(dest->capacity));
    if (!dest->buffer) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = dest->capacity;
}

// libjpeg calls this when the buffer is full, so the whole capacity counts as written: 64 KiB
// doubles to 128 KiB and writing resumes at offset 65536. Growth past kMaxOutputBytes fails.
boolean EmptyDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    const size_t grown = dest->capacity * 2;
    if (grown > kMaxOutputBytes) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 11);
    // On failure the old buffer stays in dest->buffer and is freed by EncodeJPEGToMalloc.
    auto* bigger = static_cast<unsigned char*>(std::realloc(dest->buffer, grown));
    if (!bigger) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 12);
    dest->buffer = bigger;
    dest->pub.next_output_byte = bigger + dest->capacity;
    dest->pub.free_in_buffer = grown - dest->capacity;
    dest->capacity = grown;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    // The bytes written are the capacity less what is still free.
    dest->size = dest->capacity - dest->pub.free_in_buffer;
}

}  // namespace

// Shared with the transcoder; output goes to the caller's MemoryDestination through these three
// callbacks.
void CreateCompressor(j_compress_ptr cinfo, MemoryDestination* dest) {
    jpeg_create_compress(cinfo);
    cinfo->mem->max_memory_to_use = kLibraryMemoryLimit;
    dest->pub.init_destination = InitDestination;
    dest->pub.empty_output_buffer = EmptyDestination;
    dest->pub.term_destination = TermDestination;
    cinfo->dest = &dest->pub;
}

// Components and input space must be set before jpeg_set_defaults, which reads them; the density
// fields are set after it, which resets them.
void ConfigureCompressor(j_compress_ptr cinfo, MemoryDestination* dest, const EncodeInput* in) {
    CreateCompressor(cinfo, dest);
    cinfo->image_width = JDIMENSION(in->width);
    cinfo->image_height = JDIMENSION(in->height);
    cinfo->input_components = in->components;
    cinfo->in_color_space = J_COLOR_SPACE(in->colorSpace);
    jpeg_set_defaults(cinfo);
    // 0 keeps the file colour space jpeg_set_defaults chose for the input space.
    if (in->fileColorSpace) jpeg_set_colorspace(cinfo, J_COLOR_SPACE(in->fileColorSpace));
    cinfo->write_JFIF_header = in->writeJFIF ? TRUE : FALSE;
    cinfo->density_unit = UINT8(in->densityUnit);
    cinfo->X_density = UINT16(in->xDensity);
    cinfo->Y_density = UINT16(in->yDensity);
    // TRUE limits quantization values to 8 bits, as baseline JPEG requires.
    jpeg_set_quality(cinfo, in->quality, TRUE);
}

void WriteMetadata(j_compress_ptr cinfo, const EncodeInput* in) {
    // libjpeg accepts markers only between jpeg_start_compress and the first scanline, which
    // StartCompressor and EncodeStep keep.
    if (in->exifSize) jpeg_write_marker(cinfo, JPEG_APP0 + 1, in->exif, in->exifSize);
    if (in->xmpSize) jpeg_write_marker(cinfo, JPEG_APP0 + 1, in->xmp, in->xmpSize);
    if (in->iccSize) jpeg_write_icc_profile(cinfo, in->icc, in->iccSize);
}

void StartCompressor(j_compress_ptr cinfo, const EncodeInput* in) {
    jpeg_start_compress(cinfo, TRUE);
    WriteMetadata(cinfo, in);
}

namespace {

bool EncodeStep(EncodeState* s, const EncodeInput* in) {
    if (setjmp(s->err.jump)) return false;
    ConfigureCompressor(&s->cinfo, &s->dest, in);
    StartCompressor(&s->cinfo, in);
    while (s->cinfo.next_scanline < s->cinfo.image_height) {
        // The cast only fits libjpeg's non-const row type; jpeg_write_scanlines reads the row.
        JSAMPROW row = const_cast<JSAMPROW>(in->samples + size_t(s->cinfo.next_scanline) * in->bytesPerRow);
        jpeg_write_scanlines(&s->cinfo, &row, 1);
    }
    jpeg_finish_compress(&s->cinfo);
    return true;
}

}  // namespace

// The encoder's input from the caller's parameters; the metadata segments (with their signatures) are kept
// in the two arrays, which must outlive the input. Nothing is checked here but the segment sizes.
EncodeInput MakeEncodeInput(const JPEGEncodeParams& p, QByteArray* exif, QByteArray* xmp) {
    *exif = p.exif.isEmpty() ? QByteArray() : QByteArray(kExifSignature, 6) + p.exif;
    *xmp = p.xmp.isEmpty() ? QByteArray() : QByteArray(kXMPSignature, 29) + p.xmp;
    // Zero-initialized, so a segment too large to set below keeps size 0 and WriteMetadata skips
    // it.
    EncodeInput in{};
    in.width = p.width;
    in.height = p.height;
    in.components = p.components;
    in.colorSpace = p.colorSpace;
    in.fileColorSpace = p.fileColorSpace;
    in.samples = p.samples;
    in.bytesPerRow = p.bytesPerRow;
    // Quality is clamped to 0..100 and each density to 1..65535 before reaching libjpeg.
    in.quality = qBound(0, p.quality, 100);
    in.writeJFIF = p.writeJFIF;
    in.densityUnit = p.densityUnit;
    in.xDensity = qBound(1, p.xDensity, 65535);
    in.yDensity = qBound(1, p.yDensity, 65535);
    // Each metadata segment must fit one marker (65533 bytes of data).
    if (exif->size() <= 65533) {
        in.exif = reinterpret_cast<const unsigned char*>(exif->constData());
        in.exifSize = unsigned(exif->size());
    }
    if (xmp->size() <= 65533) {
        in.xmp = reinterpret_cast<const unsigned char*>(xmp->constData());
        in.xmpSize = unsigned(xmp->size());
    }
    // jpeg_write_icc_profile splits the profile over at most 255 APP2 segments of 65519 bytes
    // each; a larger profile is left out.
    if (!p.icc.isEmpty() && p.icc.size() < 255 * 65519) {
        in.icc = reinterpret_cast<const unsigned char*>(p.icc.constData());
        in.iccSize = unsigned(p.icc.size());
    }
    return in;
}

// Moves a finished malloc'd output into *out and frees it.
bool TakeOutput(unsigned char* buffer, size_t size, QByteArray* out, QString* error) {
    // The buffer is freed whether or not the copy succeeds.
    bool ok = true;
    try {
        *out = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
    } catch (const std::bad_alloc&) {
        ok = false;
        if (error) *error = QStringLiteral("out of memory");
    }
    std::free(buffer);
    return ok;
}

}  // namespace jpegsteps

bool EncodeJPEGToMalloc(const JPEGEncodeParams& p, unsigned char** out, size_t* size, QString* error) {
    *out = nullptr;
    *size = 0;
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    // Dimensions, components, samples and row length are checked before any libjpeg state exists;
    // rows may be padded but not shorter than width × components.
    if (p.width <= 0 || p.height <= 0 || p.width > JPEG_MAX_DIMENSION || p.height > JPEG_MAX_DIMENSION ||
        p.components < 1 || p.components > 4 || !p.samples || p.bytesPerRow < size_t(p.width) * size_t(p.components))
        return fail(QStringLiteral("cannot encode an image of this size"));

    QByteArray exif, xmp;
    const EncodeInput in = MakeEncodeInput(p, &exif, &xmp);
    auto state = std::make_unique<EncodeState>();
    // Zeroed so dest.buffer is null if InitDestination never ran.
    std::memset(state.get(), 0, sizeof(EncodeState));
    InitErrorManager(&state->err);
    state->cinfo.err = &state->err.pub;
    const bool ok = EncodeStep(state.get(), &in);
    // Destroying the compressor leaves dest alone, so its buffer and size are still read after
    // this.
    jpeg_destroy_compress(&state->cinfo);
    if (!ok) {
        // The message is whatever ErrorExit formatted.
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
    // On success buffer holds size bytes of malloc'd output, which TakeOutput copies and frees.
    if (!EncodeJPEGToMalloc(params, &buffer, &size, error)) return false;
    return TakeOutput(buffer, size, out, error);
}
