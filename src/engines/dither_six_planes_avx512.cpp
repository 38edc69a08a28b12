// DitherSixPlanes on AVX-512 with byte permutes, sixteen pixels a block:
//  1. vector: white test; the dithered node of 48 components at once from
//     byte tables of the grid step held in registers; the table offsets; the
//     nearness of each non-white pixel to the one before it (whites are
//     squeezed out first, as they leave the smoothing state alone);
//  2. serial, a few instructions a pixel: the smoothing of all six levels in
//     one register. PAVGB rounds up; the round-down average is the
//     complement of PAVGB of the complements, so each pixel's levels are kept
//     complemented when its matrix value is odd: one XOR brings the previous
//     levels into the pixel's form, one PAVGB masked by nearness averages
//     (not near: the node's levels stay);
//  3. vector: dot counts of all 96 levels from byte tables in registers,
//     the stacked bands by compares into masks, one 16-bit store a plane.
// The stages of neighbouring blocks are interleaved (see WritePlanes) so the
// vector work fills the machine while a chain runs.
// Lanes are in pixel order reversed within each byte, so a compare mask is
// already the bit order of the planes (first pixel in the top bit).
#include "engines/dither_six_planes_pixel.h"
#include "engines/fast_paths.h"

#if SONTRA52_X86_FAST_PATHS

#include <cpuid.h>
#include <immintrin.h>

#include <cstring>

#define SONTRA52_TARGET_AVX512_VBMI \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512dq,avx2,bmi,bmi2,popcnt")))

namespace sontra52 {
namespace {

constexpr uint32_t kBlock = 16;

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

// Lane L of a reversed-lane vector holds pixel ReversedPixel(L).
constexpr int32_t ReversedPixel(int32_t lane) { return (lane & 8) | (7 - (lane & 7)); }

// The byte index vectors of the stages.
struct ShuffleBytes {
    // source bytes -> [R 0..15 | G 0..15 | B 0..15]: own triples; shared, even start; shared, odd start
    alignas(64) uint8_t split[3][64];
    alignas(64) uint8_t pack[64];       // [X | Y | Z] -> x | y << 8 | z << 16 per pixel
    alignas(64) uint8_t inks[2][64];    // 16 pixels x 8 level bytes -> [ink 0..3] and [ink 4, 5] x 16 pixels
    alignas(64) uint8_t counts[4][64];  // low and high count bytes of group g -> 16-bit counts, reversed lanes
    alignas(64) uint8_t pairs[2][64];   // the first and the second bytes of 64 two-byte entries
};
inline constexpr ShuffleBytes kShuffles = [] {
    ShuffleBytes s{};
    for (int32_t i = 0; i < 64; ++i) {
        s.split[0][i] = static_cast<uint8_t>(i < 48 ? 3 * (i % 16) + i / 16 : 0);
        for (int32_t odd = 0; odd < 2; ++odd) {
            s.split[1 + odd][i] = static_cast<uint8_t>(i < 48 ? 3 * ((odd + i % 16) / 2) + i / 16 : 0);
        }
        s.pack[i] = static_cast<uint8_t>(i % 4 < 3 ? 16 * (i % 4) + i / 4 : 0);
        for (int32_t half = 0; half < 2; ++half) {
            // pixels 8..15 are the second register, bytes 64 on
            s.inks[half][i] = static_cast<uint8_t>(8 * (i % 16) + (4 * half + i / 16) % kPlanes);
        }
        for (int32_t g = 0; g < 4; ++g) {
            const int32_t pixel = ReversedPixel(i / 4);
            s.counts[g][i] = static_cast<uint8_t>(i % 4 == 0 ? 16 * g + pixel : 64 + 16 * g + pixel);
        }
        s.pairs[0][i] = static_cast<uint8_t>(2 * i);
        s.pairs[1][i] = static_cast<uint8_t>(2 * i + 1);
    }
    return s;
}();

// Splits 256 two-byte entries into a table of their first bytes and one of
// their second bytes.
SONTRA52_TARGET_AVX512_VBMI inline void SplitPairs(const void* pairs, ByteTable& first, ByteTable& second) {
    const __m512i firstIndex = _mm512_load_si512(kShuffles.pairs[0]),
                  secondIndex = _mm512_load_si512(kShuffles.pairs[1]);
    const auto* bytes = static_cast<const uint8_t*>(pairs);
    for (int32_t k = 0; k < 4; ++k) {
        const __m512i lo = _mm512_loadu_si512(bytes + 128 * k), hi = _mm512_loadu_si512(bytes + 128 * k + 64);
        first.part[k] = _mm512_permutex2var_epi8(lo, firstIndex, hi);
        second.part[k] = _mm512_permutex2var_epi8(lo, secondIndex, hi);
    }
}

// The index vectors in registers.
struct Shuffles {
    __m512i split[3], pack, inks[2], counts[4];
};

SONTRA52_TARGET_AVX512_VBMI inline void LoadShuffles(Shuffles& s) {
    for (int32_t k = 0; k < 3; ++k) s.split[k] = _mm512_load_si512(kShuffles.split[k]);
    s.pack = _mm512_load_si512(kShuffles.pack);
    for (int32_t k = 0; k < 2; ++k) s.inks[k] = _mm512_load_si512(kShuffles.inks[k]);
    for (int32_t k = 0; k < 4; ++k) s.counts[k] = _mm512_load_si512(kShuffles.counts[k]);
}

// One run: its tables in registers, set up once, then the smoothing state
// carried from pixel to pixel: levels holds the previous non-white pixel's
// levels, complemented where its matrix value was odd (complemented set);
// xyz its three nodes as bytes, in every lane.
struct Run {
    SixPlaneRun r;
    ByteTable node, weight, countLow, countHigh;
    Shuffles shuffle;
    alignas(64) uint8_t threshold[simd::kMaxMatrixWidth + simd::kRowOverrun];  // phase A value AND 254
    __m512i xyz;
    __m128i levels;
    uint32_t complemented;
    uint32_t count;
};

// What stage 1 leaves for stages 2 and 3 of a block: its non-white pixels
// in order.
struct Block {
    alignas(64) int32_t offset[kBlock];      // the node's byte offset in the table
    alignas(64) int32_t oddMask[kBlock];     // all ones where the pixel's levels are kept complemented
    alignas(64) int32_t changeMask[kBlock];  // all ones where that differs from the previous pixel
    alignas(64) uint64_t smoothed[kBlock];   // the six levels, complemented where odd
    alignas(16) uint8_t near[kBlock];        // all ones where near the previous pixel
    uint32_t nonWhite;
    uint32_t pixels;
};

// The components of pixels p .. p + n - 1 (n <= 16) as [R | G | B] bytes,
// and which of them are not white (white in all three components).
SONTRA52_TARGET_AVX512_VBMI inline __m512i ComponentsAt(const Run& run, uint32_t p, uint32_t n, uint32_t& nonWhite) {
    const SixPlaneRun& r = run.r;
    // Only the bytes the pixels own are read: the input may end right there.
    const uint32_t bytes = r.shared ? 3 * (((p & 1) + n - 1) / 2 + 1) : 3 * n;
    const __m512i raw = _mm512_maskz_loadu_epi8((1ull << bytes) - 1, TripleAt(r, p));
    const __m512i split = run.shuffle.split[!r.shared ? 0 : 1 + (p & 1)];
    const __m512i c = _mm512_permutexvar_epi8(split, raw);
    const __m128i all = _mm_and_si128(_mm_and_si128(_mm512_castsi512_si128(c), _mm512_extracti32x4_epi32(c, 1)),
                                      _mm512_extracti32x4_epi32(c, 2));
    nonWhite = _cvtmask16_u32(_mm_cmpneq_epi8_mask(all, _mm_set1_epi8(-1))) & ((2u << (n - 1)) - 1);
    return c;
}

// Stage 1 for the block of pixels p .. p + n - 1: nodes, offsets, nearness
// and the complement flags of its non-white pixels.
SONTRA52_TARGET_AVX512_VBMI inline void NodesOf(Run& run, uint32_t p, uint32_t n, Block& block) {
    const SixPlaneRun& r = run.r;
    uint32_t nonWhite;
    const __m512i c = ComponentsAt(run, p, n, nonWhite);
    block.nonWhite = nonWhite;
    const uint32_t pixels = static_cast<uint32_t>(__builtin_popcount(nonWhite));
    block.pixels = pixels;
    if (pixels == 0) return;  // white pixels leave the smoothing state alone
    const uint32_t at = (r.start + p) & r.mask;

    const __mmask64 bit7 = _mm512_movepi8_mask(c);
    const __m512i threshold =
        _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(run.threshold + at)));
    const __mmask64 up = _mm512_cmple_epu8_mask(Lookup(run.weight, c, bit7), threshold);
    __m512i nodes = Lookup(run.node, c, bit7);
    nodes = _mm512_mask_sub_epi8(nodes, up, nodes, _mm512_set1_epi8(-1));
    const __m512i xyz = _mm512_maskz_permutexvar_epi8(0x7777777777777777ull, run.shuffle.pack, nodes);
    const __m512i packed = _mm512_maskz_compress_epi32(static_cast<__mmask16>(nonWhite), xyz);
    const __m512i before = _mm512_alignr_epi32(packed, run.xyz, 15);
    const uint32_t near = _cvtmask16_u32(
        _mm512_testn_epi32_mask(_mm512_abs_epi8(_mm512_sub_epi8(packed, before)), _mm512_set1_epi32(0x00FEFEFE)));
    run.xyz = _mm512_permutexvar_epi32(_mm512_set1_epi32(static_cast<int32_t>(pixels - 1)), packed);
    // ((x x 32 + y) x 32 + z) x 6
    _mm512_storeu_si512(block.offset, _mm512_madd_epi16(_mm512_maddubs_epi16(packed, _mm512_set1_epi32(0x00010120)),
                                                        _mm512_set1_epi32(0x000600C0)));

    // Odd matrix values round down: those pixels' levels are kept complemented.
    const __m512i a = _mm512_loadu_si512(r.rowA + at);
    const uint32_t odd = _pext_u32(_cvtmask16_u32(_mm512_test_epi32_mask(a, _mm512_set1_epi32(1))), nonWhite);
    const uint32_t change = odd ^ ((odd << 1) | run.complemented);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block.near), _mm_movm_epi8(static_cast<__mmask16>(near)));
    _mm512_storeu_si512(block.changeMask, _mm512_movm_epi32(static_cast<__mmask16>(change)));
    _mm512_storeu_si512(block.oddMask, _mm512_movm_epi32(static_cast<__mmask16>(odd)));
    run.complemented = (odd >> (pixels - 1)) & 1u;
}

// Stage 2 for the i-th non-white pixel of a block: its six levels from the
// previous pixel's, two dependent instructions.
SONTRA52_TARGET_AVX512_VBMI inline __m128i SmoothPixel(const uint8_t* table, Block& block, uint32_t i, __m128i levels) {
    // Six bytes, masked: the last node ends the table.
    const __m128i node = _mm_maskz_loadu_epi8(0x3F, table + block.offset[i]);
    const __m128i own = _mm_xor_epi32(node, _mm_set1_epi32(block.oddMask[i]));
    // Near: the average with the previous levels, brought into this pixel's
    // form; else the node's own levels.
    levels = _mm_mask_avg_epu8(own, _cvtu32_mask16(block.near[i]), own,
                               _mm_xor_epi32(levels, _mm_set1_epi32(block.changeMask[i])));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(block.smoothed + i), levels);
    return levels;
}

// Stage 2: the smoothing chain over the block's non-white pixels; a block
// without whites (the common case) in a loop of known length.
SONTRA52_TARGET_AVX512_VBMI inline void Smooth(Run& run, Block& block) {
    const uint8_t* table = run.r.table;
    __m128i levels = run.levels;
    if (block.pixels == kBlock) {
        for (uint32_t i = 0; i < kBlock; ++i) levels = SmoothPixel(table, block, i, levels);
    } else {
        for (uint32_t i = 0; i < block.pixels; ++i) levels = SmoothPixel(table, block, i, levels);
    }
    run.levels = levels;
}

// The dots of an ink whose band (its count on top of the inks below it)
// sits right above theirs, where no dot of theirs is, while the band fits in
// the matrix; once it overflows the matrix, the ink is placed from the top.
SONTRA52_TARGET_AVX512_VBMI inline __mmask16 BandDots(__m512i band, __m512i count, __m512i value, __m512i fromTop,
                                                      __m512i top, __mmask16 below) {
    const __mmask16 over = _mm512_cmpgt_epi32_mask(band, top);
    return _kor_mask16(_mm512_mask_cmpgt_epi32_mask(over, count, fromTop),
                       _mm512_mask_cmpgt_epi32_mask(_knot_mask16(_kor_mask16(over, below)), band, value));
}

// Stage 3 for the block of pixels p .. p + n - 1: the levels back at their
// pixels and in plain form, their dot counts, the bands; written to the
// planes from byte out of plane 0 on, one or two bytes a plane.
SONTRA52_TARGET_AVX512_VBMI inline void DotsOf(const Run& run, uint32_t p, const Block& block, uint32_t n, uint8_t* out,
                                               intptr_t stride) {
    const SixPlaneRun& r = run.r;
    const uint32_t nonWhite = block.nonWhite;
    const bool twoBytes = n > 8;
    if (nonWhite == 0) {
        for (int32_t k = 0; k < kPlanes; ++k) {
            out[k * stride] = 0;
            if (twoBytes) out[k * stride + 1] = 0;
        }
        return;
    }
    const uint32_t column = r.start + p;
    const __m512i a = _mm512_loadu_si512(r.rowA + (column & r.mask));
    const uint64_t* smoothed = block.smoothed;
    __m512i byPixel[2] = {_mm512_loadu_si512(smoothed), _mm512_loadu_si512(smoothed + 8)};
    if (nonWhite != 0xFFFFu) {
        const auto firstHalf = static_cast<uint32_t>(__builtin_popcount(nonWhite & 0xFFu));
        byPixel[1] =
            _mm512_maskz_expand_epi64(static_cast<__mmask8>(nonWhite >> 8), _mm512_loadu_si512(smoothed + firstHalf));
        byPixel[0] = _mm512_maskz_expand_epi64(static_cast<__mmask8>(nonWhite), byPixel[0]);
    }
    const uint32_t oddAt = _cvtmask16_u32(_mm512_test_epi32_mask(a, _mm512_set1_epi32(1)));
    byPixel[0] = _mm512_xor_si512(byPixel[0], _mm512_movm_epi64(static_cast<__mmask8>(oddAt)));
    byPixel[1] = _mm512_xor_si512(byPixel[1], _mm512_movm_epi64(static_cast<__mmask8>(oddAt >> 8)));
    __m512i t[kPlanes];
    for (int32_t half = 0; half < 2; ++half) {
        const __m512i inks = _mm512_permutex2var_epi8(byPixel[0], run.shuffle.inks[half], byPixel[1]);
        const __mmask64 top = _mm512_movepi8_mask(inks);
        const __m512i low = Lookup(run.countLow, inks, top), high = Lookup(run.countHigh, inks, top);
        for (int32_t g = 0; g < (half == 0 ? 4 : 2); ++g) {
            t[4 * half + g] = _mm512_maskz_permutex2var_epi8(0x3333333333333333ull, low, run.shuffle.counts[g], high);
        }
    }
    const __m512i reverse = _mm512_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    const __m512i ma = _mm512_permutexvar_epi32(reverse, a);
    const __m512i mb = _mm512_permutexvar_epi32(reverse, _mm512_loadu_si512(r.rowB + ((column + r.shiftB) & r.mask)));
    const __m512i mc = _mm512_permutexvar_epi32(reverse, _mm512_loadu_si512(r.rowA + ((column + r.shiftC) & r.mask)));
    const __m512i top = _mm512_set1_epi32(r.top);
    const __m512i fromTopA = _mm512_sub_epi32(top, ma), fromTopB = _mm512_sub_epi32(top, mb);
    const __m512i black = t[5], dark1 = t[0], light1 = t[1], dark2 = t[2], light2 = t[3], single = t[4];
    const __mmask16 blackDot = _mm512_cmpgt_epi32_mask(black, ma);
    const __m512i band1 = _mm512_add_epi32(black, dark1), band2 = _mm512_add_epi32(band1, light1);
    const __mmask16 dark1Dot = BandDots(band1, dark1, ma, fromTopA, top, blackDot);
    const __mmask16 light1Dot = BandDots(band2, light1, ma, fromTopA, top, _kor_mask16(blackDot, dark1Dot));
    const __mmask16 dark2Dot = _mm512_cmpgt_epi32_mask(dark2, mb);
    const __mmask16 light2Dot = BandDots(_mm512_add_epi32(dark2, light2), light2, mb, fromTopB, top, dark2Dot);
    const __mmask16 singleDot = _mm512_cmpgt_epi32_mask(single, mc);
    const __mmask16 dots[kPlanes] = {dark1Dot, light1Dot, dark2Dot, light2Dot, singleDot, blackDot};
    const __mmask16 shown = nonWhite == 0xFFFFu
                                ? static_cast<__mmask16>(0xFFFFu)
                                : _cvtu32_mask16(simd::kBitReversal.of[nonWhite & 0xFFu] |
                                                 (static_cast<uint32_t>(simd::kBitReversal.of[nonWhite >> 8]) << 8));
    for (int32_t k = 0; k < kPlanes; ++k) {
        const __mmask16 bits = _kand_mask16(dots[k], shown);
        uint8_t* plane = out + kPlaneOfInk[k] * stride;
        if (twoBytes) {
            const auto word = static_cast<uint16_t>(_cvtmask16_u32(bits));
            std::memcpy(plane, &word, sizeof word);
        } else {
            *plane = static_cast<uint8_t>(_cvtmask16_u32(bits));
        }
    }
}

// One pixel of the pair loop by the reference's rules, through the same
// state as the blocks, as plane bits 0..5.
SONTRA52_TARGET_AVX512_VBMI inline uint32_t PairedDotsAt(Run& run, uint32_t p) {
    const SixPlaneRun& r = run.r;
    const uint8_t* rgb = TripleAt(r, p);
    if ((rgb[0] & rgb[1] & rgb[2]) == 255) return 0;
    const PhaseValues m = PhasesAt(r, p);
    const int32_t threshold = m.a & 254;
    const auto previous = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm512_castsi512_si128(run.xyz)));
    uint32_t xyz = 0;
    bool near = true;
    for (int32_t axis = 0; axis < 3; ++axis) {
        const GridStep step = r.gridStep[rgb[axis]];
        const int32_t node = step.node + (step.weight <= threshold ? 1 : 0);
        const auto before = static_cast<int8_t>(previous >> (8 * axis));
        near = near && node - before >= -1 && node - before <= 1;
        xyz |= static_cast<uint32_t>(node) << (8 * axis);
    }
    const uint8_t* node = r.table + ((((xyz & 255) * 32 + ((xyz >> 8) & 255)) * 32 + (xyz >> 16)) * kNodeInks);
    alignas(16) uint8_t previousLevels[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(previousLevels),
                    _mm_xor_si128(run.levels, _mm_set1_epi32(-static_cast<int32_t>(run.complemented))));
    const int32_t roundUp = ~m.a & 1;
    alignas(16) uint8_t levels[16] = {};
    int32_t t[kPlanes];
    for (int32_t k = 0; k < kPlanes; ++k) {
        const int32_t level = near ? (node[k] + previousLevels[k] + roundUp) >> 1 : node[k];
        levels[k] = static_cast<uint8_t>(level);
        t[k] = r.dotCount[level];
    }
    run.levels = _mm_load_si128(reinterpret_cast<const __m128i*>(levels));
    run.complemented = 0;
    run.xyz = _mm512_set1_epi32(static_cast<int32_t>(xyz));
    return StackedDots(t, m, r.top);
}

// Pixels p .. p + n - 1 (n <= 8) one by one, as the top n bits of bits[k].
SONTRA52_TARGET_AVX512_VBMI inline void BitsAt(Run& run, uint32_t p, uint32_t n, uint8_t bits[kPlanes]) {
    uint32_t acc[kPlanes] = {};
    const uint32_t paired = run.count & ~1u;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t dots = p + k < paired ? PairedDotsAt(run, p + k) : LastDotsAt(run.r, p + k);
        for (int32_t plane = 0; plane < kPlanes; ++plane) acc[plane] |= ((dots >> plane) & 1u) << (7 - k);
    }
    for (int32_t plane = 0; plane < kPlanes; ++plane) bits[plane] = static_cast<uint8_t>(acc[plane]);
}

// The run: pixels before the first whole byte one by one, the pair loop in
// blocks, then the odd last pixel into the byte it shares.
SONTRA52_TARGET_AVX512_VBMI inline void WritePlanes(Run& state, const EngineRun& run) {
    uint8_t* out = run.destination;
    const intptr_t stride = run.planeStride;
    const uint32_t count = run.count, paired = count & ~1u;
    uint32_t p = 0;
    if (run.bitOffset != 0) {
        const auto offset = static_cast<uint32_t>(run.bitOffset);
        const uint32_t head = count < 8 - offset ? count : 8 - offset;
        const auto keep = static_cast<uint8_t>(0xFFu << (8 - offset));
        uint8_t bits[kPlanes];
        BitsAt(state, 0, head, bits);
        for (int32_t k = 0; k < kPlanes; ++k)
            out[k * stride] = static_cast<uint8_t>((out[k * stride] & keep) | (bits[k] >> offset));
        if (offset + head < 8) return;
        ++out;
        p = head;
    }
    const uint32_t aligned = p;
    // Blocks in a pipeline: while one block's smoothing chain runs, the
    // vector work of the blocks before and after it fills the machine.
    const uint32_t blocks = p < paired ? (paired - p + kBlock - 1) / kBlock : 0;
    const auto pixelsOf = [paired, p](uint32_t j) {
        return paired - p - kBlock * j < kBlock ? paired - p - kBlock * j : kBlock;
    };
    // Stage 3 trails the chain by a block, so it reads a finished chain.
    Block ring[4];
    for (uint32_t j = 0; j < 2 && j < blocks; ++j) NodesOf(state, p + kBlock * j, pixelsOf(j), ring[j]);
    for (uint32_t j = 0; j <= blocks; ++j) {
        if (j < blocks) Smooth(state, ring[j % 4]);
        if (j + 2 < blocks) NodesOf(state, p + kBlock * (j + 2), pixelsOf(j + 2), ring[(j + 2) % 4]);
        if (j > 0) DotsOf(state, p + kBlock * (j - 1), ring[(j - 1) % 4], pixelsOf(j - 1), out + 2 * (j - 1), stride);
    }
    if ((count & 1u) == 0 || paired < aligned) return;  // none, or it was among the first pixels
    uint8_t bits[kPlanes];
    BitsAt(state, paired, 1, bits);
    const uint32_t at = (paired - aligned) / 8, shift = (paired - aligned) % 8;
    uint8_t* last = run.destination + (run.bitOffset != 0 ? 1 : 0) + at;
    for (int32_t k = 0; k < kPlanes; ++k) {
        // Its byte is new, or the pair loop's last, whose later bits are 0.
        last[k * stride] = shift == 0 ? bits[k] : static_cast<uint8_t>(last[k * stride] | (bits[k] >> shift));
    }
}

bool HasByteShuffles() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 1)) != 0;
}

}  // namespace

SONTRA52_TARGET_AVX512_VBMI void DitherSixPlanesAvx512(const EngineTables& tables, const EngineRun& run) {
    static const bool kByteShuffles = HasByteShuffles();
    if (!kByteShuffles || tables.dotCountsFitWords == 0) return DitherSixPlanesAvx2(tables, run);
    simd::UnwrappedRow unwrappedA, unwrappedB;
    simd::UnwrapMatrixRow(tables, run.row, 0, unwrappedA);
    simd::UnwrapMatrixRow(tables, run.row, static_cast<uint32_t>(tables.matrixHeight) / 2, unwrappedB);
    Run state;
    state.r = MakeSixPlaneRun(tables, run, unwrappedA, unwrappedB, tables.dotCountWords);
    SplitPairs(tables.gridStep, state.node, state.weight);
    SplitPairs(tables.dotCountWords, state.countLow, state.countHigh);
    LoadShuffles(state.shuffle);
    // Blocks read 16 values from any column of the row.
    for (uint32_t k = 0; k < static_cast<uint32_t>(tables.matrixWidth) + kBlock; k += kBlock) {
        const __m512i values = _mm512_load_si512(unwrappedA.value + k);
        _mm_store_si128(reinterpret_cast<__m128i*>(state.threshold + k),
                        _mm512_cvtepi32_epi8(_mm512_and_si512(values, _mm512_set1_epi32(254))));
    }
    // The first pixel of a run is never smoothed: the previous nodes start two steps off the grid.
    state.xyz = _mm512_set1_epi32(0x00FEFEFE);
    state.levels = _mm_setzero_si128();
    state.complemented = 0;
    state.count = run.count;
    WritePlanes(state, run);
}

}  // namespace sontra52

#endif
