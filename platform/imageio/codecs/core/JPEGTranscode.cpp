// Re-encoding JPEG data in one pass (JPEGLibrary.h, TranscodeJPEG): requantized in the DCT domain when the
// picture keeps its size and colour model, else decoded and encoded a band of rows at a time. libjpeg's
// transcoding interface reads every coefficient before it writes any; the coefficient arrays are served
// here instead (libjpeg's memory manager methods for virtual block arrays), which lets data in one
// sequential scan flow from decoder to encoder through a few rows.
//
// As in JPEGLibrary.cpp, the *Step functions hold only plain data in their frames and set their own jump
// point; both ends of a transcode share the decoder's error manager, so one jump point covers every libjpeg
// call of a step.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jerror.h>

#include "JPEGCoefficientMemory.h"
#include "JPEGLibrary.h"
#include "JPEGSteps.h"
#include "RasterImage.h"

using namespace jpegsteps;

namespace {

// ---- Requantizing ---------------------------------------------------------------------------------------

// The largest magnitudes libjpeg's Huffman encoder takes for 8-bit data: AC values of 10 bits, and DC values
// whose differences fit 11 bits.
constexpr int kMaxAC = 1023;
constexpr int kMaxDC = 1023;

// Requantizing one position of the block: the new value is the dequantized one (old × from) divided by the
// new step (to) and rounded half away from zero, as libjpeg's own quantizer rounds, capped at limit. It is
// worked out in single precision, which is exact here: the dequantized magnitude is capped first at a value
// below 2^22 that still saturates the result (to is at most 255 in baseline tables), so it and the half step
// added are exact, and the one rounded product, (m + 0.5) / to with m whole, stays closer than 0.5 / to to its
// true value, which is at least 0.5 / to away from the next whole number. No divisions and no branches:
// the compiler turns the loop over a block into vector code.
struct Requantizer {
    alignas(32) float scale[DCTSIZE2];     // from
    alignas(32) float bias[DCTSIZE2];      // to / 2 (whole) + 0.5
    alignas(32) float inverse[DCTSIZE2];   // 1 / to
    alignas(32) int cap[DCTSIZE2];         // the largest old magnitude that matters
    alignas(32) int limit[DCTSIZE2];       // the largest new magnitude the encoder takes
};

constexpr int kMaxDequantized = 4000000;  // < 2^22; 4000000 / 255 > kMaxAC

void MakeRequantizer(const UINT16* from, const UINT16* to, Requantizer* r) {
    for (int k = 0; k < DCTSIZE2; ++k) {
        const int step = std::max<int>(to[k], 1);
        r->scale[k] = float(from[k]);
        r->bias[k] = float(step / 2) + 0.5f;
        r->inverse[k] = 1.0f / float(step);
        r->cap[k] = std::min(32768, kMaxDequantized / std::max<int>(from[k], 1));
        r->limit[k] = k == 0 ? kMaxDC : kMaxAC;
    }
}

void RequantizeBlock(JCOEF* block, const Requantizer& r) {
    for (int k = 0; k < DCTSIZE2; ++k) {
        const int value = block[k];
        const int magnitude = std::min(value < 0 ? -value : value, r.cap[k]);
        const int quotient = int((float(magnitude) * r.scale[k] + r.bias[k]) * r.inverse[k]);
        const int kept = std::min(quotient, r.limit[k]);
        block[k] = JCOEF(value < 0 ? -kept : kept);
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

// One component's coefficients, in memory of our own (see TranscodeState): libjpeg sees it as a virtual
// block array, all of it in memory.
struct CoefficientArray {
    JDIMENSION blocksPerRow;
    JDIMENSION rows;
    JDIMENSION factor;       // block rows in an iMCU row (the component's vertical sampling factor)
    JBLOCKROW* rowPointers;  // rows pointers into the mapping (in a ring, several rows share a place)
    JDIMENSION zeroedRows;   // rows [0, zeroedRows) were zero before the decoder first asked for them
    JDIMENSION clearedRows;  // rows [0, clearedRows) are written out and zeroed again
};

// iMCU rows a ring holds besides its margin (see RingMargin): how far the decoder may run ahead of the
// encoder.
constexpr JDIMENSION kRingRows = 8;

using RealizeArrays = void (*)(j_common_ptr);
using AccessArray = JBLOCKARRAY (*)(j_common_ptr, jvirt_barray_ptr, JDIMENSION, JDIMENSION, boolean);

// Both ends of a transcode share the decoder's error manager, so one jump point covers every libjpeg call.
// The decompressor comes first and the compressor is found by its offset: libjpeg's callbacks find the
// state from either.
struct TranscodeState {
    DecodeState decode;
    jpeg_compress_struct encode;
    MemoryDestination dest;
    // The coefficients (the whole picture's, or a ring's worth; see below), in memory from
    // JPEGCoefficientMemory rather than libjpeg's memory manager (malloc; see there why). The decoder needs
    // them zero. A whole picture's rows are zeroed again as soon as the encoder has moved past them, while
    // they are in the cache, so that the memory goes back zero; memory that did not (a ring, a transcode
    // that failed) is zeroed as the decoder first asks for each row.
    CoefficientArray arrays[MAX_COMPONENTS];
    int arrayCount;
    CoefficientMapping mapping;
    bool mappingWasZero;
    RealizeArrays realizeArrays;  // libjpeg's own methods, for anything else
    AccessArray accessSource;
    AccessArray accessDestination;
    // Requantizing. Data coded in one scan holding every component are requantized an iMCU row at a time as
    // the rows are read, while they are in the cache; other data once they are read whole.
    bool streaming;                  // requantizing row by row
    bool prepared;                   // the requantizers are made
    bool unchanged[MAX_COMPONENTS];  // both quantizers the same: nothing to do
    JDIMENSION rowsDone;             // iMCU rows requantized
    Requantizer requantizers[MAX_COMPONENTS];
    // Data in one sequential, Huffman-coded scan of every component go through a ring of a few iMCU rows
    // instead of the whole picture: the encoder asks for each row in turn, and the decoder, which libjpeg would have
    // read to its end first, is run from the encoder's requests and stopped (its source suspends) whenever
    // it would overwrite a row the encoder has not taken yet.
    bool ring;
    JDIMENSION ringRows;             // iMCU rows the ring holds
    JDIMENSION margin;               // rows the decoder may still fill once paused (its bit buffer), plus one
    JDIMENSION encoderRow;           // the iMCU row the encoder works on; rows before it are written
    bool paused;                     // the source answers no data until the encoder needs more rows
    size_t heldBytes;                // the data the source held back when it paused
    bool decoded;                    // the decoder has read the data to their end
    jpeg_source_mgr source;          // in place of libjpeg's memory source once the header is read
    jvirt_barray_ptr* coefficients;  // jpeg_read_coefficients's answer once decoded
    jvirt_barray_ptr own[MAX_COMPONENTS];
};

TranscodeState* StateOf(j_common_ptr cinfo) {
    if (cinfo->is_decompressor) return reinterpret_cast<TranscodeState*>(cinfo);
    return reinterpret_cast<TranscodeState*>(reinterpret_cast<char*>(cinfo) - offsetof(TranscodeState, encode));
}

CoefficientArray* OwnArray(TranscodeState* s, jvirt_barray_ptr array) {
    for (int c = 0; c < s->arrayCount; ++c)
        if (array == reinterpret_cast<jvirt_barray_ptr>(&s->arrays[c])) return &s->arrays[c];
    return nullptr;
}

// The coefficient controller asks for one array per component, before any is realized.
jvirt_barray_ptr RequestOwnArray(j_common_ptr cinfo, int pool, boolean, JDIMENSION blocksPerRow, JDIMENSION rows,
                                 JDIMENSION) {
    TranscodeState* s = StateOf(cinfo);
    if (pool != JPOOL_IMAGE) ERREXIT1(cinfo, JERR_BAD_POOL_ID, pool);
    if (s->arrayCount >= MAX_COMPONENTS || s->mapping.memory) ERREXIT(cinfo, JERR_VIRTUAL_BUG);
    CoefficientArray& array = s->arrays[s->arrayCount++];
    array.blocksPerRow = blocksPerRow;
    array.rows = rows;
    return reinterpret_cast<jvirt_barray_ptr>(&array);
}

// Blocks in one iMCU row of every component, as the coefficient arrays hold them.
std::uint64_t BlocksInRow(const jpeg_decompress_struct& cinfo) {
    std::uint64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        const auto h = JDIMENSION(std::max(1, comp.h_samp_factor)), v = JDIMENSION(std::max(1, comp.v_samp_factor));
        blocks += std::uint64_t((comp.width_in_blocks + h - 1) / h * h) * v;
    }
    return std::max<std::uint64_t>(blocks, 1);
}

// Once paused, the decoder can still go on for what its bit buffer holds (under 64 bits, at least two a
// block): it is paused this many rows early.
JDIMENSION RingMargin(const jpeg_decompress_struct& cinfo) {
    return JDIMENSION(1 + (32 + BlocksInRow(cinfo) - 1) / BlocksInRow(cinfo));
}

// Whether the data can go through a ring (see TranscodeState), once the header is read.
bool RingFits(const jpeg_decompress_struct& cinfo) {
    return !cinfo.progressive_mode && !cinfo.arith_code && cinfo.comps_in_scan == cinfo.num_components;
}

// Block rows the array keeps in memory: all of them, or a ring's worth.
JDIMENSION StoredRows(const TranscodeState* s, const CoefficientArray& array) {
    return s->ring ? std::min(array.rows, s->ringRows * array.factor) : array.rows;
}

void RealizeOwnArrays(j_common_ptr cinfo) {
    TranscodeState* s = StateOf(cinfo);
    (*s->realizeArrays)(cinfo);
    if (s->mapping.memory || s->arrayCount == 0) return;
    s->margin = RingMargin(s->decode.cinfo);
    s->ringRows = kRingRows + s->margin;
    std::uint64_t blocks = 0, rows = 0;
    for (int c = 0; c < s->arrayCount; ++c) {
        CoefficientArray& array = s->arrays[c];
        array.factor = JDIMENSION(std::max(1, s->decode.cinfo.comp_info[c].v_samp_factor));
        blocks += std::uint64_t(array.blocksPerRow) * StoredRows(s, array);
        rows += array.rows;
    }
    const std::uint64_t bytes = blocks * sizeof(JBLOCK) + rows * sizeof(JBLOCKROW);
    if (bytes > std::uint64_t(kLibraryMemoryLimit)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 13);
    s->mapping = TakeJPEGCoefficientMemory(size_t(bytes));
    if (!s->mapping.memory) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 14);
    auto* block = static_cast<JBLOCK*>(s->mapping.memory);
    auto* pointers = reinterpret_cast<JBLOCKROW*>(block + blocks);
    for (int c = 0; c < s->arrayCount; ++c) {
        CoefficientArray& array = s->arrays[c];
        const JDIMENSION stored = StoredRows(s, array);
        array.rowPointers = pointers;
        array.zeroedRows = s->mapping.zero && !s->ring ? array.rows : 0;
        array.clearedRows = 0;
        for (JDIMENSION row = 0; row < array.rows; ++row)
            *pointers++ = block + size_t(row % stored) * array.blocksPerRow;
        block += size_t(stored) * array.blocksPerRow;
    }
    s->mappingWasZero = s->mapping.zero;
    s->mapping.zero = false;  // until every row is cleared after writing
}

// Zeroes the array's rows up to end, where not done yet.
void ZeroRows(CoefficientArray* array, JDIMENSION end) {
    for (; array->zeroedRows < end; ++array->zeroedRows)
        std::memset(array->rowPointers[array->zeroedRows], 0, array->blocksPerRow * sizeof(JBLOCK));
}

JBLOCKARRAY Access(TranscodeState* s, j_common_ptr cinfo, AccessArray own, jvirt_barray_ptr pointer,
                   JDIMENSION start, JDIMENSION count, boolean writable) {
    CoefficientArray* array = OwnArray(s, pointer);
    if (!array) return (*own)(cinfo, pointer, start, count, writable);
    if (!s->mapping.memory || count == 0 || start >= array->rows || count > array->rows - start)
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    // A ring's row may be filled only once the encoder has taken the row whose place it takes.
    if (s->ring && cinfo->is_decompressor && start / array->factor >= s->encoderRow + s->ringRows)
        ERREXIT(cinfo, JERR_VIRTUAL_BUG);
    ZeroRows(array, start + count);
    return array->rowPointers + start;
}

JBLOCKARRAY AccessFromSource(j_common_ptr cinfo, jvirt_barray_ptr array, JDIMENSION start, JDIMENSION count,
                             boolean writable) {
    TranscodeState* s = StateOf(cinfo);
    return Access(s, cinfo, s->accessSource, array, start, count, writable);
}

// Zeroes the rows written out before end.
void ClearRows(CoefficientArray* array, JDIMENSION end) {
    if (end <= array->clearedRows) return;
    std::memset(array->rowPointers[array->clearedRows], 0,
                size_t(end - array->clearedRows) * array->blocksPerRow * sizeof(JBLOCK));
    array->clearedRows = end;
}

// The encoder asks for each component's rows in order, each once: the rows before are written out.
void PullRows(TranscodeState* s, JDIMENSION rows);

JBLOCKARRAY AccessFromDestination(j_common_ptr cinfo, jvirt_barray_ptr array, JDIMENSION start,
                                  JDIMENSION count, boolean writable) {
    TranscodeState* s = StateOf(cinfo);
    if (CoefficientArray* own = OwnArray(s, array)) {
        if (s->ring) {
            s->encoderRow = std::max(s->encoderRow, start / own->factor);
            PullRows(s, start / own->factor + 1);
        } else {
            ClearRows(own, std::min(start, own->rows));
        }
    }
    return Access(s, cinfo, s->accessDestination, array, start, count, writable);
}

// Once the output is written: the rest of the rows are cleared, and the row pointers after them (and, when
// the mapping did not come zero, the part beyond what this picture used), so the mapping goes back zero.
void ClearAfterWriting(TranscodeState* s) {
    if (s->arrayCount == 0 || !s->mapping.memory || s->ring) return;  // a ring's memory goes back as it is
    for (int c = 0; c < s->arrayCount; ++c) ClearRows(&s->arrays[c], s->arrays[c].rows);
    const CoefficientArray& last = s->arrays[s->arrayCount - 1];
    auto* pointers = reinterpret_cast<unsigned char*>(s->arrays[0].rowPointers);
    auto* used = reinterpret_cast<unsigned char*>(last.rowPointers + last.rows);
    auto* end = static_cast<unsigned char*>(s->mapping.memory) + s->mapping.bytes;
    std::memset(pointers, 0, size_t((s->mappingWasZero ? used : end) - pointers));
    s->mapping.zero = true;
}

void PrepareRequantizers(TranscodeState* s) {
    if (s->prepared) return;
    jpeg_decompress_struct& src = s->decode.cinfo;
    for (int c = 0; c < src.num_components; ++c) {
        const UINT16* from = SourceQuantizer(&src, src.comp_info[c]);
        const UINT16* to = s->encode.quant_tbl_ptrs[s->encode.comp_info[c].quant_tbl_no]->quantval;
        s->unchanged[c] = std::equal(from, from + DCTSIZE2, to);
        MakeRequantizer(from, to, &s->requantizers[c]);
    }
    s->prepared = true;
}

// Requantizes the iMCU rows [first, end) of every component. Built for AVX2 as well (picked at load time
// when the processor has it), which doubles the width of RequantizeBlock's vector code.
__attribute__((target_clones("avx2", "default"))) void RequantizeRows(TranscodeState* s, JDIMENSION first,
                                                                   JDIMENSION end) {
    const jpeg_decompress_struct& src = s->decode.cinfo;
    PrepareRequantizers(s);
    for (int c = 0; c < src.num_components; ++c) {
        if (s->unchanged[c]) continue;
        const jpeg_component_info& comp = src.comp_info[c];
        const JDIMENSION factor = JDIMENSION(comp.v_samp_factor);
        const JDIMENSION last = std::min({end * factor, comp.height_in_blocks, s->arrays[c].rows});
        const JDIMENSION width = std::min(comp.width_in_blocks, s->arrays[c].blocksPerRow);
        for (JDIMENSION row = first * factor; row < last; ++row) {
            JBLOCKROW blocks = s->arrays[c].rowPointers[row];
            for (JDIMENSION column = 0; column < width; ++column) RequantizeBlock(blocks[column], s->requantizers[c]);
        }
    }
}

// Called by libjpeg after each iMCU row it has read and at each scan's start: while the data are one scan
// of every component, the rows read so far are final and are requantized.
void RequantizingMonitor(j_common_ptr cinfo) {
    ProgressMonitor(cinfo);
    TranscodeState* s = StateOf(cinfo);
    const jpeg_decompress_struct& src = s->decode.cinfo;
    if (!s->streaming) return;
    if (src.progressive_mode || src.input_scan_number != 1 || src.comps_in_scan != src.num_components ||
        s->arrayCount != src.num_components || !s->mapping.memory) {
        // Before any row: everything is requantized once read. After some (a second scan where one scan
        // was all the frame needed): RequantizeStep refuses the data.
        if (s->rowsDone == 0) s->streaming = false;
        return;
    }
    if (src.input_iMCU_row > s->rowsDone) {
        RequantizeRows(s, s->rowsDone, src.input_iMCU_row);
        s->rowsDone = src.input_iMCU_row;
    }
    // The next row would fill the place of a row the encoder has not taken: no more data for now.
    if (s->ring && !s->paused && src.input_iMCU_row + s->margin >= s->encoderRow + s->ringRows) {
        s->paused = true;
        s->heldBytes = src.src->bytes_in_buffer;
        src.src->bytes_in_buffer = 0;
    }
}

// Runs the decoder (from within the encoder) until it has read and requantized the first rows iMCU rows,
// or the data to their end.
void PullRows(TranscodeState* s, JDIMENSION rows) {
    jpeg_decompress_struct& src = s->decode.cinfo;
    while (!s->decoded && (src.input_iMCU_row < rows || s->rowsDone < rows)) {
        const JDIMENSION before = src.input_iMCU_row;
        const JOCTET* position = src.src->next_input_byte;
        if (s->paused) {
            s->paused = false;
            src.src->bytes_in_buffer = s->heldBytes;
        }
        s->coefficients = jpeg_read_coefficients(&src);
        s->decoded = s->coefficients != nullptr;
        // The last row completes the scan without a call to the monitor.
        if (src.input_iMCU_row > s->rowsDone && (s->decoded || src.input_iMCU_row == src.total_iMCU_rows)) {
            RequantizeRows(s, s->rowsDone, src.input_iMCU_row);
            s->rowsDone = src.input_iMCU_row;
        }
        if (!s->decoded && src.input_iMCU_row == before && src.src->next_input_byte == position)
            ERREXIT(&src, JERR_CANT_SUSPEND);  // no progress: never expected
    }
}

// The source that pauses (see TranscodeState): the data are in memory, handed over whole unless paused.
void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
    TranscodeState* s = StateOf(reinterpret_cast<j_common_ptr>(cinfo));
    if (s->paused) return FALSE;
    // The end of the data: as libjpeg's memory source, a warning (an error here) and an end marker.
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    WARNMS(cinfo, JWRN_JPEG_EOF);
    cinfo->src->next_input_byte = kEnd;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
    TranscodeState* s = StateOf(reinterpret_cast<j_common_ptr>(cinfo));
    jpeg_source_mgr* source = cinfo->src;
    if (count <= 0) return;
    const size_t left = s->paused ? s->heldBytes : source->bytes_in_buffer;
    const size_t skipped = std::min(left, size_t(count));
    source->next_input_byte += skipped;
    if (s->paused) s->heldBytes -= skipped;
    else source->bytes_in_buffer -= skipped;
}

// Reads the coefficients (all at once, or through the ring as the encoder takes them), requantizes them for
// the output's tables and writes them with in's markers. The output is what our encoder writes for the
// quality (JFIF 1.01 with the density, the standard tables scaled by jpeg_set_quality, luma on table 0 and
// chroma on table 1, components 1, 2, 3, baseline Huffman coding), with the source's chroma subsampling.
// *retryRows is set when the data turn out not to be what the arrays were set up for.
bool RequantizeStep(TranscodeState* s, const EncodeInput* in, bool* retryRows) {
    if (setjmp(s->decode.err.jump)) return false;
    jpeg_decompress_struct& src = s->decode.cinfo;
    jpeg_compress_struct& dst = s->encode;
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
    }

    s->realizeArrays = src.mem->realize_virt_arrays;
    s->accessSource = src.mem->access_virt_barray;
    s->accessDestination = dst.mem->access_virt_barray;
    src.mem->request_virt_barray = RequestOwnArray;
    src.mem->realize_virt_arrays = RealizeOwnArrays;
    src.mem->access_virt_barray = AccessFromSource;
    dst.mem->access_virt_barray = AccessFromDestination;
    s->decode.progress.progress_monitor = RequantizingMonitor;
    s->streaming = !src.progressive_mode;
    // One sequential scan of every component (libjpeg then refuses any further scan): through a ring, the
    // data read through the pausing source from where the header ended. libjpeg's arithmetic decoder cannot
    // be paused (it fails when its source suspends): such data are held whole.
    s->ring = RingFits(src);
    if (s->ring) {
        s->source.init_source = InitSource;
        s->source.fill_input_buffer = FillInput;
        s->source.skip_input_data = SkipInput;
        s->source.resync_to_restart = jpeg_resync_to_restart;
        s->source.term_source = TermSource;
        s->source.next_input_byte = src.src->next_input_byte;
        s->source.bytes_in_buffer = src.src->bytes_in_buffer;
        src.src = &s->source;
    }
    s->coefficients = jpeg_read_coefficients(&src);
    s->decoded = s->coefficients != nullptr;
    if (!s->decoded && !s->ring) return false;
    if (s->arrayCount != src.num_components || !s->mapping.memory) {
        *retryRows = true;
        return false;
    }
    for (int c = 0; c < s->arrayCount; ++c) s->own[c] = reinterpret_cast<jvirt_barray_ptr>(&s->arrays[c]);
    if (!s->ring) {
        for (int c = 0; c < s->arrayCount; ++c) ZeroRows(&s->arrays[c], s->arrays[c].rows);  // rows no scan held
        RequantizeRows(s, s->rowsDone, src.total_iMCU_rows);
    }
    jpeg_write_coefficients(&dst, s->own);
    WriteMetadata(&dst, in);
    jpeg_finish_compress(&dst);
    ClearAfterWriting(s);
    // The encoder has taken every row; the decoder reads on to the end of the data.
    PullRows(s, src.total_iMCU_rows);
    if (!s->decoded) {
        s->paused = false;
        s->coefficients = jpeg_read_coefficients(&src);
        s->decoded = s->coefficients != nullptr;
    }
    bool own = s->decoded && (!s->ring || src.input_scan_number == 1);
    for (int c = 0; own && c < src.num_components; ++c) own = s->coefficients[c] == s->own[c];
    if (!own) {
        *retryRows = true;
        return false;
    }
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

// Requantizing refuses sources a component of which has no quantization table when the frame starts (one
// defined only before a later scan): those are transcoded again through rows.
bool RowsWouldDo(const DecodeState& s) {
    return s.err.pub.msg_code == JERR_NO_QUANT_TABLE;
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
            GiveJPEGCoefficientMemory(s->mapping);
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
    bool retryRows = false;
    const bool ok = requantize ? RequantizeStep(state.get(), &in, &retryRows) : RowsStep(state.get(), &in);
    if (!ok) {
        *tryRows = requantize && (retryRows || RowsWouldDo(state->decode));
        const QString message = MessageOf(state->decode);
        return fail(message.isEmpty() ? QStringLiteral("JPEG data end early") : message);
    }
    unsigned char* buffer = state->dest.buffer;
    state->dest.buffer = nullptr;
    return TakeOutput(buffer, state->dest.size, out, error);
}

}  // namespace

std::int64_t jpegsteps::RequantizingBytes(const jpeg_decompress_struct& cinfo, std::int64_t wholePicture) {
    if (!RingFits(cinfo)) return wholePicture;
    const std::uint64_t ring = std::uint64_t(kRingRows + RingMargin(cinfo)) * BlocksInRow(cinfo) * sizeof(JBLOCK);
    return std::min(wholePicture, std::int64_t(ring));
}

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
