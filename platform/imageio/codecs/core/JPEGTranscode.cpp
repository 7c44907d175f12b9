// Re-encoding JPEG data in one pass (JPEGLibrary.h, TranscodeJPEG): requantized in the DCT domain when the
// picture keeps its size and colour model, else decoded and encoded a band of rows at a time.
//
// As in JPEGLibrary.cpp, the *Step functions hold only plain data in their frames and set their own jump
// point; both ends of a transcode share the decoder's error manager, so one jump point covers every libjpeg
// call of a step.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jerror.h>

#include "JPEGLibrary.h"
#include "JPEGSteps.h"
#include "RasterImage.h"

using namespace jpegsteps;

namespace {

struct TranscodeState {
    DecodeState decode;
    jpeg_compress_struct encode;
    MemoryDestination dest;
};

// ---- Requantizing ---------------------------------------------------------------------------------------

// The largest magnitudes libjpeg's Huffman encoder takes for 8-bit data: AC values of 10 bits, and DC values
// whose differences fit 11 bits.
constexpr int kMaxAC = 1023;
constexpr int kMinDC = -1024;
constexpr int kMaxDC = 1023;

// One block's coefficients (natural order, as the quantizers) brought from quantizer from to quantizer to:
// each dequantized value divided by the new step and rounded half away from zero, as libjpeg's own
// quantizer rounds. Zero stays zero, which is most of a block.
void RequantizeBlock(JCOEF* block, const UINT16* from, const UINT16* to) {
    for (int k = 0; k < DCTSIZE2; ++k) {
        const int value = block[k];
        if (value == 0) continue;
        // At most 32768 × 65535 + 32767: fits 32 unsigned bits.
        const std::uint32_t magnitude = std::uint32_t(value < 0 ? -value : value) * from[k];
        const std::uint32_t quotient = (magnitude + to[k] / 2u) / to[k];
        const int limit = k == 0 ? (value < 0 ? -kMinDC : kMaxDC) : kMaxAC;
        const int kept = int(std::min<std::uint32_t>(quotient, std::uint32_t(limit)));
        block[k] = JCOEF(value < 0 ? -kept : kept);
    }
}

// Every block of one component requantized in place, unless both quantizers are the same.
void RequantizeComponent(j_decompress_ptr src, jvirt_barray_ptr array, const jpeg_component_info& comp,
                         const UINT16* from, const UINT16* to) {
    if (std::equal(from, from + DCTSIZE2, to)) return;
    for (JDIMENSION row = 0; row < comp.height_in_blocks; ++row) {
        JBLOCKARRAY rows = (*src->mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(src), array, row, 1, TRUE);
        for (JDIMENSION column = 0; column < comp.width_in_blocks; ++column)
            RequantizeBlock(rows[0][column], from, to);
    }
}

// The quantizer the component's data were coded with: the table latched when its first scan started, else
// (a component no scan carried, all zero) the table in its slot.
const UINT16* SourceQuantizer(j_decompress_ptr src, const jpeg_component_info& comp) {
    if (comp.quant_table) return comp.quant_table->quantval;
    const int slot = comp.quant_tbl_no;
    if (slot >= 0 && slot < NUM_QUANT_TBLS && src->quant_tbl_ptrs[slot]) return src->quant_tbl_ptrs[slot]->quantval;
    ERREXIT1(src, JERR_NO_QUANT_TABLE, slot);
    return nullptr;  // not reached: the error exit jumps
}

// Reads the whole picture's coefficients, requantizes them for the output's tables and writes them with
// in's markers. The output is what our encoder writes for the quality (JFIF 1.01 with the density, the
// standard tables scaled by jpeg_set_quality, luma on table 0 and chroma on table 1, components 1, 2, 3,
// baseline Huffman coding), with the source's chroma subsampling.
bool RequantizeStep(TranscodeState* s, const EncodeInput* in) {
    if (setjmp(s->decode.err.jump)) return false;
    jpeg_decompress_struct& src = s->decode.cinfo;
    jpeg_compress_struct& dst = s->encode;
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&src);
    if (!coefficients) return false;
    CreateCompressor(&dst, &s->dest);
    jpeg_copy_critical_parameters(&src, &dst);
    dst.write_JFIF_header = in->writeJFIF ? TRUE : FALSE;
    dst.JFIF_major_version = 1;
    dst.JFIF_minor_version = 1;
    dst.density_unit = UINT8(in->densityUnit);
    dst.X_density = UINT16(in->xDensity);
    dst.Y_density = UINT16(in->yDensity);
    jpeg_set_quality(&dst, in->quality, TRUE);
    for (int c = 0; c < dst.num_components; ++c) {
        dst.comp_info[c].component_id = c + 1;
        dst.comp_info[c].quant_tbl_no = c == 0 ? 0 : 1;
        RequantizeComponent(&src, coefficients[c], src.comp_info[c], SourceQuantizer(&src, src.comp_info[c]),
                            dst.quant_tbl_ptrs[dst.comp_info[c].quant_tbl_no]->quantval);
    }
    jpeg_write_coefficients(&dst, coefficients);
    WriteMetadata(&dst, in);
    jpeg_finish_compress(&dst);
    jpeg_finish_decompress(&src);
    return true;
}

// ---- Decoding and encoding rows -------------------------------------------------------------------------

bool RowsStartStep(TranscodeState* s, int scaleDenominator, int components) {
    if (setjmp(s->decode.err.jump)) return false;
    jpeg_decompress_struct& src = s->decode.cinfo;
    src.out_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    src.scale_num = 1;
    src.scale_denom = unsigned(scaleDenominator);
    jpeg_start_decompress(&src);
    return true;
}

bool RowsStep(TranscodeState* s, const EncodeInput* in) {
    if (setjmp(s->decode.err.jump)) return false;
    jpeg_decompress_struct& src = s->decode.cinfo;
    jpeg_compress_struct& dst = s->encode;
    ConfigureCompressor(&dst, &s->dest, in);
    StartCompressor(&dst, in);
    const JDIMENSION band = 16;
    JSAMPARRAY rows = (*src.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&src), JPOOL_IMAGE,
                                               src.output_width * JDIMENSION(src.output_components), band);
    while (src.output_scanline < src.output_height) {
        const JDIMENSION read = jpeg_read_scanlines(&src, rows, band);
        if (read == 0) return false;
        jpeg_write_scanlines(&dst, rows, read);
    }
    jpeg_finish_decompress(&src);
    jpeg_finish_compress(&dst);
    return true;
}

// Requantizing refuses sources whose quantization tables libjpeg cannot carry over (a table slot redefined
// between scans): those are transcoded again through rows.
bool RowsWouldDo(const DecodeState& s) {
    return s.err.pub.msg_code == JERR_MISMATCHED_QUANT_TABLE || s.err.pub.msg_code == JERR_NO_QUANT_TABLE;
}

// One attempt at TranscodeJPEG; *tryRows is set when requantizing failed in a way decoding rows would not.
bool TranscodeOnce(const uchar* data, size_t size, const JPEGTranscodeParams& params, bool mayRequantize,
                   JPEGInfo* info, QByteArray* out, QString* error, bool* tryRows) {
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    auto state = std::make_unique<TranscodeState>();
    std::memset(state.get(), 0, sizeof(TranscodeState));
    InitErrorManager(&state->decode.err);
    state->decode.err.failOnEndOfData = true;
    state->decode.cinfo.err = &state->decode.err.pub;
    state->encode.err = &state->decode.err.pub;
    struct Ender {
        TranscodeState* s;
        ~Ender() {
            jpeg_destroy_compress(&s->encode);
            DecodeEndStep(&s->decode);
            std::free(s->dest.buffer);
        }
    } ender{state.get()};

    if (!DecodeHeaderStep(&state->decode, data, static_cast<unsigned long>(size)))
        return fail(MessageOf(state->decode));
    const jpeg_decompress_struct& src = state->decode.cinfo;
    FillInfo(src, info);
    if (src.jpeg_color_space != JCS_GRAYSCALE && src.jpeg_color_space != JCS_YCbCr && src.jpeg_color_space != JCS_RGB)
        return fail(QStringLiteral("unsupported JPEG colour space"));
    if (!RasterImage::SizeIsAllowed(info->width, info->height, info->outComponents))
        return fail(QStringLiteral("image too large"));
    if (!JPEGDataCanHold(*info, size)) return fail(QStringLiteral("JPEG data too short for the image size"));

    const int denominator = UsableDenominator(params.scaleDenominator);
    const bool requantize = mayRequantize && TranscodeRequantizes(*info, denominator, params.components);
    if (!requantize) {
        if (!RowsStartStep(state.get(), denominator, params.components)) return fail(MessageOf(state->decode));
        if (int(src.output_width) != JPEGScaledSide(info->width, denominator) ||
            int(src.output_height) != JPEGScaledSide(info->height, denominator) ||
            src.output_components != params.components)
            return fail(QStringLiteral("unexpected JPEG output size"));
    }
    const int width = JPEGScaledSide(info->width, denominator);
    const int height = JPEGScaledSide(info->height, denominator);
    info->outputWidth = width;
    info->outputHeight = height;
    // The output is about as large as the data for the pixels kept: a buffer of that size (and a quarter)
    // is grown rarely, where doubling from 64 KiB would copy the data several times over.
    const size_t kept = size / size_t(denominator * denominator);
    state->dest.firstCapacity = std::clamp<size_t>(kept + kept / 4, 65536, size_t(32) << 20);

    JPEGEncodeParams encode = params.encode;
    encode.width = width;
    encode.height = height;
    encode.components = params.components;
    encode.colorSpace = params.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    encode.fileColorSpace = 0;
    QByteArray exif, xmp;
    const EncodeInput in = MakeEncodeInput(encode, &exif, &xmp);
    const bool ok = requantize ? RequantizeStep(state.get(), &in) : RowsStep(state.get(), &in);
    if (!ok) {
        *tryRows = requantize && RowsWouldDo(state->decode);
        const QString message = MessageOf(state->decode);
        return fail(message.isEmpty() ? QStringLiteral("JPEG data end early") : message);
    }
    unsigned char* buffer = state->dest.buffer;
    state->dest.buffer = nullptr;
    return TakeOutput(buffer, state->dest.size, out, error);
}

}  // namespace

bool TranscodeRequantizes(const JPEGInfo& info, int scaleDenominator, int components) {
    if (UsableDenominator(scaleDenominator) != 1) return false;
    if (components == 3) return info.fileColorSpace == JCS_YCbCr && info.fileComponents == 3;
    return components == 1 && info.fileColorSpace == JCS_GRAYSCALE && info.fileComponents == 1;
}

bool TranscodeJPEG(const uchar* data, size_t size, const JPEGTranscodeParams& params, JPEGInfo* info,
                   QByteArray* out, QString* error) {
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    if (!out || !info) return fail(QStringLiteral("nothing to write into"));
    if (params.components != 1 && params.components != 3) return fail(QStringLiteral("unsupported output"));
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return fail(QStringLiteral("not a JPEG file"));
    bool tryRows = false;
    if (TranscodeOnce(data, size, params, true, info, out, error, &tryRows)) return true;
    return tryRows && TranscodeOnce(data, size, params, false, info, out, error, &tryRows);
}
