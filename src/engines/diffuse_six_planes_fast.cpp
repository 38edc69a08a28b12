// The six-plane error diffusion in blocks of eight pixels. What does not
// depend on the error runs for all eight at once: white test, the three
// matrix values, the dithered node (from the node steps), nearness, after the
// smoothing the four dithered inks by compares, and everything the light
// inks' decisions need but the cell. What does runs pixel by pixel: the
// smoothing of the six amounts (in one register, as each pixel averages with
// the previous one's result) and the two light inks' chains, side by side
// and without branches. A light ink's shares for the next columns of its row
// wait in a register window; its next-row shares, which no pixel of the row
// reads, are added for the whole block by vector multiplies once its
// decisions are made. Pixels before the first whole output byte and after
// the last go through the reference's pixel function; the odd last pixel
// through its own rule. The block loop itself is in
// diffuse_six_planes_blocks.inc, compiled here once per level.
#include "engines/fast_paths.h"
#include "engines/six_plane_nodes_avx512.h"
#include "engines/six_plane_simd.h"

#if SONTRA52_X86_FAST_PATHS

#include <immintrin.h>

#include "engines/diffuse_six_planes.h"
#include "engines/diffusion_kernel_choice.h"
#include "engines/light_kernel_rows.h"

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

// What a light ink carries from pixel to pixel. Its current-row shares for
// the next columns are a window of lanes (column x + 1 + l in lane l); the
// share for x + 1 of the pixel just decided is added to sum directly, so
// the chain from pixel to pixel does not pass through the vector unit.
struct LightChain {
    int32_t sum;    // this row's shares for the pixel's cell
    int32_t carry;  // the last pixel's next-row share for the column after it
    __m256i window[2];
};

// Per pixel of a block, what one light ink's chain reads, worked out for all
// its pixels at once (eight, or sixteen on the byte-permute path).
template <int32_t Lanes>
struct LightLanesOf {
    alignas(64) int32_t bound[Lanes];        // a dot where the cell is at least this
    alignas(64) int32_t baseCost[Lanes];     // light + dark, less what a dark dot takes
    alignas(64) int32_t canDot[Lanes];       // -1: live, some light ink, no dark dot
    alignas(64) int32_t live[Lanes];         // -1: inked, and the ink present lately
    alignas(64) int32_t noDotKernel[Lanes];  // kernel position without a dot, as the byte offset of its rows
    alignas(64) int32_t kernelFlip[Lanes];   // xor to the position with a dot
    alignas(64) int32_t firstNoDot[Lanes];   // weight of offset 1 without a dot (0 unless live)
    alignas(64) int32_t firstFlip[Lanes];    // xor to that with a dot
};
using LightLanes = LightLanesOf<8>;

// What a block's pixels leave for the next row.
struct LightShares {
    alignas(32) int32_t error[8];
    alignas(32) int32_t kernel[8];  // as the byte offset of its rows
};

// The rows of the kernel position at byte offset at.
template <std::size_t N>
inline const LightKernelPosition& RowsAt(const LightKernelRows<N>& rows, int32_t at) {
    // Offsets are never negative: as unsigned they need no sign extension.
    return *reinterpret_cast<const LightKernelPosition*>(reinterpret_cast<const char*>(rows.position) +
                                                         static_cast<uint32_t>(at));
}

// The reference's a / 32 of a signed cell, which truncates toward zero.
inline int32_t CellError(int32_t cell) { return (cell < 0 ? cell + 31 : cell) >> 5; }

// Byte table lookup for lanes holding 0..15.
SONTRA52_TARGET_AVX2 inline __m256i SmallLookup(const int8_t table[16], __m256i index) {
    const __m256i t = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
    return _mm256_and_si256(_mm256_shuffle_epi8(t, index), _mm256_set1_epi32(0xFF));
}

// Bit j of bits as a lane mask in lane j.
SONTRA52_TARGET_AVX2 inline __m256i BitLanes(uint32_t bits) {
    const __m256i lane = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int32_t>(bits)), lane), lane);
}

// One light ink's lanes for a block, from its amounts (light, its dark
// partner, black), the dark partner's dots, the jitter, the matrix parity and
// the live mask.
template <std::size_t N>
SONTRA52_TARGET_AVX2 inline void PrepareLight(const LightKernelRows<N>& rows, const uint8_t (*choice)[2][256],
                                              const int32_t* thresholds, __m256i light, __m256i dark, __m256i black,
                                              __m256i darkDot, __m256i jitter, __m256i parity, __m256i live,
                                              LightLanes& out) {
    alignas(32) int32_t index[8];
    const __m256i base = _mm256_add_epi32(light, dark);
    // Averaging can raise the index past the table; the last entry stands for all beyond.
    const __m256i at = _mm256_min_epi32(_mm256_add_epi32(light, _mm256_slli_epi32(_mm256_add_epi32(dark, black), 1)),
                                        _mm256_set1_epi32(kLastThresholdIndex));
    _mm256_store_si256(reinterpret_cast<__m256i*>(index), at);
    // The reference's test threshold + jitter <= cell / 32 + base, as a bound
    // on the cell itself: cell / 32 truncates toward zero and lies within
    // +-2^26, so for t = threshold + jitter - base it holds from 32t on for
    // t >= 1, from 32t - 31 on below, always for t <= -2^26, never for t >= 2^26.
    constexpr int32_t kReach = 1 << 26;
    const __m256i limited = _mm256_max_epi32(
        _mm256_min_epi32(_mm256_add_epi32(Lookup8(thresholds, index), jitter), _mm256_set1_epi32(2 * kReach)),
        _mm256_set1_epi32(-2 * kReach));
    const __m256i t = _mm256_sub_epi32(limited, base);
    const __m256i never = _mm256_cmpgt_epi32(t, _mm256_set1_epi32(kReach - 1));
    const __m256i always = _mm256_cmpgt_epi32(_mm256_set1_epi32(-kReach + 1), t);
    // 32t wraps only where never or always decides.
    const __m256i below = _mm256_cmpgt_epi32(_mm256_set1_epi32(1), t);
    const __m256i bound = _mm256_sub_epi32(_mm256_slli_epi32(t, 5), _mm256_and_si256(below, _mm256_set1_epi32(31)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.bound),
                       _mm256_blendv_epi8(bound, _mm256_set1_epi32(INT32_MIN), always));
    const __m256i darkCost = _mm256_and_si256(darkDot, _mm256_set1_epi32(kLightDotValue));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.baseCost), _mm256_sub_epi32(base, darkCost));
    const __m256i none = _mm256_cmpeq_epi32(light, _mm256_setzero_si256());
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.canDot),
                       _mm256_andnot_si256(_mm256_or_si256(_mm256_or_si256(none, darkDot), never), live));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.live), live);
    _mm256_store_si256(reinterpret_cast<__m256i*>(index), _mm256_add_epi32(_mm256_slli_epi32(parity, 8), light));
    const __m256i noDot = Lookup8(&choice[0][0][0], index);
    const __m256i dot = Lookup8(&choice[1][0][0], index);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.noDotKernel), _mm256_slli_epi32(noDot, kPositionShift));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.kernelFlip),
                       _mm256_slli_epi32(_mm256_xor_si256(noDot, dot), kPositionShift));
    const __m256i firstNoDot = SmallLookup(rows.first, noDot);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.firstNoDot), _mm256_and_si256(firstNoDot, live));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.firstFlip),
                       _mm256_and_si256(_mm256_xor_si256(firstNoDot, SmallLookup(rows.first, dot)), live));
}

// One pixel of a light ink's chain: cell, decision, error, and sum moved on
// to the next column (ahead: this row's share for it from the pixels before);
// masks rather than branches, as the decision is a coin toss. A pixel that
// is not live passes on nothing, so its error is masked only off the chain.
struct LightStep {
    int32_t dot;     // -1: a light dot
    int32_t error;   // what the pixel passes on
    int32_t kernel;  // its kernel's position
};

template <typename Lanes>
SONTRA52_TARGET_AVX2 inline LightStep StepLight(const Lanes& l, int32_t j, int32_t cellBefore, int32_t& sum,
                                                int32_t ahead) {
    const int32_t cell = cellBefore + sum;
    const int32_t dot = l.canDot[j] & -static_cast<int32_t>(cell >= l.bound[j]);
    const int32_t error = CellError(cell) + l.baseCost[j] - (dot & kLightDotValue);
    sum = ahead + error * (l.firstNoDot[j] ^ (l.firstFlip[j] & dot));
    return {dot, error & l.live[j], l.noDotKernel[j] ^ (l.kernelFlip[j] & dot)};
}

// Moves the window one column on.
SONTRA52_TARGET_AVX2 inline void Slide(__m256i w[2]) {
    const __m256i middle = _mm256_permute2x128_si256(w[0], w[1], 0x21);
    const __m256i top = _mm256_permute2x128_si256(w[1], w[1], 0x81);
    w[0] = _mm256_alignr_epi8(middle, w[0], 4);
    w[1] = _mm256_alignr_epi8(top, w[1], 4);
}

// The two light inks' decisions over a block, side by side; returns their
// dots as plane bytes (light 1 in bits 0..7, light 2 in bits 8..15).
template <std::size_t N>
SONTRA52_TARGET_AVX2 inline uint32_t LightBlock(const LightKernelRows<N>& rows, const int32_t* lineA,
                                                const int32_t* lineB, LightChain (&chains)[2],
                                                const LightLanes (&in)[2], LightShares (&out)[2]) {
    int32_t sum[2] = {chains[0].sum, chains[1].sum};
    __m256i w[2][2] = {{chains[0].window[0], chains[0].window[1]}, {chains[1].window[0], chains[1].window[1]}};
    const int32_t* const line[2] = {lineA, lineB};
    int32_t dots[2] = {0, 0};  // shifted in pixel by pixel, so pixel 0 ends in bit 7
    for (int32_t j = 0; j < 8; ++j) {
        for (int32_t i = 0; i < 2; ++i) {
            const LightStep step = StepLight(in[i], j, line[i][j], sum[i], _mm256_cvtsi256_si32(w[i][0]));
            const int32_t* const row = RowsAt(rows, step.kernel).currentRow;
            const __m256i spread = _mm256_set1_epi32(step.error);
            for (int32_t q = 0; q < 2; ++q) {
                const __m256i weights = _mm256_load_si256(reinterpret_cast<const __m256i*>(row + 8 * q));
                w[i][q] = _mm256_add_epi32(w[i][q], _mm256_mullo_epi32(spread, weights));
            }
            Slide(w[i]);
            out[i].error[j] = step.error;
            out[i].kernel[j] = step.kernel;
            dots[i] = 2 * dots[i] - step.dot;
        }
    }
    for (int32_t i = 0; i < 2; ++i) {
        chains[i].sum = sum[i];
        chains[i].window[0] = w[i][0];
        chains[i].window[1] = w[i][1];
    }
    return static_cast<uint32_t>(dots[0]) | static_cast<uint32_t>(dots[1]) << 8;
}

// The block's next-row shares: each pixel's taps on the cells left of it,
// summed in registers for the cells x0 - Back .. x0 + 7 (lane l of sum[q] is
// cell x0 - Back + 8q + l). The block's own cells are set (the reference sets
// a pixel's cell to its centre share and the carry when it reaches it, before
// later pixels add their left taps), the cells before them added to. keep is
// 0 in lanes whose carry is dropped.
template <int32_t Back, std::size_t N>
SONTRA52_TARGET_AVX2 inline void LandNextRowShares(const LightKernelRows<N>& rows, int32_t* line, LightChain& chain,
                                                   __m256i keep, const LightShares& shares,
                                                   const __m256i (&sum)[Back / 8 + 1]) {
    const __m256i error = _mm256_load_si256(reinterpret_cast<const __m256i*>(shares.error));
    const __m256i kernel =
        _mm256_srli_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(shares.kernel)), kPositionShift);
    const __m256i own = _mm256_mullo_epi32(error, SmallLookup(rows.center, kernel));
    const __m256i carry = _mm256_mullo_epi32(error, SmallLookup(rows.carry, kernel));
    // Each pixel's carry goes to the next one; the first gets the last block's.
    const __m256i carryIn =
        _mm256_blend_epi32(_mm256_permutevar8x32_epi32(carry, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6)),
                           _mm256_set1_epi32(chain.carry), 1);
    chain.carry = _mm256_extract_epi32(carry, 7);
    int32_t* const left = line - Back;
    for (int32_t q = 0; q < Back / 8; ++q) {
        auto* const at = reinterpret_cast<__m256i*>(left + 8 * q);
        _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at), sum[q]));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(line),
                        _mm256_add_epi32(sum[Back / 8], _mm256_add_epi32(own, _mm256_and_si256(carryIn, keep))));
}

template <int32_t Back, std::size_t N>
SONTRA52_TARGET_AVX2 inline void AddNextRowShares(const LightKernelRows<N>& rows, int32_t* line, LightChain& chain,
                                                  __m256i keep, const LightShares& shares) {
    constexpr int32_t kSums = Back / 8 + 1;
    __m256i sum[kSums];
    for (__m256i& v : sum) v = _mm256_setzero_si256();
    for (int32_t j = 0; j < 8; ++j) {
        const __m256i e = _mm256_set1_epi32(shares.error[j]);
        // Lane l of the window is offset l - Back - j from pixel j.
        const int32_t* const row = RowsAt(rows, shares.kernel[j]).nextRow + kNextRowZero - Back - j;
        for (int32_t q = 0; q < kSums; ++q) {
            const __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 8 * q));
            sum[q] = _mm256_add_epi32(sum[q], _mm256_mullo_epi32(e, weights));
        }
    }
    LandNextRowShares<Back>(rows, line, chain, keep, shares, sum);
}

// The same two steps with 16-lane registers: the window in one, the
// next-row sums in one or two.
// in holds the lanes of pixels from on.
template <std::size_t N, typename Lanes>
SONTRA52_TARGET_AVX512 inline uint32_t LightBlockWide(const LightKernelRows<N>& rows, const int32_t* lineA,
                                                      const int32_t* lineB, LightChain (&chains)[2],
                                                      const Lanes (&in)[2], int32_t from, LightShares (&out)[2]) {
    int32_t sum[2] = {chains[0].sum, chains[1].sum};
    __m512i w[2] = {_mm512_loadu_si512(chains[0].window), _mm512_loadu_si512(chains[1].window)};
    const int32_t* const line[2] = {lineA, lineB};
    int32_t dots[2] = {0, 0};  // shifted in pixel by pixel, so pixel 0 ends in bit 7
#pragma GCC unroll 8
    for (int32_t j = 0; j < 8; ++j) {
        for (int32_t i = 0; i < 2; ++i) {
            const LightStep step =
                StepLight(in[i], from + j, line[i][j], sum[i], _mm_cvtsi128_si32(_mm512_castsi512_si128(w[i])));
            const __m512i weights = _mm512_load_si512(RowsAt(rows, step.kernel).currentRow);
            w[i] = _mm512_add_epi32(w[i], _mm512_mullo_epi32(_mm512_set1_epi32(step.error), weights));
            w[i] = _mm512_alignr_epi32(_mm512_setzero_si512(), w[i], 1);
            out[i].error[j] = step.error;
            out[i].kernel[j] = step.kernel;
            dots[i] = 2 * dots[i] - step.dot;
        }
    }
    for (int32_t i = 0; i < 2; ++i) {
        chains[i].sum = sum[i];
        _mm512_storeu_si512(chains[i].window, w[i]);
    }
    return static_cast<uint32_t>(dots[0]) | static_cast<uint32_t>(dots[1]) << 8;
}

template <int32_t Back, std::size_t N>
SONTRA52_TARGET_AVX512 inline void AddNextRowSharesWide(const LightKernelRows<N>& rows, int32_t* const (&line)[2],
                                                        LightChain (&chains)[2], const __m256i (&keep)[2],
                                                        const LightShares (&shares)[2]) {
    // Eight-lane chunks, two to a register and an odd one on its own.
    constexpr int32_t kChunks = Back / 8 + 1;
    constexpr int32_t kWide = kChunks / 2;
    constexpr bool kOdd = kChunks % 2 != 0;
    for (int32_t i = 0; i < 2; ++i) {
        __m512i wide[kWide];
        for (__m512i& v : wide) v = _mm512_setzero_si512();
        __m256i odd = _mm256_setzero_si256();
        for (int32_t j = 0; j < 8; ++j) {
            const __m512i e = _mm512_set1_epi32(shares[i].error[j]);
            const int32_t* const row = RowsAt(rows, shares[i].kernel[j]).nextRow + kNextRowZero - Back - j;
            for (int32_t q = 0; q < kWide; ++q) {
                wide[q] = _mm512_add_epi32(wide[q], _mm512_mullo_epi32(e, _mm512_loadu_si512(row + 16 * q)));
            }
            if constexpr (kOdd) {
                const __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 16 * kWide));
                odd = _mm256_add_epi32(odd, _mm256_mullo_epi32(_mm512_castsi512_si256(e), weights));
            }
        }
        __m256i sum[kChunks];
        for (int32_t q = 0; q < kWide; ++q) {
            sum[2 * q] = _mm512_castsi512_si256(wide[q]);
            sum[2 * q + 1] = _mm512_extracti64x4_epi64(wide[q], 1);
        }
        if constexpr (kOdd) sum[kChunks - 1] = odd;
        LandNextRowShares<Back>(rows, line[i], chains[i], keep[i], shares[i], sum);
    }
}

// Ends the blocks at column x: the current-row shares still in the window
// land in the cells from x on, as the reference leaves them there.
SONTRA52_TARGET_AVX2 inline void FlushWindow(const LightChain& chain, int32_t* line) {
    alignas(32) int32_t lanes[kCurrentRowLanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), chain.window[0]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes + 8), chain.window[1]);
    line[0] += chain.sum;
    for (int32_t l = 0; l + 1 < kCurrentRowLanes; ++l) line[l + 1] += lanes[l];
}

// The six amounts of eight pixels (rows of 16-bit lanes) as one vector per
// ink (16-bit lanes, pixel j in lane j).
SONTRA52_TARGET_AVX2 inline void Transpose(const uint16_t amount[8][8], __m128i ink[kNodeInks]) {
    __m128i r[8];
    for (int32_t j = 0; j < 8; ++j) r[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(amount[j]));
    const __m128i t0 = _mm_unpacklo_epi16(r[0], r[1]), t1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i t2 = _mm_unpacklo_epi16(r[2], r[3]), t3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i t4 = _mm_unpacklo_epi16(r[4], r[5]), t5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i t6 = _mm_unpacklo_epi16(r[6], r[7]), t7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
    const __m128i u2 = _mm_unpacklo_epi32(t4, t6), u3 = _mm_unpackhi_epi32(t4, t6);
    const __m128i u4 = _mm_unpacklo_epi32(t1, t3), u5 = _mm_unpacklo_epi32(t5, t7);
    ink[0] = _mm_unpacklo_epi64(u0, u2);
    ink[1] = _mm_unpackhi_epi64(u0, u2);
    ink[2] = _mm_unpacklo_epi64(u1, u3);
    ink[3] = _mm_unpackhi_epi64(u1, u3);
    ink[4] = _mm_unpacklo_epi64(u4, u5);
    ink[5] = _mm_unpackhi_epi64(u4, u5);
}

// The dot counts of four inks of eight pixels (16-bit lanes) by one
// register lookup of 32 levels.
SONTRA52_TARGET_AVX512 inline void WideCounts(const uint16_t* countWords, __m128i a, __m128i b, __m128i c, __m128i d,
                                              __m256i (&counts)[4]) {
    __m512i z = _mm512_castsi128_si512(a);
    z = _mm512_inserti32x4(z, b, 1);
    z = _mm512_inserti32x4(z, c, 2);
    z = _mm512_inserti32x4(z, d, 3);
    const __m512i found = simd::LookupWords(countWords, z);
    counts[0] = _mm256_cvtepu16_epi32(_mm512_castsi512_si128(found));
    counts[1] = _mm256_cvtepu16_epi32(_mm512_extracti32x4_epi32(found, 1));
    counts[2] = _mm256_cvtepu16_epi32(_mm512_extracti32x4_epi32(found, 2));
    counts[3] = _mm256_cvtepu16_epi32(_mm512_extracti32x4_epi32(found, 3));
}

// One light ink of a run: where its error line and kernels are.
template <std::size_t N>
struct LightInk {
    int32_t* line;
    const uint8_t (*choice)[2][256];
    const LightKernelRows<N>& rows;
};

// Which of eight nodes (byte offsets) have the ink whose byte ink points at, pixel j in bit j.
SONTRA52_TARGET_AVX2 inline uint32_t PresentBits(const uint8_t* ink, const int32_t node[8]) {
    const __m256i none = _mm256_cmpeq_epi32(Lookup8(ink, node), _mm256_setzero_si256());
    return ~static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(none))) & 0xFFu;
}

// The light-ink histories over a block at once: of the inked pixels (bits
// of inked), those whose ink is in one of the last five inked nodes, given
// the history before (bit 4 the latest node) and, bit k for the k-th inked
// pixel, which of the block's nodes have the ink (bits past the inked pixels
// are never read). Moves history on.
SONTRA52_TARGET_AVX2 inline uint32_t LiveBits(int32_t& history, uint32_t presentInOrder, uint32_t inked) {
    const auto pixels = static_cast<uint32_t>(_mm_popcnt_u32(inked));
    // Bits 0..4: the history, oldest first; bit 5 + k: the k-th inked pixel's node.
    const uint32_t nodes = static_cast<uint32_t>(history) | (presentInOrder << 5);
    // Bit k + 1 of any: some node among the k-th inked pixel's last five.
    const uint32_t any = nodes | nodes >> 1 | nodes >> 2 | nodes >> 3 | nodes >> 4;
    history = static_cast<int32_t>((nodes >> pixels) & 31u);
    return _pdep_u32(any >> 1, inked);
}

struct Block {
    const uint8_t* source;  // the triple of the block's first pixel
    bool shared, odd;       // inputStep 1, and the block starting mid-pair
    uint32_t x;             // column of the first pixel
};

// A light-ink rule with its kernel set laid out for the fast path.
template <std::size_t N>
struct LightRule {
    KernelChoice choose;
    KernelRuleId id;
    const LightKernelRows<N>& rows;
    int32_t back;  // next-row shares land this far left of a block, a multiple of 8
};

// Whether every kernel the rule may pick fits the lanes.
template <std::size_t N>
bool RowsCover(const EngineTables& tables, const LightRule<N>& rule) {
    const uint8_t* const choice = &tables.kernelChoice[rule.id][0][0][0];
    uint32_t fit = 0;
    for (int32_t p = 0; p < kMaxPositions; ++p) {
        if (((rule.rows.fits >> p) & 1u) != 0 && rule.rows.reach[p] <= rule.back) fit |= 1u << p;
    }
    uint32_t missing = 0;
    for (int32_t i = 0; i < 2 * 2 * 256; ++i) missing |= ~fit & (1u << choice[i]);
    return missing == 0;
}

constexpr LightRule<kStandardKernelCount> kStandardLight{ChooseStandardLightKernel, kLightStandardRule,
                                                         kStandardLightRows, 8};
constexpr LightRule<kFineKernelCount> kFineLight{ChooseFineLightKernel, kLightFineRule, kFineLightRows, 16};

#define SONTRA52_SIX_PLANE_TARGET SONTRA52_TARGET_AVX2
namespace avx2 {
#include "engines/diffuse_six_planes_blocks.inc"
}  // namespace avx2
#undef SONTRA52_SIX_PLANE_TARGET

#define SONTRA52_SIX_PLANE_TARGET SONTRA52_TARGET_AVX512
namespace avx512 {
#include "engines/diffuse_six_planes_blocks.inc"
}  // namespace avx512
#undef SONTRA52_SIX_PLANE_TARGET

#include "engines/diffuse_six_planes_sixteen.inc"

// Whether the sixteen-pixel blocks can run: byte permutes, and dot counts
// that fit their 16-bit tables.
inline bool SixteenFits(const EngineTables& tables) {
    static const bool kByteShuffles = HasByteShuffles();
    return kByteShuffles && tables.dotCountsFitWords != 0;
}

}  // namespace

void TabulateLightRowCoverage(EngineTables& tables) {
    tables.lightRowsCover[0] = RowsCover(tables, kStandardLight) ? 1 : 0;
    tables.lightRowsCover[1] = RowsCover(tables, kFineLight) ? 1 : 0;
}

SONTRA52_TARGET_AVX2 void ErrorDiffuseSixPlanesAvx2(const EngineTables& tables, const EngineRun& run,
                                                    RunHistory& history) {
    avx2::Diffuse<kStandardKernelCount, kStandardLight, false>(tables, run, history);
}

SONTRA52_TARGET_AVX2 void ErrorDiffuseSixPlanes1440Avx2(const EngineTables& tables, const EngineRun& run,
                                                        RunHistory& history) {
    avx2::Diffuse<kFineKernelCount, kFineLight, false>(tables, run, history);
}

SONTRA52_TARGET_AVX512 void ErrorDiffuseSixPlanesAvx512(const EngineTables& tables, const EngineRun& run,
                                                        RunHistory& history) {
    if (SixteenFits(tables)) return sixteen::Diffuse<kStandardKernelCount, kStandardLight>(tables, run, history);
    avx512::Diffuse<kStandardKernelCount, kStandardLight, true>(tables, run, history);
}

SONTRA52_TARGET_AVX512 void ErrorDiffuseSixPlanes1440Avx512(const EngineTables& tables, const EngineRun& run,
                                                            RunHistory& history) {
    if (SixteenFits(tables)) return sixteen::Diffuse<kFineKernelCount, kFineLight>(tables, run, history);
    avx512::Diffuse<kFineKernelCount, kFineLight, true>(tables, run, history);
}

}  // namespace sontra52

#endif
