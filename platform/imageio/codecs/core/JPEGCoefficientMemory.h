#pragma once
// Memory for the DCT coefficient arrays of requantizing transcodes (JPEGTranscode.cpp): a whole picture's,
// or a ring of a few rows; mapped from the system and reused between transcodes.
//
// A page-sized scan's coefficients, held whole (progressive data), take some 26 MB. Taken from malloc,
// blocks that large stay with the arena of the thread that freed them, where other threads' transcodes
// cannot reuse them, so a process running transcodes on several threads ends up holding several times what
// its transcodes hold at once; mapped afresh each time, every transcode pays for the system zeroing the
// pages. Here a transcode's memory goes back to a store of idle mappings that the next transcode takes. A
// mapping is made only when no idle one fits, so the store never holds more than the most transcodes held
// at once (and never more than kMaxIdleCoefficientBytes); ReleaseIdleJPEGCoefficientMemory returns it to the
// system once a run is over.
//
// Units: bytes. Threads: any; the store is shared by all threads and locked.

#include <cstddef>

// Plain data (the transcoder's state is zeroed as a whole); {} is no mapping.
struct CoefficientMapping {
    void* memory;  // page-aligned
    size_t bytes;  // mapped, at least what was asked
    bool zero;     // every byte is zero (a new mapping, or one given back so)
};

constexpr size_t kMaxIdleCoefficientBytes = size_t(256) << 20;

// Memory of at least bytes: an idle mapping of about that size, else a new one. memory is null when the
// system has none.
CoefficientMapping TakeJPEGCoefficientMemory(size_t bytes);
// Gives a mapping from TakeJPEGCoefficientMemory back (nothing for a null one), with zero set when the
// taker left every byte zero: kept idle while the store has room, else unmapped.
void GiveJPEGCoefficientMemory(const CoefficientMapping& mapping);
// Unmaps every idle mapping.
void ReleaseIdleJPEGCoefficientMemory();
