// Pieces every fast path shares. Included only by the fast-path files, each
// of which compiles its functions for one feature level by target attributes
// (never by a file-wide option, so no inline function of a shared header is
// ever emitted with instructions the CPU might lack).
#pragma once

#include <cstdint>

#include "engines/code_path.h"
#include "engines/engine_tables.h"

#if SONTRA52_X86_FAST_PATHS

#include <immintrin.h>

// g++ 12 takes the deliberately undefined lanes inside its AVX-512 shift,
// extract and align intrinsics for uninitialised variables; only the fast-path
// files include this header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#define SONTRA52_TARGET_SSE41 __attribute__((target("sse4.1")))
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

// The 16-bit dot counts of 32 levels (16-bit lanes, 0..255): the 256 counts
// are eight registers of 32; four two-register permutes pick from each 64
// and three blends by the levels' top two bits choose among them.
SONTRA52_TARGET_AVX512 inline __m512i LookupWords(const uint16_t* countWords, __m512i levels) {
    const auto* table = reinterpret_cast<const __m512i*>(countWords);
    const __mmask32 bit6 = _mm512_test_epi16_mask(levels, _mm512_set1_epi16(64));
    const __m512i low = _mm512_mask_blend_epi16(
        bit6, _mm512_permutex2var_epi16(_mm512_loadu_si512(table), levels, _mm512_loadu_si512(table + 1)),
        _mm512_permutex2var_epi16(_mm512_loadu_si512(table + 2), levels, _mm512_loadu_si512(table + 3)));
    const __m512i high = _mm512_mask_blend_epi16(
        bit6, _mm512_permutex2var_epi16(_mm512_loadu_si512(table + 4), levels, _mm512_loadu_si512(table + 5)),
        _mm512_permutex2var_epi16(_mm512_loadu_si512(table + 6), levels, _mm512_loadu_si512(table + 7)));
    return _mm512_mask_blend_epi16(_mm512_test_epi16_mask(levels, _mm512_set1_epi16(128)), low, high);
}

// A matrix row as 16-bit values, for the paths that compare many pixels in
// one register; false when a value is negative or above limit (then those
// paths do not apply).
struct UnwrappedWordRow {
    alignas(64) uint16_t value[256 + 32];
};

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

inline bool UnwrapWords(const int32_t* row, uint32_t width, UnwrappedWordRow& out, int32_t limit = 0xFFFF) {
    const uint32_t mask = width - 1;
    bool fits = true;
    for (uint32_t k = 0; k < width + 32; ++k) {
        const int32_t v = row[k & mask];
        fits = fits && v >= 0 && v <= limit;
        out.value[k] = static_cast<uint16_t>(v);
    }
    return fits;
}

// The matrix row of a raster row, shifted down by rowShift rows, unwrapped.
inline void UnwrapMatrixRow(const EngineTables& tables, uint32_t row, uint32_t rowShift, UnwrappedRow& out) {
    const auto width = static_cast<uint32_t>(tables.matrixWidth);
    const auto height = static_cast<uint32_t>(tables.matrixHeight);
    Unwrap(tables.matrix + ((row % height + rowShift) % height) * width, width, out);
}

// Writes a run of Planes planes byte by byte. The pixels before the first
// whole byte (whose top bitOffset bits are kept) and after the last go through
// the engine's one-pixel rules, whole bytes through its vector rule while its
// loads stay inside the input. Pixels engine provides:
//   Bits(p, n, bits): pixels p .. p + n - 1 (n <= 8) as the top n bits of a byte per plane;
//   Bytes(p, bytes): pixels p .. p + 8 x Step - 1 as Step bytes per plane (plane k's at k x Step);
//   BytesFit(p): whether Bytes(p) reads only the run's input.
// WriteRunBody carries no target of its own: each level's WriteRun inlines it,
// and with it the engine's calls, compiled for that level.
template <int Planes, typename Pixels, int Step = 1>
__attribute__((always_inline)) inline void WriteRunBody(const EngineRun& run, Pixels& engine) {
    uint8_t* out[Planes];
    for (int k = 0; k < Planes; ++k) out[k] = run.destination + static_cast<intptr_t>(k) * run.planeStride;
    const uint32_t count = run.count;
    uint8_t bits[Planes * Step];
    uint32_t p = 0;
    if (run.bitOffset != 0) {
        const auto offset = static_cast<uint32_t>(run.bitOffset);
        const uint32_t head = count < 8 - offset ? count : 8 - offset;
        const auto keep = static_cast<uint8_t>(0xFFu << (8 - offset));
        engine.Bits(0, head, bits);
        for (int k = 0; k < Planes; ++k) *out[k] = static_cast<uint8_t>((*out[k] & keep) | (bits[k] >> offset));
        if (offset + head < 8) return;
        for (uint8_t*& o : out) ++o;
        p = head;
    }
    while (engine.BytesFit(p)) {
        engine.Bytes(p, bits);
        for (int k = 0; k < Planes; ++k) {
            for (int b = 0; b < Step; ++b) *out[k]++ = bits[k * Step + b];
        }
        p += 8 * Step;
    }
    while (p < count) {
        const uint32_t n = count - p < 8 ? count - p : 8;
        engine.Bits(p, n, bits);
        for (int k = 0; k < Planes; ++k) *out[k]++ = bits[k];
        p += n;
    }
}

template <int Planes, typename Pixels, int Step = 1>
SONTRA52_TARGET_AVX2 inline void WriteRun(const EngineRun& run, Pixels& engine) {
    WriteRunBody<Planes, Pixels, Step>(run, engine);
}

template <int Planes, typename Pixels, int Step = 1>
SONTRA52_TARGET_SSE41 inline void WriteRunSse41(const EngineRun& run, Pixels& engine) {
    WriteRunBody<Planes, Pixels, Step>(run, engine);
}

}  // namespace sontra52::simd

#endif
