// DitherSixPlanes for CPUs with SSE4.1 but no AVX2: the AVX2 path's blocks of
// eight pixels and its three passes, each eight-lane vector held as two
// 128-bit halves (pixels 0..3 and 4..7):
//  1. for all eight pixels: white test, matrix phases, the dithered node on
//     each axis from its node step, and each node's nearness to the one
//     before;
//  2. pixel by pixel: the averaging of all six levels in one register;
//  3. for all eight pixels: the stacked bands by compares, one byte per plane.
// A block with some white pixels goes pixel by pixel through the shared
// rules (white pixels leave the smoothing state alone, which the lanes
// cannot follow cheaply); an all-white block is all zeros and leaves the
// state as it was. Pixels outside whole bytes go one at a time as on AVX2.
#include "engines/dither_six_planes_pixel.h"
#include "engines/fast_paths.h"
#include "engines/simd_support.h"
#include "engines/six_plane_simd.h"

#if SONTRA52_X86_FAST_PATHS

#include <immintrin.h>

namespace sontra52 {
namespace {

// Eight 32-bit lanes: pixels 0..3 in lo, 4..7 in hi.
struct Lanes {
    __m128i lo, hi;
};

SONTRA52_TARGET_SSE41 inline Lanes Broadcast(int32_t v) {
    const __m128i x = _mm_set1_epi32(v);
    return {x, x};
}
SONTRA52_TARGET_SSE41 inline Lanes Load(const int32_t* v) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 4))};
}
SONTRA52_TARGET_SSE41 inline void Store(int32_t* v, Lanes x) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v), x.lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v + 4), x.hi);
}
SONTRA52_TARGET_SSE41 inline Lanes Add(Lanes x, Lanes y) {
    return {_mm_add_epi32(x.lo, y.lo), _mm_add_epi32(x.hi, y.hi)};
}
SONTRA52_TARGET_SSE41 inline Lanes Sub(Lanes x, Lanes y) {
    return {_mm_sub_epi32(x.lo, y.lo), _mm_sub_epi32(x.hi, y.hi)};
}
SONTRA52_TARGET_SSE41 inline Lanes And(Lanes x, Lanes y) {
    return {_mm_and_si128(x.lo, y.lo), _mm_and_si128(x.hi, y.hi)};
}
SONTRA52_TARGET_SSE41 inline Lanes Or(Lanes x, Lanes y) { return {_mm_or_si128(x.lo, y.lo), _mm_or_si128(x.hi, y.hi)}; }
// ~x & y
SONTRA52_TARGET_SSE41 inline Lanes AndNot(Lanes x, Lanes y) {
    return {_mm_andnot_si128(x.lo, y.lo), _mm_andnot_si128(x.hi, y.hi)};
}
SONTRA52_TARGET_SSE41 inline Lanes Greater(Lanes x, Lanes y) {
    return {_mm_cmpgt_epi32(x.lo, y.lo), _mm_cmpgt_epi32(x.hi, y.hi)};
}
// y where the mask is set, else x.
SONTRA52_TARGET_SSE41 inline Lanes Select(Lanes x, Lanes y, Lanes mask) {
    return {_mm_blendv_epi8(x.lo, y.lo, mask.lo), _mm_blendv_epi8(x.hi, y.hi, mask.hi)};
}
// Lane masks as bits, pixel j in bit j.
SONTRA52_TARGET_SSE41 inline uint32_t MaskBits(Lanes x) {
    return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(x.lo)) |
                                 (_mm_movemask_ps(_mm_castsi128_ps(x.hi)) << 4));
}
SONTRA52_TARGET_SSE41 inline uint8_t PackBits(Lanes dots) { return simd::kBitReversal.of[MaskBits(dots)]; }

// The low eight bytes, widened to 32-bit lanes.
SONTRA52_TARGET_SSE41 inline Lanes Widen(__m128i bytes) {
    return {_mm_cvtepu8_epi32(bytes), _mm_cvtepu8_epi32(_mm_srli_si128(bytes, 4))};
}

// The three components of eight pixels, read as the AVX2 path reads them.
SONTRA52_TARGET_SSE41 inline void ComponentsAt(const uint8_t* triple, bool shared, bool odd, Lanes c[3]) {
    __m128i bytes[3];
    ComponentBytes(triple, shared, odd, bytes);
    for (int32_t k = 0; k < 3; ++k) c[k] = Widen(bytes[k]);
}

// Byte shuffles that spread 16-bit lane j over all eight lanes.
struct SpreadWord {
    alignas(16) int8_t of[8][16];
};
constexpr SpreadWord kSpreadWord = [] {
    SpreadWord s{};
    for (int32_t j = 0; j < 8; ++j) {
        for (int32_t i = 0; i < 16; ++i) s.of[j][i] = static_cast<int8_t>(2 * j + (i & 1));
    }
    return s;
}();

// Eight node steps of one axis, built in registers (stores read back as one
// vector would stall on store forwarding).
SONTRA52_TARGET_SSE41 inline Lanes StepsOf(const uint32_t* nodeStep, Lanes component) {
    alignas(16) int32_t c[8];
    Store(c, component);
    const auto at = [&](int32_t j) { return static_cast<int32_t>(nodeStep[c[j]]); };
    return {_mm_setr_epi32(at(0), at(1), at(2), at(3)), _mm_setr_epi32(at(4), at(5), at(6), at(7))};
}

// The node offsets of eight non-white pixels (the upper node on an axis where
// the lower node's weight is at most the pixel's threshold), summed into
// node[], and as lane masks which pixels lie within one node on every axis of
// the pixel before them; previous holds the offsets of the pixel before the
// block and is moved on to the last pixel's.
SONTRA52_TARGET_SSE41 inline Lanes NodeOffsets(const uint32_t (*nodeStep)[256], const Lanes c[3], Lanes threshold,
                                               int32_t previous[3], int32_t node[8]) {
    Lanes sum = Broadcast(0);
    Lanes near = Broadcast(-1);
    for (int32_t axis = 0; axis < 3; ++axis) {
        const Lanes steps = StepsOf(nodeStep[axis], c[axis]);
        const auto stride = static_cast<int32_t>(kAxisStride[axis]);
        const Lanes up = AndNot(Greater(And(steps, Broadcast(255)), threshold), Broadcast(stride));
        const Lanes at = Add(Lanes{_mm_srli_epi32(steps.lo, 8), _mm_srli_epi32(steps.hi, 8)}, up);
        sum = Add(sum, at);
        // Each pixel's offset against the one before: lanes moved up by one.
        const Lanes before = {_mm_alignr_epi8(at.lo, _mm_set1_epi32(previous[axis]), 12),
                              _mm_alignr_epi8(at.hi, at.lo, 12)};
        const Lanes distance = Add(Sub(at, before), Broadcast(stride));
        const __m128i limit = _mm_set1_epi32(2 * stride);
        near = And(near, Lanes{_mm_cmpeq_epi32(_mm_min_epu32(distance.lo, limit), distance.lo),
                               _mm_cmpeq_epi32(_mm_min_epu32(distance.hi, limit), distance.hi)});
        previous[axis] = _mm_extract_epi32(at.hi, 3);
    }
    Store(node, sum);
    return near;
}

// Pixels p .. p + 7 of the pair loop as one byte per plane.
SONTRA52_TARGET_SSE41 inline void BytesAt(const SixPlaneRun& r, Smoothing& s, uint32_t p, uint8_t bytes[kPlanes]) {
    // Pass 1: white, matrix phases, node offsets and nearness.
    Lanes c[3];
    ComponentsAt(TripleAt(r, p), r.shared, (p & 1) != 0, c);
    const uint32_t whiteBits = MaskBits(
        Lanes{_mm_cmpeq_epi32(_mm_add_epi32(_mm_add_epi32(c[0].lo, c[1].lo), c[2].lo), _mm_set1_epi32(kWhiteSum)),
              _mm_cmpeq_epi32(_mm_add_epi32(_mm_add_epi32(c[0].hi, c[1].hi), c[2].hi), _mm_set1_epi32(kWhiteSum))});
    if (whiteBits == 0xFF) {
        for (int32_t k = 0; k < kPlanes; ++k) bytes[k] = 0;
        return;
    }
    if (whiteBits != 0) {
        BitsAt(r, s, p, 8, p + 8, bytes);
        return;
    }
    const uint32_t column = r.start + p;
    const Lanes a = Load(r.rowA + (column & r.mask));
    const Lanes b = Load(r.rowB + ((column + r.shiftB) & r.mask));
    const Lanes cc = Load(r.rowA + ((column + r.shiftC) & r.mask));
    alignas(16) int32_t node[8];
    const Lanes near = NodeOffsets(r.nodeStep, c, And(a, Broadcast(254)), s.offset, node);

    // Pass 2: smoothing, pixel by pixel, all six levels in one register. Each
    // pixel's nearness mask and round-up bit wait in 16-bit lane j of a
    // register, one shuffle from spreading over its six levels.
    const Lanes roundUp = AndNot(a, Broadcast(1));
    const __m128i roundUpWords = _mm_packs_epi32(roundUp.lo, roundUp.hi);
    const __m128i nearWords = _mm_packs_epi32(near.lo, near.hi);
    __m128i previous = _mm_load_si128(reinterpret_cast<const __m128i*>(s.levels));
    alignas(16) uint16_t level[8][8];
    for (int32_t j = 0; j < 8; ++j) {
        const __m128i spread = _mm_load_si128(reinterpret_cast<const __m128i*>(kSpreadWord.of[j]));
        const __m128i levels = NodeLevels(r.table + node[j]);
        // The chain through previous is one add, one shift and the blend.
        const __m128i rounded = _mm_add_epi16(levels, _mm_shuffle_epi8(roundUpWords, spread));
        const __m128i smoothed = _mm_srli_epi16(_mm_add_epi16(rounded, previous), 1);
        previous = _mm_blendv_epi8(levels, smoothed, _mm_shuffle_epi8(nearWords, spread));
        _mm_store_si128(reinterpret_cast<__m128i*>(level[j]), previous);
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(s.levels), previous);

    // Pass 3: dot counts, then the stacked bands by compares.
    Lanes t[kPlanes];
    const int32_t* n = r.dotCount;
    for (int32_t k = 0; k < kPlanes; ++k) {
        t[k] = {_mm_setr_epi32(n[level[0][k]], n[level[1][k]], n[level[2][k]], n[level[3][k]]),
                _mm_setr_epi32(n[level[4][k]], n[level[5][k]], n[level[6][k]], n[level[7][k]])};
    }
    const Lanes top = Broadcast(r.top);
    const Lanes fromTopA = Sub(top, a), fromTopB = Sub(top, b);
    const Lanes black = t[5], dark1 = t[0], light1 = t[1], dark2 = t[2], light2 = t[3], single = t[4];
    const Lanes blackDot = Greater(black, a);
    const Lanes band1 = Add(black, dark1);
    const Lanes dark1Dot = Select(AndNot(blackDot, Greater(band1, a)), Greater(dark1, fromTopA), Greater(band1, top));
    const Lanes band2 = Add(band1, light1);
    const Lanes light1Dot =
        Select(AndNot(Or(blackDot, dark1Dot), Greater(band2, a)), Greater(light1, fromTopA), Greater(band2, top));
    const Lanes dark2Dot = Greater(dark2, b);
    const Lanes band3 = Add(dark2, light2);
    const Lanes light2Dot = Select(AndNot(dark2Dot, Greater(band3, b)), Greater(light2, fromTopB), Greater(band3, top));
    const Lanes singleDot = Greater(single, cc);
    const Lanes dots[kPlanes] = {dark1Dot, light1Dot, dark2Dot, light2Dot, singleDot, blackDot};
    for (int32_t k = 0; k < kPlanes; ++k) bytes[kPlaneOfInk[k]] = PackBits(dots[k]);
}

// The pixels of a run as WriteRunSse41 reads them, through one smoothing state.
struct SixPlanePixels {
    const SixPlaneRun r;
    Smoothing& s;
    uint32_t count;
    SONTRA52_TARGET_SSE41 void Bits(uint32_t p, uint32_t n, uint8_t bits[kPlanes]) const {
        BitsAt(r, s, p, n, count & ~1u, bits);
    }
    SONTRA52_TARGET_SSE41 void Bytes(uint32_t p, uint8_t bytes[kPlanes]) const { BytesAt(r, s, p, bytes); }
    SONTRA52_TARGET_SSE41 bool BytesFit(uint32_t p) const { return BlockFits(r, count, p); }
};

}  // namespace

SONTRA52_TARGET_SSE41 void DitherSixPlanesSse41(const EngineTables& tables, const EngineRun& run) {
    simd::UnwrappedRow unwrappedA, unwrappedB;
    simd::UnwrapMatrixRow(tables, run.row, 0, unwrappedA);
    simd::UnwrapMatrixRow(tables, run.row, static_cast<uint32_t>(tables.matrixHeight) / 2, unwrappedB);
    const SixPlaneRun r = MakeSixPlaneRun(tables, run, unwrappedA, unwrappedB, nullptr);
    Smoothing s = RunStartSmoothing();
    SixPlanePixels pixels{r, s, run.count};
    simd::WriteRunSse41<kPlanes>(run, pixels);
}

}  // namespace sontra52

#endif
