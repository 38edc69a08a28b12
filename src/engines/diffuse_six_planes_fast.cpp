// The six-plane error diffusion in blocks of eight pixels. What does not
// depend on the error runs for all eight at once: white test, the three
// matrix values, the dithered node (from the node steps), nearness, and after
// the smoothing the four dithered inks by compares. What does runs pixel by
// pixel: the smoothing of the six amounts (in one register, as each pixel
// averages with the previous one's result), the light-ink histories, and the
// two light inks' diffusion, which is the reference's own code. Pixels before
// the first whole output byte and after the last go through the reference's
// pixel function; the odd last pixel through its own rule.
#include "engines/fast_paths.h"
#include "engines/six_plane_simd.h"

#if SONTRA52_X86_FAST_PATHS

#include <immintrin.h>

#include "engines/diffuse_six_planes.h"
#include "engines/diffusion_kernel_choice.h"

namespace sontra52 {
namespace {

// The reference state as the blocks keep it: node offsets instead of
// indices, the previous amounts as 16-bit lanes.
struct BlockState {
    int32_t offset[3];
    __m128i previous;
};

SONTRA52_TARGET_AVX2 inline BlockState ToBlocks(const SixPlaneState& s) {
    BlockState b{};
    for (int32_t axis = 0; axis < 3; ++axis) {
        const auto stride = static_cast<int32_t>(kAxisStride[axis]);
        b.offset[axis] = s.havePrevious ? s.previousNode[axis] * stride : -2 * stride;
    }
    alignas(16) uint16_t lanes[8] = {};
    for (int32_t i = 0; i < kNodeInks; ++i) lanes[i] = static_cast<uint16_t>(s.previous[i]);
    b.previous = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
    return b;
}

SONTRA52_TARGET_AVX2 inline void FromBlocks(const BlockState& b, SixPlaneState& s) {
    s.havePrevious = b.offset[0] >= 0;
    for (int32_t axis = 0; axis < 3; ++axis) {
        s.previousNode[axis] = s.havePrevious ? b.offset[axis] / static_cast<int32_t>(kAxisStride[axis]) : 0;
    }
    alignas(16) uint16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), b.previous);
    for (int32_t i = 0; i < kNodeInks; ++i) s.previous[i] = lanes[i];
}

// The dot counts of one ink of eight pixels' amounts.
SONTRA52_TARGET_AVX2 inline __m256i CountsOf(const int32_t* n, const uint16_t amount[8][8], int32_t ink) {
    return _mm256_setr_epi32(n[amount[0][ink]], n[amount[1][ink]], n[amount[2][ink]], n[amount[3][ink]],
                             n[amount[4][ink]], n[amount[5][ink]], n[amount[6][ink]], n[amount[7][ink]]);
}

// The dots of the non-white pixels as bits, pixel j in bit j.
SONTRA52_TARGET_AVX2 inline uint32_t InkedBits(__m256i white, __m256i dots) {
    return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(white, dots))));
}

// The triple of pixel p of the run; with inputStep 1 pairs share one.
SONTRA52_TARGET_AVX2 inline const uint8_t* TripleOf(const uint8_t* source, bool shared, uint32_t p) {
    return source + 3 * (shared ? p / 2 : p);
}

struct Block {
    const uint8_t* source;  // the triple of the block's first pixel
    bool shared, odd;       // inputStep 1, and the block starting mid-pair
    uint32_t x;             // column of the first pixel
};

// Pixels x .. x + 7 of the main loop, as one byte per plane.
template <KernelChoice Choose>
SONTRA52_TARGET_AVX2 inline void BytesAt(const SixPlaneRunContext& c, const int32_t* row, SixPlaneState& s,
                                         BlockState& b, const Block& block, uint8_t bytes[6]) {
    const EngineTables& tables = c.tables;
    const SixPlaneMatrix& matrix = c.matrix;
    // Pass 1: white, matrix values, nodes and nearness for all eight pixels.
    __m256i comp[3];
    ComponentsAt(block.source, block.shared, block.odd, comp);
    const __m256i white =
        _mm256_cmpeq_epi32(_mm256_add_epi32(_mm256_add_epi32(comp[0], comp[1]), comp[2]), _mm256_set1_epi32(kWhiteSum));
    const auto whiteBits = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(white)));
    const uint32_t mask = matrix.columnMask;
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + (block.x & mask)));
    const __m256i m24 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + ((block.x + 24) & mask)));
    const __m256i m48 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + ((block.x + 48) & mask)));
    const __m256i dither =
        _mm256_and_si256(_mm256_sra_epi32(m24, _mm_cvtsi32_si128(matrix.shift)), _mm256_set1_epi32(254));
    alignas(32) int32_t offset[3][8];
    alignas(32) int32_t node[8];
    const uint32_t nearBits = NodeOffsets(tables.nodeStep, comp, dither, whiteBits, b.offset, offset, node);
    alignas(32) int32_t matrixValue[8], ditherValue[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(matrixValue), v);
    _mm256_store_si256(reinterpret_cast<__m256i*>(ditherValue), dither);

    // Pass 2: histories and smoothing, pixel by pixel.
    alignas(16) uint16_t amount[8][8];
    int32_t historyA[8], historyB[8];
    const __m128i one = _mm_set1_epi16(1);
    for (int32_t j = 0; j < 8; ++j) {
        if ((whiteBits >> j) & 1u) {
            _mm_store_si128(reinterpret_cast<__m128i*>(amount[j]), _mm_setzero_si128());
            continue;
        }
        const uint8_t* const at = tables.table + node[j];
        s.historyA = (s.historyA >> 1) | (at[kLight1] != 0 ? 16 : 0);
        s.historyB = (s.historyB >> 1) | (at[kLight2] != 0 ? 16 : 0);
        historyA[j] = s.historyA;
        historyB[j] = s.historyB;
        const __m128i levels = NodeLevels(at);
        const __m128i roundUp = _mm_andnot_si128(_mm_set1_epi16(static_cast<int16_t>(matrixValue[j])), one);
        const __m128i averaged = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(levels, b.previous), roundUp), 1);
        // The single ink is averaged only while the previous one stays below 12.
        const bool near = ((nearBits >> j) & 1u) != 0;
        const bool averageSingle = _mm_extract_epi16(b.previous, kSingle) < 12;
        const __m128i take =
            _mm_and_si128(_mm_set1_epi16(static_cast<int16_t>(near ? -1 : 0)),
                          averageSingle ? _mm_set1_epi16(-1) : _mm_setr_epi16(-1, -1, -1, -1, 0, -1, -1, -1));
        b.previous = _mm_blendv_epi8(levels, averaged, take);
        _mm_store_si128(reinterpret_cast<__m128i*>(amount[j]), b.previous);
    }

    // Pass 3: the dithered inks for all eight pixels.
    const int32_t* const n = tables.dotCount;
    const __m256i tK = CountsOf(n, amount, kBlack), tD1 = CountsOf(n, amount, kDark1);
    const __m256i tD2 = CountsOf(n, amount, kDark2), tS = CountsOf(n, amount, kSingle);
    const __m256i fmax = _mm256_set1_epi32(matrix.fmax);
    const __m256i blackDot = _mm256_cmpgt_epi32(tK, v);
    const __m256i band1 = _mm256_add_epi32(tK, tD1);
    const __m256i band2 = _mm256_add_epi32(band1, tD2);
    const __m256i below1 = _mm256_cmpgt_epi32(band1, v);
    const __m256i dark1Dot = _mm256_andnot_si256(blackDot, below1);
    const __m256i stacked2 = _mm256_andnot_si256(below1, _mm256_cmpgt_epi32(band2, v));
    const __m256i fromTop2 = _mm256_cmpgt_epi32(tD2, _mm256_sub_epi32(fmax, v));
    const __m256i dark2Dot =
        _mm256_andnot_si256(blackDot, _mm256_blendv_epi8(stacked2, fromTop2, _mm256_cmpgt_epi32(band2, fmax)));
    const __m256i singleDot = _mm256_cmpgt_epi32(tS, m48);
    const uint32_t dark1Bits = InkedBits(white, dark1Dot), dark2Bits = InkedBits(white, dark2Dot);
    bytes[kPlaneDark1] = simd::kBitReversal.of[dark1Bits];
    bytes[kPlaneDark2] = simd::kBitReversal.of[dark2Bits];
    bytes[kPlaneSingle] = simd::kBitReversal.of[InkedBits(white, singleDot)];
    bytes[kPlaneBlack] = simd::kBitReversal.of[InkedBits(white, blackDot)];

    // Pass 4: the light inks, pixel by pixel, by the reference's own rule.
    uint32_t light1 = 0, light2 = 0;
    for (int32_t j = 0; j < 8; ++j) {
        const uint32_t x = block.x + static_cast<uint32_t>(j);
        int32_t* const cellA = c.lines[0] + x;
        int32_t* const cellB = c.lines[1] + x;
        if ((whiteBits >> j) & 1u) {
            *cellA = s.carryA;
            *cellB = s.carryB;
            s.carryA = s.carryB = 0;
            continue;
        }
        const uint16_t* const ink = amount[j];
        const int32_t jitter = DiffusionJitter(ditherValue[j]);
        const int32_t parity = matrixValue[j] & 1;
        const bool dot1 = DiffuseLightInk<Choose>(cellA, s.carryA, historyA[j], ink[kLight1], ink[kDark1], ink[kBlack],
                                                  ((dark1Bits >> j) & 1u) != 0, jitter, parity, tables.threshold,
                                                  tables.kernelLevels);
        const bool dot2 = DiffuseLightInk<Choose>(cellB, s.carryB, historyB[j], ink[kLight2], ink[kDark2], ink[kBlack],
                                                  ((dark2Bits >> j) & 1u) != 0, -jitter, parity, tables.threshold,
                                                  tables.kernelLevels);
        light1 |= static_cast<uint32_t>(dot1) << (7 - j);
        light2 |= static_cast<uint32_t>(dot2) << (7 - j);
    }
    bytes[kPlaneLight1] = static_cast<uint8_t>(light1);
    bytes[kPlaneLight2] = static_cast<uint8_t>(light2);
}

template <KernelChoice Choose>
SONTRA52_TARGET_AVX2 void Diffuse(const EngineTables& tables, const EngineRun& run, RunHistory& history) {
    const uint32_t start = run.start, count = run.count;
    const uint32_t end = start + count;
    const SixPlaneRunContext context{
        tables, SixPlaneMatrixFor(tables, run.row), {tables.errorLines[0], tables.errorLines[1]}};
    BeginErrorRun(history, tables.lineWidth, run.row, start, end, context.lines, 2, SameRowGap::kZeroEnds);
    simd::UnwrappedRow row;
    simd::Unwrap(context.matrix.row, context.matrix.columnMask + 1, row);
    const bool shared = tables.inputStep == 1;

    PlanePacker<6> planes(run.destination, run.planeStride, run.bitOffset);
    SixPlaneState state;
    const uint32_t paired = count & ~1u;  // the odd last pixel has a rule of its own
    uint32_t p = 0;
    while (p < paired && !planes.AtByteStart()) {
        PutPlaneBits(planes, SixPlanePixel<Choose>(context, state, TripleOf(run.source, shared, p), start + p));
        ++p;
    }
    // Whole bytes while their loads stay inside the input.
    const uint32_t inputTriples = shared ? (count + 1) / 2 : count;
    if (p + 8 <= paired) {
        BlockState blocks = ToBlocks(state);
        uint8_t bytes[6];
        while (p + 8 <= paired && (!shared || 3 * (p / 2) + 16 <= 3 * inputTriples)) {
            BytesAt<Choose>(context, row.value, state, blocks,
                            {TripleOf(run.source, shared, p), shared, (p & 1) != 0, start + p}, bytes);
            planes.PutBytes(bytes);
            p += 8;
        }
        FromBlocks(blocks, state);
    }
    for (; p < paired; ++p)
        PutPlaneBits(planes, SixPlanePixel<Choose>(context, state, TripleOf(run.source, shared, p), start + p));
    if (paired != count) SixPlanesLastPixel(tables, context.matrix, TripleOf(run.source, shared, p), start + p, planes);
    planes.Finish();
}

}  // namespace

SONTRA52_TARGET_AVX2 void ErrorDiffuseSixPlanesAvx2(const EngineTables& tables, const EngineRun& run,
                                                    RunHistory& history) {
    Diffuse<ChooseStandardLightKernel>(tables, run, history);
}

SONTRA52_TARGET_AVX2 void ErrorDiffuseSixPlanes1440Avx2(const EngineTables& tables, const EngineRun& run,
                                                        RunHistory& history) {
    Diffuse<ChooseFineLightKernel>(tables, run, history);
}

}  // namespace sontra52

#endif
