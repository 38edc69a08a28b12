// Pieces every fast path shares. Included only by the fast-path files, each
// of which compiles its functions for one feature level by target attributes
// (never by a file-wide option, so no inline function of a shared header is
// ever emitted with instructions the CPU might lack).
#pragma once

#include <cstdint>

#include "engines/code_path.h"

#if SONTRA52_X86_FAST_PATHS

#define SONTRA52_TARGET_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))
#define SONTRA52_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx2,bmi,bmi2,popcnt")))

namespace sontra52::simd {

// Byte b with its bits in reverse order: a vector compare yields pixel j's
// dot in bit j, the planes want the first pixel in the most significant bit.
struct BitReversal {
    uint8_t of[256];
};
inline constexpr BitReversal kBitReversal = [] {
    BitReversal r{};
    for (int32_t b = 0; b < 256; ++b) {
        int32_t v = 0;
        for (int32_t k = 0; k < 8; ++k) v |= ((b >> k) & 1) << (7 - k);
        r.of[b] = static_cast<uint8_t>(v);
    }
    return r;
}();

// The widest matrix row and the extra columns a vector may read past its end.
constexpr int32_t kMaxMatrixWidth = 256;
constexpr int32_t kRowOverrun = 32;

// One matrix row laid out so that any column can start a vector of up to
// kRowOverrun values without wrapping: entry k is the row's column k AND mask.
struct UnwrappedRow {
    alignas(64) int32_t value[kMaxMatrixWidth + kRowOverrun];
};

inline void Unwrap(const int32_t* row, uint32_t width, UnwrappedRow& out) {
    const uint32_t mask = width - 1;
    for (uint32_t k = 0; k < width + kRowOverrun; ++k) out.value[k] = row[k & mask];
}

}  // namespace sontra52::simd

#endif
