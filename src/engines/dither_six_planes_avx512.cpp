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
#include "engines/six_plane_nodes_avx512.h"

#if SONTRA52_X86_FAST_PATHS

#include <immintrin.h>

#include <cstring>

namespace sontra52 {
namespace {

constexpr uint32_t kBlock = kNodeBlock;

// The index vectors in registers.
struct Shuffles {
    __m512i inks[2], counts[4];
};

SONTRA52_TARGET_AVX512_VBMI inline void LoadShuffles(Shuffles& s) {
    for (int32_t k = 0; k < 2; ++k) s.inks[k] = _mm512_load_si512(kNodeShuffles.inks[k]);
    for (int32_t k = 0; k < 4; ++k) s.counts[k] = _mm512_load_si512(kCountShuffles.of[1][k]);
}

// One run: its tables in registers, set up once, then the smoothing state
// carried from pixel to pixel: levels holds the previous non-white pixel's
// levels, complemented where its matrix value was odd (nodes.complemented);
// nodes.xyz its three nodes as bytes, in every lane.
struct Run {
    SixPlaneRun r;
    NodeRun nodes;
    ByteTable countLow, countHigh;
    Shuffles shuffle;
    alignas(64) uint8_t threshold[simd::kMaxMatrixWidth + simd::kRowOverrun];  // phase A value AND 254
    __m128i levels;
    uint32_t count;
};

// What the stages leave for the next: the node stage's record and the
// smoothed levels of the block's non-white pixels in order.
struct Block : NodeBlock {
    alignas(64) uint64_t smoothed[kBlock];  // the six levels, complemented where odd
};

// Stage 2 for the i-th non-white pixel of a block: its six levels from the
// previous pixel's, two dependent instructions.
SONTRA52_TARGET_AVX512_VBMI inline __m128i SmoothPixel(const uint8_t* table, Block& block, uint32_t i, __m128i levels) {
    const __m128i node = NodeBytes(table, block.offset[i]);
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
    __m512i byPixel[2];
    LevelsAtPixels(block.smoothed, nonWhite, _cvtmask16_u32(_mm512_test_epi32_mask(a, _mm512_set1_epi32(1))), byPixel);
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
    const auto previous = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm512_castsi512_si128(run.nodes.xyz)));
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
                    _mm_xor_si128(run.levels, _mm_set1_epi32(-static_cast<int32_t>(run.nodes.complemented))));
    const int32_t roundUp = ~m.a & 1;
    alignas(16) uint8_t levels[16] = {};
    int32_t t[kPlanes];
    for (int32_t k = 0; k < kPlanes; ++k) {
        const int32_t level = near ? (node[k] + previousLevels[k] + roundUp) >> 1 : node[k];
        levels[k] = static_cast<uint8_t>(level);
        t[k] = r.dotCount[level];
    }
    run.levels = _mm_load_si128(reinterpret_cast<const __m128i*>(levels));
    run.nodes.complemented = 0;
    run.nodes.xyz = _mm512_set1_epi32(static_cast<int32_t>(xyz));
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
    for (uint32_t j = 0; j < 2 && j < blocks; ++j) NodesOf(state.nodes, p + kBlock * j, pixelsOf(j), ring[j]);
    for (uint32_t j = 0; j <= blocks; ++j) {
        if (j < blocks) Smooth(state, ring[j % 4]);
        if (j + 2 < blocks) NodesOf(state.nodes, p + kBlock * (j + 2), pixelsOf(j + 2), ring[(j + 2) % 4]);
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

}  // namespace

SONTRA52_TARGET_AVX512_VBMI void DitherSixPlanesAvx512(const EngineTables& tables, const EngineRun& run) {
    static const bool kByteShuffles = HasByteShuffles();
    if (!kByteShuffles || tables.dotCountsFitWords == 0) return DitherSixPlanesAvx2(tables, run);
    simd::UnwrappedRow unwrappedA, unwrappedB;
    simd::UnwrapMatrixRow(tables, run.row, 0, unwrappedA);
    simd::UnwrapMatrixRow(tables, run.row, static_cast<uint32_t>(tables.matrixHeight) / 2, unwrappedB);
    Run state;
    state.r = MakeSixPlaneRun(tables, run, unwrappedA, unwrappedB, tables.dotCountWords);
    SplitPairs(tables.dotCountWords, state.countLow, state.countHigh);
    LoadShuffles(state.shuffle);
    // Blocks read 16 values from any column of the row.
    for (uint32_t k = 0; k < static_cast<uint32_t>(tables.matrixWidth) + kBlock; k += kBlock) {
        const __m512i values = _mm512_load_si512(unwrappedA.value + k);
        _mm_store_si128(reinterpret_cast<__m128i*>(state.threshold + k),
                        _mm512_cvtepi32_epi8(_mm512_and_si512(values, _mm512_set1_epi32(254))));
    }
    BeginNodeRun(state.nodes, run.source, tables.inputStep == 1, run.start, static_cast<uint32_t>(tables.matrixWidth),
                 unwrappedA.value, state.threshold, tables.gridStep);
    state.levels = _mm_setzero_si128();
    state.count = run.count;
    WritePlanes(state, run);
}

}  // namespace sontra52

#endif
