// The node stage of the six-plane AVX-512 paths (dither and diffusion), for
// CPUs with byte permutes: sixteen pixels' components split by one permute,
// the white test, the dithered node of all 48 components from byte tables of
// the grid step held in registers, the table offsets, and the nearness of
// each non-white pixel to the one before it (whites are squeezed out first,
// as they leave the smoothing state alone). Both engines then smooth the
// levels in a short serial chain: PAVGB rounds up, and the round-down
// average is the complement of PAVGB of the complements, so a pixel's levels
// are kept complemented when its matrix value is odd.
#pragma once

#include "engines/simd_support.h"

#if SONTRA52_X86_FAST_PATHS

#include <cpuid.h>
#include <immintrin.h>

#define SONTRA52_TARGET_AVX512_VBMI \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512dq,avx2,bmi,bmi2,popcnt")))

namespace sontra52 {
namespace {

constexpr uint32_t kNodeBlock = 16;

// Whether the CPU has the byte permutes (VBMI) the node stage needs; the
// code-path levels have no finer grain, so the paths ask themselves.
inline bool HasByteShuffles() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 1)) != 0;
}

// A 256-entry byte table as four registers.
struct ByteTable {
    __m512i part[4];
};

// Looks up 64 bytes; bit7 holds the indices' top bits.
SONTRA52_TARGET_AVX512_VBMI inline __m512i Lookup(const ByteTable& t, __m512i index, __mmask64 bit7) {
    const __m512i low = _mm512_permutex2var_epi8(t.part[0], index, t.part[1]);
    const __m512i high = _mm512_permutex2var_epi8(t.part[2], index, t.part[3]);
    return _mm512_mask_blend_epi8(bit7, low, high);
}

// The byte index vectors of the node stage and of reading levels back.
struct NodeShuffleBytes {
    // source bytes -> [R 0..15 | G 0..15 | B 0..15]: own triples; shared, even start; shared, odd start
    alignas(64) uint8_t split[3][64];
    alignas(64) uint8_t pack[64];      // [X | Y | Z] -> x | y << 8 | z << 16 per pixel
    alignas(64) uint8_t inks[2][64];   // 16 pixels x 8 level bytes -> [ink 0..3] and [ink 4, 5] x 16 pixels
    alignas(64) uint8_t pairs[2][64];  // the first and the second bytes of 64 two-byte entries
};
inline constexpr NodeShuffleBytes kNodeShuffles = [] {
    NodeShuffleBytes s{};
    for (int32_t i = 0; i < 64; ++i) {
        s.split[0][i] = static_cast<uint8_t>(i < 48 ? 3 * (i % 16) + i / 16 : 0);
        for (int32_t odd = 0; odd < 2; ++odd) {
            s.split[1 + odd][i] = static_cast<uint8_t>(i < 48 ? 3 * ((odd + i % 16) / 2) + i / 16 : 0);
        }
        s.pack[i] = static_cast<uint8_t>(i % 4 < 3 ? 16 * (i % 4) + i / 4 : 0);
        for (int32_t half = 0; half < 2; ++half) {
            // pixels 8..15 are the second register, bytes 64 on
            s.inks[half][i] = static_cast<uint8_t>(8 * (i % 16) + (4 * half + i / 16) % 6);
        }
        s.pairs[0][i] = static_cast<uint8_t>(2 * i);
        s.pairs[1][i] = static_cast<uint8_t>(2 * i + 1);
    }
    return s;
}();

// Lane L of a reversed-lane vector holds pixel ReversedPixel(L): the dither
// keeps lanes so, as its compare masks are then the planes' bit order.
constexpr int32_t ReversedPixel(int32_t lane) { return (lane & 8) | (7 - (lane & 7)); }

// The low and high count bytes of group g of an ink lookup -> 16-bit counts
// in 32-bit lanes; [0]: lanes in pixel order, [1]: reversed within each byte.
struct CountShuffleBytes {
    alignas(64) uint8_t of[2][4][64];
};
inline constexpr CountShuffleBytes kCountShuffles = [] {
    CountShuffleBytes s{};
    for (int32_t order = 0; order < 2; ++order) {
        for (int32_t g = 0; g < 4; ++g) {
            for (int32_t i = 0; i < 64; ++i) {
                const int32_t pixel = order == 0 ? i / 4 : ReversedPixel(i / 4);
                s.of[order][g][i] = static_cast<uint8_t>(i % 4 == 0 ? 16 * g + pixel : 64 + 16 * g + pixel);
            }
        }
    }
    return s;
}();

// Splits 256 two-byte entries into a table of their first bytes and one of
// their second bytes.
SONTRA52_TARGET_AVX512_VBMI inline void SplitPairs(const void* pairs, ByteTable& first, ByteTable& second) {
    const __m512i firstIndex = _mm512_load_si512(kNodeShuffles.pairs[0]),
                  secondIndex = _mm512_load_si512(kNodeShuffles.pairs[1]);
    const auto* bytes = static_cast<const uint8_t*>(pairs);
    for (int32_t k = 0; k < 4; ++k) {
        const __m512i lo = _mm512_loadu_si512(bytes + 128 * k), hi = _mm512_loadu_si512(bytes + 128 * k + 64);
        first.part[k] = _mm512_permutex2var_epi8(lo, firstIndex, hi);
        second.part[k] = _mm512_permutex2var_epi8(lo, secondIndex, hi);
    }
}

// What the node stage reads of a run, its tables in registers, and the
// state it carries from block to block.
struct NodeRun {
    const uint8_t* source;
    bool shared;  // inputStep 1: one triple serves two pixels
    uint32_t start, mask;
    const int32_t* parityRow;  // unwrapped matrix row whose values' parity picks the rounding (odd: down)
    const uint8_t* threshold;  // unwrapped, per column: the dither value the lower node's weight is tested against
    ByteTable node, weight;
    __m512i split[3], pack;
    __m512i xyz;            // the previous non-white pixel's three nodes as bytes, in every lane
    uint32_t complemented;  // whether its levels are kept complemented
};

// The state a run starts with: the first pixel is never near (the previous
// nodes start two steps off the grid).
SONTRA52_TARGET_AVX512_VBMI inline void BeginNodeRun(NodeRun& run, const uint8_t* source, bool shared, uint32_t start,
                                                     uint32_t width, const int32_t* parityRow, const uint8_t* threshold,
                                                     const GridStep* gridStep) {
    run.source = source;
    run.shared = shared;
    run.start = start;
    run.mask = width - 1;
    run.parityRow = parityRow;
    run.threshold = threshold;
    SplitPairs(gridStep, run.node, run.weight);
    for (int32_t k = 0; k < 3; ++k) run.split[k] = _mm512_load_si512(kNodeShuffles.split[k]);
    run.pack = _mm512_load_si512(kNodeShuffles.pack);
    run.xyz = _mm512_set1_epi32(0x00FEFEFE);
    run.complemented = 0;
}

// What the node stage leaves for a block: its non-white pixels in order.
struct NodeBlock {
    alignas(64) int32_t offset[kNodeBlock];      // the node's byte offset in the table
    alignas(64) int32_t oddMask[kNodeBlock];     // all ones where the pixel's levels are kept complemented
    alignas(64) int32_t changeMask[kNodeBlock];  // all ones where that differs from the previous pixel
    alignas(16) uint8_t near[kNodeBlock];        // all ones where near the previous pixel
    uint32_t nonWhite;
    uint32_t pixels;
};

SONTRA52_TARGET_AVX512_VBMI inline const uint8_t* TripleOfPixel(const NodeRun& run, uint32_t p) {
    return run.source + 3 * (run.shared ? p / 2 : p);
}

// The components of pixels p .. p + n - 1 (n <= 16) as [R | G | B] bytes,
// and which of them are not white (white in all three components).
SONTRA52_TARGET_AVX512_VBMI inline __m512i ComponentsOf(const NodeRun& run, uint32_t p, uint32_t n,
                                                        uint32_t& nonWhite) {
    // Only the bytes the pixels own are read: the input may end right there.
    const uint32_t bytes = run.shared ? 3 * (((p & 1) + n - 1) / 2 + 1) : 3 * n;
    const __m512i raw = _mm512_maskz_loadu_epi8((1ull << bytes) - 1, TripleOfPixel(run, p));
    const __m512i c = _mm512_permutexvar_epi8(run.split[!run.shared ? 0 : 1 + (p & 1)], raw);
    const __m128i all = _mm_and_si128(_mm_and_si128(_mm512_castsi512_si128(c), _mm512_extracti32x4_epi32(c, 1)),
                                      _mm512_extracti32x4_epi32(c, 2));
    nonWhite = _cvtmask16_u32(_mm_cmpneq_epi8_mask(all, _mm_set1_epi8(-1))) & ((2u << (n - 1)) - 1);
    return c;
}

// The node stage for the block of pixels p .. p + n - 1: nodes, offsets,
// nearness and the complement flags of its non-white pixels.
SONTRA52_TARGET_AVX512_VBMI inline void NodesOf(NodeRun& run, uint32_t p, uint32_t n, NodeBlock& block) {
    uint32_t nonWhite;
    const __m512i c = ComponentsOf(run, p, n, nonWhite);
    block.nonWhite = nonWhite;
    const uint32_t pixels = static_cast<uint32_t>(__builtin_popcount(nonWhite));
    block.pixels = pixels;
    if (pixels == 0) return;  // white pixels leave the smoothing state alone
    const uint32_t at = (run.start + p) & run.mask;

    const __mmask64 bit7 = _mm512_movepi8_mask(c);
    const __m512i threshold =
        _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(run.threshold + at)));
    const __mmask64 up = _mm512_cmple_epu8_mask(Lookup(run.weight, c, bit7), threshold);
    __m512i nodes = Lookup(run.node, c, bit7);
    nodes = _mm512_mask_sub_epi8(nodes, up, nodes, _mm512_set1_epi8(-1));
    const __m512i xyz = _mm512_maskz_permutexvar_epi8(0x7777777777777777ull, run.pack, nodes);
    const __m512i packed = _mm512_maskz_compress_epi32(static_cast<__mmask16>(nonWhite), xyz);
    const __m512i before = _mm512_alignr_epi32(packed, run.xyz, 15);
    const uint32_t near = _cvtmask16_u32(
        _mm512_testn_epi32_mask(_mm512_abs_epi8(_mm512_sub_epi8(packed, before)), _mm512_set1_epi32(0x00FEFEFE)));
    run.xyz = _mm512_permutexvar_epi32(_mm512_set1_epi32(static_cast<int32_t>(pixels - 1)), packed);
    // ((x x 32 + y) x 32 + z) x 6
    _mm512_storeu_si512(block.offset, _mm512_madd_epi16(_mm512_maddubs_epi16(packed, _mm512_set1_epi32(0x00010120)),
                                                        _mm512_set1_epi32(0x000600C0)));

    // Odd matrix values round down: those pixels' levels are kept complemented.
    const __m512i a = _mm512_loadu_si512(run.parityRow + at);
    const uint32_t odd = _pext_u32(_cvtmask16_u32(_mm512_test_epi32_mask(a, _mm512_set1_epi32(1))), nonWhite);
    const uint32_t change = odd ^ ((odd << 1) | run.complemented);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block.near), _mm_movm_epi8(static_cast<__mmask16>(near)));
    _mm512_storeu_si512(block.changeMask, _mm512_movm_epi32(static_cast<__mmask16>(change)));
    _mm512_storeu_si512(block.oddMask, _mm512_movm_epi32(static_cast<__mmask16>(odd)));
    run.complemented = (odd >> (pixels - 1)) & 1u;
}

// Six levels of a node, masked: the last node ends the table.
SONTRA52_TARGET_AVX512_VBMI inline __m128i NodeBytes(const uint8_t* table, int32_t offset) {
    return _mm_maskz_loadu_epi8(0x3F, table + offset);
}

// The levels of a block's pixels (one 8-byte entry per non-white pixel, in
// order) back at their pixels, in plain form; white pixels get zeros.
SONTRA52_TARGET_AVX512_VBMI inline void LevelsAtPixels(const uint64_t* smoothed, uint32_t nonWhite, uint32_t oddAt,
                                                       __m512i (&byPixel)[2]) {
    byPixel[0] = _mm512_loadu_si512(smoothed);
    byPixel[1] = _mm512_loadu_si512(smoothed + 8);
    if (nonWhite != 0xFFFFu) {
        const auto firstHalf = static_cast<uint32_t>(__builtin_popcount(nonWhite & 0xFFu));
        byPixel[1] =
            _mm512_maskz_expand_epi64(static_cast<__mmask8>(nonWhite >> 8), _mm512_loadu_si512(smoothed + firstHalf));
        byPixel[0] = _mm512_maskz_expand_epi64(static_cast<__mmask8>(nonWhite), byPixel[0]);
    }
    byPixel[0] = _mm512_xor_si512(byPixel[0], _mm512_movm_epi64(static_cast<__mmask8>(oddAt)));
    byPixel[1] = _mm512_xor_si512(byPixel[1], _mm512_movm_epi64(static_cast<__mmask8>(oddAt >> 8)));
}

}  // namespace
}  // namespace sontra52

#endif
