// The one-plane error diffusion in blocks of 32 pixels, split by what each
// share is needed for.
//
// Only the current row's shares are on the chain from one pixel to the next,
// and of those only the next cell's: the dot, and with it the pixel's error
// and kernel, are picked by conditional moves from the pixel's GrayStep, and
// one multiply gives the share of column + 1. The other current-row shares are
// kept as differences (a span of equal weight changes the running sum at its
// first cell and one past its last): offset 2 in a scalar, offsets 3..18 in a
// register that slides one cell per pixel, so a cell gets its total from one
// running sum when the pixel reaches it. The running sums start from the
// line's cells and the register also takes the line's differences, 16 cells
// at a time, so the next cell is the sum ahead and the pixel's share. The
// e >> 1 parts of half weights reach further, and are added a group of pixels
// at a time. Integer addition is exact in any order, so the sums are those of
// the tap-by-tap reference.
//
// The next row's shares (the left taps, the pixel's own cell and the carry)
// are never read in this row. They are applied for 16 cells at a time: for
// each column where some kernel's left weight changes, one multiply of the
// pixels' errors by that change, picked per pixel by a permute; a running sum
// across the cells then gives each cell its taps. Each window of 16 cells is
// worked out along the serial pixels 32 on, one step per pixel, so the vector
// work fills the time the chain leaves free and its loads never wait for the
// stores of pixels just decided. Its pixels are loaded from the lane they
// start at, not shuffled into place: the shuffle units are the busiest here.
//
// Level 0 is a threshold no error reaches and a kernel that passes nothing on.
#include "engines/fast_paths.h"
#include "engines/simd_support.h"

#if SONTRA52_X86_FAST_PATHS

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <utility>

#include "engines/diffuse_one_plane_chain.h"
#include "engines/diffuse_one_plane_kernel_rows.h"
#include "engines/diffuse_one_plane_steps.h"
#include "engines/diffusion_jitter.h"
#include "engines/error_line.h"
#include "engines/kernel_spans.h"

namespace sontra52 {
namespace {

using namespace one_plane;

// Where a group's e >> 1 parts are added: after the group's last pixel, the
// sliding register's lane 0 is the cell kNearFirst past the next pixel. The
// first cell of the span is added at once; the cell past its end must wait
// kDelay groups until it is within the register.
template <const auto& kSet>
struct HalfSpanLanes {
    static constexpr int32_t kStart = kSet.halfFrom - kNearFirst - kHalfGroup;
    static constexpr int32_t kStopNow = kSet.halfTo + 1 - kNearFirst - kHalfGroup;
    static constexpr int32_t kDelay =
        kStopNow + kHalfGroup <= kBlock ? 0 : (kStopNow + 2 * kHalfGroup - kBlock - 1) / kHalfGroup;
    static constexpr int32_t kStop = kStopNow - kDelay * kHalfGroup;
    static_assert(!kSet.hasHalfSpan || kStart >= 0, "the span's first cell is read before its group is added");
    static_assert(!kSet.hasHalfSpan || (kStop >= 0 && kStop + kHalfGroup <= kBlock),
                  "the span's end fits the register");
    static_assert(kDelay <= 2, "two earlier groups are kept");
};

// A window of next-row cells reads the errors and kernels of pixels from its
// first cell - 1 to its first cell + 36: three halves of blocks, the window's
// first cell being lane kWindowLane of the oldest.
constexpr int32_t kWindowLane = 3 * kBlock - kKernelReachLeft - kBlock;
static_assert(kWindowLane >= 1, "the carry of the window's first cell comes from the oldest half");

// The pixels a window reads, 48 in a row from its oldest half on. Lanes are
// loaded from any pixel on, so no lane needs a shuffle into place. The kernels
// are read one byte into the row offsets: a lane's low byte is then the
// offset >> 8, its kernel form, and a permute reads no more of its index.
struct WindowPixels {
    const int32_t* errors;  // the ring's
    const int32_t* rows;
    int64_t first;  // the oldest half's first pixel in the ring
};
static_assert(kGrayKernelRowBytes == 256 && kGrayZeroKernel < 16, "the kernel form is the row offset's second byte");

template <int32_t P>
SONTRA52_TARGET_AVX512 inline __m512i ErrorsFrom(const WindowPixels& w) {
    static_assert(P >= 0 && P <= 2 * kBlock);
    return _mm512_loadu_si512(w.errors + w.first + P);
}

template <int32_t P>
SONTRA52_TARGET_AVX512 inline __m512i KernelsFrom(const WindowPixels& w) {
    static_assert(P >= 0 && P <= 2 * kBlock);
    return _mm512_loadu_si512(reinterpret_cast<const char*>(w.rows + w.first + P) + 1);
}

// The shares of 16 pixels for the weights `whole` (of e) and `half` (of
// e >> 1) that each pixel's kernel has in the tables.
SONTRA52_TARGET_AVX512 inline __m512i Share(__m512i error, __m512i kernels, const std::array<int32_t, kBlock>& whole,
                                            const std::array<int32_t, kBlock>& half, bool hasHalf) {
    __m512i s = _mm512_mullo_epi32(error, _mm512_permutexvar_epi32(kernels, _mm512_loadu_si512(whole.data())));
    if (hasHalf) {
        s = _mm512_add_epi32(s, _mm512_mullo_epi32(_mm512_srai_epi32(error, 1),
                                                   _mm512_permutexvar_epi32(kernels, _mm512_loadu_si512(half.data()))));
    }
    return s;
}

template <int32_t P>
SONTRA52_TARGET_AVX512 inline __m512i ShareFrom(const WindowPixels& w, const std::array<int32_t, kBlock>& whole,
                                                const std::array<int32_t, kBlock>& half, bool hasHalf) {
    return Share(ErrorsFrom<P>(w), KernelsFrom<P>(w), whole, half, hasHalf);
}

template <const NextRowTables& kT, bool kHalves, int32_t J>
SONTRA52_TARGET_AVX512 inline __m512i TapChange(const WindowPixels& w) {
    // A constant of its own: as a template argument, the expression would make
    // the compiler hash the whole table at every use.
    constexpr int32_t p = kWindowLane - kT.offset[J];
    return ShareFrom<p>(w, kT.whole[J], kT.half[J], kHalves && kT.hasHalf[J]);
}

#define SONTRA52_INLINE_AVX512 SONTRA52_TARGET_AVX512 __attribute__((always_inline)) inline

// One window of next-row cells, worked out in steps so that the serial
// pixels of a block can carry it along: step s < count adds the tap change
// at one column, step count the pixels' own shares and carries; Write then
// sums the taps across the cells and stores them. Cells before the run get
// their taps added, cells of the run are set to their share and the carry
// plus the taps of later pixels, cells at or after the end are left alone.
template <const NextRowTables& kT, bool kHalves>
struct NextRowWindow {
    static constexpr int32_t kSteps = kT.count + 1;
    WindowPixels pixels;
    __m512i taps, own;

    template <int32_t S>
    SONTRA52_INLINE_AVX512 void Step() {
        if constexpr (S < kT.count) {
            taps = _mm512_add_epi32(taps, TapChange<kT, kHalves, S>(pixels));
        } else if constexpr (S == kT.count) {
            own = _mm512_add_epi32(ShareFrom<kWindowLane>(pixels, kT.centerWhole, kT.centerHalf, kHalves),
                                   ShareFrom<kWindowLane - 1>(pixels, kT.carryWhole, kT.carryHalf, kHalves));
        }
    }

    template <std::size_t... S>
    SONTRA52_INLINE_AVX512 void Steps(std::index_sequence<S...>) {
        (Step<static_cast<int32_t>(S)>(), ...);
    }

    // The window's first cell is first; sum carries the taps' running sum
    // from window to window.
    SONTRA52_INLINE_AVX512 void Write(int32_t* line, int64_t first, int64_t start, int64_t end, __m512i& sum) {
        const __m512i zero = _mm512_setzero_si512();
        __m512i t = taps;
        t = _mm512_add_epi32(t, _mm512_alignr_epi32(t, zero, 15));
        t = _mm512_add_epi32(t, _mm512_alignr_epi32(t, zero, 14));
        t = _mm512_add_epi32(t, _mm512_alignr_epi32(t, zero, 12));
        t = _mm512_add_epi32(t, _mm512_alignr_epi32(t, zero, 8));
        t = _mm512_add_epi32(t, sum);
        sum = _mm512_permutexvar_epi32(_mm512_set1_epi32(kBlock - 1), t);
        int32_t* cells = line + first;
        if (first >= start && first + kBlock <= end) {
            _mm512_storeu_si512(cells, _mm512_add_epi32(own, t));
            return;
        }
        const auto lanes = [&](int64_t until) {
            const int64_t n = until <= first ? 0 : until - first >= kBlock ? kBlock : until - first;
            return static_cast<__mmask16>((1u << n) - 1);
        };
        const __mmask16 before = lanes(start), written = lanes(end);
        const __m512i old = _mm512_maskz_loadu_epi32(written, cells);
        _mm512_mask_storeu_epi32(cells, written, _mm512_add_epi32(_mm512_mask_blend_epi32(before, own, old), t));
    }
};

// The source bytes of n <= 32 pixels as 16-bit lanes, as the input step lays
// them out; reads only the run's bytes.
SONTRA52_TARGET_AVX512 inline __m512i SourceWords(const uint8_t* source, int32_t inputStep, int32_t n) {
    if (inputStep == 1) {
        const __m128i pairs = _mm_maskz_loadu_epi8(static_cast<__mmask16>((1u << ((n + 1) / 2)) - 1), source);
        return _mm512_cvtepu8_epi16(_mm256_set_m128i(_mm_unpackhi_epi8(pairs, pairs), _mm_unpacklo_epi8(pairs, pairs)));
    }
    if (inputStep == -1) {
        const __m512i both = _mm512_maskz_loadu_epi8(n == 32 ? ~__mmask64{0} : (__mmask64{1} << (2 * n)) - 1, source);
        return _mm512_min_epu16(_mm512_and_si512(both, _mm512_set1_epi16(0xFF)), _mm512_srli_epi16(both, 8));
    }
    return _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(static_cast<__mmask32>((uint64_t{1} << n) - 1), source));
}

// The serial steps go in blocks of two windows' width, so that the work per
// block (inputs, bits, loop) is shared by 32 pixels.
constexpr int32_t kRunBlock = 2 * kBlock;

// What the blocks keep, block m in slot m mod 4: what the serial step reads
// per pixel (its GrayStep and its jitter, prepared a block ahead, so the
// step's loads never wait for the vector stores) and what it leaves (the
// errors and kernel rows, which carry the dots). A window of next-row cells is
// worked out along the pixels 32 on from its own, when their stores are long
// done; windows count in halves of a block.
//
// The slots lie in a row, so that a window finds its 48 pixels in a row too:
// slot 0 is kept past slot 3 (where a window that starts in slot 3 reads it)
// and its errors and rows are copied to the front when the block is done
// (where one that starts in slot 0 reads them, a block later). Every array
// is found by the same index, so a block's stores need one register.
struct BlockRing {
    static constexpr int32_t kSlots = 4;
    static constexpr int32_t kPixels = kSlots * kRunBlock;
    alignas(64) const GrayStep* step[kPixels + kRunBlock];
    alignas(64) int32_t jitter[kPixels + kRunBlock];
    alignas(64) int32_t error[kPixels + kRunBlock];
    // One more lane: a window's kernels are read one byte on.
    alignas(64) int32_t row[kPixels + kRunBlock + kBlock];

    SONTRA52_TARGET_AVX512 void Clear() {
        for (int64_t h = 0; h < 2 * kSlots; ++h) EmptyHalf(h);
        _mm512_store_si512(row + kPixels + kRunBlock, _mm512_setzero_si512());
    }

    // Where block's pixels are.
    static int64_t First(int64_t block) {
        const int64_t slot = block & (kSlots - 1);
        return (slot == 0 ? kSlots : slot) * kRunBlock;
    }
    int32_t* Rows(int64_t block) { return row + First(block); }

    // After block is done: slot 0's pixels to the front as well.
    SONTRA52_TARGET_AVX512 void BlockDone(int64_t block) {
        if ((block & (kSlots - 1)) != 0) return;
        for (int32_t h = 0; h < 2; ++h) {
            _mm512_store_si512(error + h * kBlock, _mm512_load_si512(error + kPixels + h * kBlock));
            _mm512_store_si512(row + h * kBlock, _mm512_load_si512(row + kPixels + h * kBlock));
        }
    }

    // The dots of a block of n pixels, the first in bit n - 1: the rows' dot
    // bits, the lanes reversed.
    SONTRA52_TARGET_AVX512 uint32_t DotBits(int64_t block, int32_t n) {
        const __m512i reverse = _mm512_set_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m512i dot = _mm512_set1_epi32(kGrayDotRow);
        const int32_t* rows = Rows(block);
        const uint32_t first = _mm512_test_epi32_mask(_mm512_permutexvar_epi32(reverse, _mm512_load_si512(rows)), dot);
        const uint32_t second =
            _mm512_test_epi32_mask(_mm512_permutexvar_epi32(reverse, _mm512_load_si512(rows + kBlock)), dot);
        const uint32_t bits = first << kBlock | second;
        return n == kRunBlock ? bits : bits >> (kRunBlock - n);
    }

    // No error and the empty kernel for the pixels of a half (before the run
    // or past its end). Of slot 0 only the place past slot 3 is read before
    // the block's copy.
    SONTRA52_TARGET_AVX512 void EmptyHalf(int64_t half) {
        const int64_t at = First(half >> 1) + (half & 1) * kBlock;
        _mm512_store_si512(error + at, _mm512_setzero_si512());
        _mm512_store_si512(row + at, _mm512_set1_epi32(kGrayZeroKernel * kGrayKernelRowBytes));
    }

    // The pixels of halves half - 2 .. half.
    WindowPixels Window(int64_t half) { return {error, row, ((half - 2) & (2 * kSlots - 1)) * kBlock}; }
};

// The jitter of 16 matrix values.
SONTRA52_TARGET_AVX512 inline __m512i Jitter(__m512i v) {
    const __m512i low = _mm512_and_si512(v, _mm512_set1_epi32(0xFF));
    __m512i jitter = _mm512_mask_blend_epi32(_mm512_cmpgt_epi32_mask(low, _mm512_set1_epi32(128)),
                                             _mm512_set1_epi32(20), _mm512_set1_epi32(-20));
    jitter = _mm512_mask_mov_epi32(jitter, _mm512_cmplt_epi32_mask(low, _mm512_set1_epi32(8)), _mm512_set1_epi32(24));
    return _mm512_mask_mov_epi32(jitter, _mm512_cmpge_epi32_mask(low, _mm512_set1_epi32(248)), _mm512_set1_epi32(-24));
}

// The GrayStep pointers of 16 pixels from their levels and matrix values.
SONTRA52_TARGET_AVX512 inline void StepPointers(__m512i levels, __m512i v, const GrayStep* steps,
                                                const GrayStep** out) {
    const __m512i offsets =
        _mm512_or_si512(_mm512_slli_epi32(levels, 6), _mm512_slli_epi32(_mm512_and_si512(v, _mm512_set1_epi32(1)), 5));
    const auto base = reinterpret_cast<uintptr_t>(steps);
    auto* pointers = reinterpret_cast<__m512i*>(out);
    if constexpr (sizeof(const GrayStep*) == 8) {
        const __m512i wide = _mm512_set1_epi64(static_cast<int64_t>(base));
        _mm512_store_si512(pointers, _mm512_add_epi64(wide, _mm512_cvtepu32_epi64(_mm512_castsi512_si256(offsets))));
        _mm512_store_si512(pointers + 1,
                           _mm512_add_epi64(wide, _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(offsets, 1))));
    } else {
        // 32-bit builds: 16 pointers to a register.
        _mm512_store_si512(pointers, _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(base)), offsets));
    }
}

SONTRA52_TARGET_AVX512 inline void PrepareBlock(const GrayStep* steps, const uint16_t* levelWords,
                                                const uint8_t* source, int32_t inputStep, int32_t n,
                                                const int32_t* matrix, const GrayStep** step, int32_t* jitter) {
    // Levels index 256 entries: only their low byte counts.
    const __m512i levels =
        _mm512_and_si512(simd::LookupWords(levelWords, SourceWords(source, inputStep, n)), _mm512_set1_epi16(0xFF));
    for (int32_t h = 0; h < 2; ++h) {
        const __m512i v = _mm512_loadu_si512(matrix + h * kBlock);
        const __m512i halfLevels =
            _mm512_cvtepu16_epi32(h == 0 ? _mm512_castsi512_si256(levels) : _mm512_extracti64x4_epi64(levels, 1));
        StepPointers(halfLevels, v, steps, step + h * kBlock);
        _mm512_store_si512(jitter + h * kBlock, Jitter(v));
    }
}

// The state of the chain from pixel to pixel: the pixel's cell with all its
// shares; the running sum of the current-row differences up to the next cell,
// without this pixel's share of it; the difference of the cell after next
// without this pixel's; those of the cells beyond in a vector. The e >> 1 of
// the pixels of the group in progress, and of the two groups before it, are
// kept until their changes are added.
struct Chain {
    int32_t cell;
    uint32_t ahead, second;
    __m512i near;
    __m512i halves, lastHalves, olderHalves;
};

// Shifts lanes up by `lanes`, zeroes below.
template <int32_t kLanes>
SONTRA52_INLINE_AVX512 __m512i LanesUp(__m512i v) {
    if constexpr (kLanes == 0) {
        return v;
    } else {
        return _mm512_alignr_epi32(v, _mm512_setzero_si512(), kBlock - kLanes);
    }
}

// After a group's last pixel: its e >> 1 at the span's first cells, and the
// group's `kDelay` before at the cells past the span's end.
template <const auto& kSet>
SONTRA52_INLINE_AVX512 void AddHalfGroup(Chain& ch) {
    using L = HalfSpanLanes<kSet>;
    ch.near = _mm512_add_epi32(ch.near, LanesUp<L::kStart>(ch.halves));
    const __m512i ending = L::kDelay == 0 ? ch.halves : L::kDelay == 1 ? ch.lastHalves : ch.olderHalves;
    ch.near = _mm512_sub_epi32(ch.near, LanesUp<L::kStop>(ending));
    ch.olderHalves = ch.lastHalves;
    ch.lastHalves = ch.halves;
}

// At the run's end, the e >> 1 changes not yet in the sliding register, into
// the differences from the cell kNearFirst past the end: those of the last
// `partial` pixels (a group not finished) and the span ends of the groups
// before.
template <const auto& kSet>
SONTRA52_TARGET_AVX512 void AddPendingHalves(const Chain& ch, int32_t partial, uint32_t* pending) {
    using L = HalfSpanLanes<kSet>;
    alignas(64) int32_t groups[3][kBlock];
    _mm512_store_si512(groups[0], ch.halves);
    _mm512_store_si512(groups[1], ch.lastHalves);
    _mm512_store_si512(groups[2], ch.olderHalves);
    // Pixel end - partial + m of group 0, and kHalfGroup x g pixels earlier for group g.
    const auto add = [&](int32_t g, int32_t m, int32_t offset, int32_t sign) {
        const int32_t cell = m - partial - g * kHalfGroup + offset - kNearFirst;
        pending[cell] += static_cast<uint32_t>(sign * groups[g][m]);
    };
    for (int32_t m = 0; m < partial; ++m) {
        add(0, m, kSet.halfFrom, 1);
        add(0, m, kSet.halfTo + 1, -1);
    }
    for (int32_t g = 1; g <= L::kDelay; ++g) {
        for (int32_t m = 0; m < kHalfGroup; ++m) add(g, m, kSet.halfTo + 1, -1);
    }
}

// The differences of the line's cells from `cell` on, each from the one before.
SONTRA52_TARGET_AVX512 inline __m512i LineDifferences(const int32_t* cell) {
    return _mm512_sub_epi32(_mm512_loadu_si512(cell), _mm512_loadu_si512(cell - 1));
}

// Pixel i of the block whose pixels start at ring index `at`.
template <const auto& kSet>
SONTRA52_INLINE_AVX512 void Pixel(Chain& ch, BlockRing& ring, int64_t at, int32_t i, const int32_t* cells,
                                  const char* rows) {
    const int64_t p = at + i;
    const GrayStep& s = *ring.step[p];
    int32_t e;
    const KernelRow* rowPointer;
    ScalarStep<true>(ch, s, ring.jitter[p], cells[i + 1], rows, ring.error[p], ring.row[p], e, rowPointer);
    const KernelRow& row = *rowPointer;
    const __m512i error = _mm512_set1_epi32(e);
    ch.near = _mm512_add_epi32(ch.near, _mm512_mullo_epi32(error, _mm512_load_si512(row.near)));
    ch.second = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm512_castsi512_si128(ch.near)));
    ch.near = _mm512_alignr_epi32(_mm512_setzero_si512(), ch.near, 1);
    // Every 16 pixels the register holds 16 cells that entered since: their
    // line's differences, so that the running sums carry the line's cells.
    if (i % kBlock == kBlock - 1) ch.near = _mm512_add_epi32(ch.near, LineDifferences(cells + i + 4));
    if constexpr (kSet.hasHalfSpan) {
        // Groups start at the run's start, and blocks hold whole groups.
        const int32_t place = i % kHalfGroup;
        // Straight from memory: the compiler would load it through a general register.
        __mmask16 lane;
        asm("kmovw %1, %0" : "=k"(lane) : "m"(row.halfLane[place]));
        ch.halves =
            place == 0 ? _mm512_maskz_srai_epi32(lane, error, 1) : _mm512_mask_srai_epi32(ch.halves, lane, error, 1);
        if (place == kHalfGroup - 1) AddHalfGroup<kSet>(ch);
    }
}

// The two next-row windows a block carries: the first along its first 16
// pixels, the second along the rest.
template <typename Window>
struct WindowPair {
    Window first, second;
};

template <const auto& kSet, typename Window, int32_t I>
SONTRA52_INLINE_AVX512 void PixelAndStep(Chain& ch, BlockRing& ring, int64_t at, const int32_t* cells, const char* rows,
                                         WindowPair<Window>* windows) {
    Pixel<kSet>(ch, ring, at, I, cells, rows);
    if constexpr (I < kBlock) {
        windows->first.template Step<I>();
    } else {
        windows->second.template Step<I - kBlock>();
    }
}

// A whole block, with a step of a next-row window after each pixel, so the
// vector work fills the time the chain leaves free.
template <const auto& kSet, typename Window, std::size_t... I>
SONTRA52_INLINE_AVX512 void FullBlock(Chain& ch, BlockRing& ring, int64_t at, const int32_t* cells, const char* rows,
                                      WindowPair<Window>* windows, std::index_sequence<I...>) {
    (PixelAndStep<kSet, Window, static_cast<int32_t>(I)>(ch, ring, at, cells, rows, windows), ...);
}

template <const auto& kSet>
SONTRA52_TARGET_AVX512 void Diffuse(const EngineTables& tables, const EngineRun& run, RunHistory& history,
                                    int32_t rule) {
    using Window = NextRowWindow<NextRowTablesOf<kSet>(), kSet.hasHalves>;
    static_assert(Window::kSteps <= kBlock, "16 pixels carry one window");
    const uint32_t start = run.start;
    const uint32_t end = start + run.count;
    int32_t* const line = tables.errorLines[0];
    BeginErrorRun(history, tables.lineWidth, run.row, start, end, &line, 1, SameRowGap::kLeave);

    simd::UnwrappedRow matrix;
    simd::UnwrapMatrixRow(tables, run.row, 0, matrix);
    const uint32_t columnMask = static_cast<uint32_t>(tables.matrixWidth) - 1;
    const GrayStep* const steps = &tables.grayStep[rule][0][0];
    const auto* rows = reinterpret_cast<const char*>(kSet.rows.data());
    const auto* levelWords = reinterpret_cast<const uint16_t*>(tables.levels);
    const int32_t inputStep = tables.inputStep;
    BitWriter bits(run.destination, run.bitOffset);
    const uint8_t* source = run.source;

    const __m512i zero = _mm512_setzero_si512();
    // The running sums start from the line's cells: the next one, the
    // difference of the one after it, those of the cells beyond.
    const int32_t* const first = line + start;
    Chain ch{first[0],
             static_cast<uint32_t>(first[1]),
             static_cast<uint32_t>(first[2]) - static_cast<uint32_t>(first[1]),
             LineDifferences(first + 3),
             zero,
             zero,
             zero};
    BlockRing ring;
    ring.Clear();
    __m512i nextRowSum = zero;
    int64_t windowFirst = int64_t{start} - kKernelReachLeft;  // first cell of the next window to write
    int64_t windowHalf = 0;                                   // its half block
    const auto blockPixels = [&](uint32_t b) {
        return end - b < static_cast<uint32_t>(kRunBlock) ? static_cast<int32_t>(end - b) : kRunBlock;
    };
    const auto putBits = [&](uint32_t value, int32_t n) {
        if (n > kBlock) {
            bits.Put(value >> (n - kBlock), kBlock);
            n -= kBlock;
            value &= (1u << n) - 1;
        }
        bits.Put(value, n);
    };

    if (start < end) {
        PrepareBlock(steps, levelWords, source, inputStep, blockPixels(start), matrix.value + (start & columnMask),
                     ring.step + BlockRing::First(0), ring.jitter + BlockRing::First(0));
    }
    int64_t block = 0;
    for (uint32_t b = start; b < end; b += kRunBlock, ++block) {
        const int32_t n = blockPixels(b);
        source += SourceBytes(inputStep, n);
        if (b + kRunBlock < end) {
            const uint32_t nb = b + kRunBlock;
            const int64_t next = BlockRing::First(block + 1);
            PrepareBlock(steps, levelWords, source, inputStep, blockPixels(nb), matrix.value + (nb & columnMask),
                         ring.step + next, ring.jitter + next);
        }
        const int64_t at = BlockRing::First(block);
        const int32_t* cells = line + b;
        if (n == kRunBlock && block >= 1) {
            WindowPair<Window> windows{};
            windows.first.pixels = ring.Window(windowHalf);
            windows.second.pixels = ring.Window(windowHalf + 1);
#if SONTRA52_INSTRUMENTED
            // Instrumented, the unrolled block takes the compiler many minutes:
            // the same steps in a loop, the windows after the pixels (they read
            // only earlier blocks, so the order does not change a bit).
            for (int32_t i = 0; i < kRunBlock; ++i) Pixel<kSet>(ch, ring, at, i, cells, rows);
            windows.first.Steps(std::make_index_sequence<Window::kSteps>{});
            windows.second.Steps(std::make_index_sequence<Window::kSteps>{});
#else
            FullBlock<kSet>(ch, ring, at, cells, rows, &windows, std::make_index_sequence<kRunBlock>{});
#endif
            windows.first.Write(line, windowFirst, start, end, nextRowSum);
            windows.second.Write(line, windowFirst + kBlock, start, end, nextRowSum);
            windowFirst += 2 * kBlock;
            windowHalf += 2;
        } else {
            // The first block (no window is ready yet) and a short last one, pixel by pixel.
            if (n < kRunBlock) {
                ring.EmptyHalf(2 * block);
                ring.EmptyHalf(2 * block + 1);
            }
            for (int32_t i = 0; i < n; ++i) Pixel<kSet>(ch, ring, at, i, cells, rows);
        }
        ring.BlockDone(block);
        // The bits of the block before, whose dot stores are done.
        if (block >= 1) bits.PutWord(ring.DotBits(block - 1, kRunBlock));
    }
    if (block >= 1) {
        const int32_t n = blockPixels(start + static_cast<uint32_t>(block - 1) * kRunBlock);
        putBits(ring.DotBits(block - 1, n), n);
    }
    // The rest of the next row, with empty pixels after the end.
    while (windowFirst < int64_t{end}) {
        if (windowHalf >= 2 * block) ring.EmptyHalf(windowHalf);
        Window window{};
        window.pixels = ring.Window(windowHalf);
        window.Steps(std::make_index_sequence<Window::kSteps>{});
        window.Write(line, windowFirst, start, end, nextRowSum);
        windowFirst += kBlock;
        ++windowHalf;
    }
    // The current-row shares past the end stay in the line.
    // The line's cells out of the running sums again: its differences are in
    // the register up to the last 16 cells that entered together.
    ch.ahead -= static_cast<uint32_t>(line[end + 1]);
    ch.second -= static_cast<uint32_t>(line[end + 2]) - static_cast<uint32_t>(line[end + 1]);
    const auto withLine = static_cast<__mmask16>(0xFFFFu >> (run.count % kBlock));
    ch.near = _mm512_mask_sub_epi32(ch.near, withLine, ch.near, LineDifferences(line + end + 3));
    alignas(64) uint32_t pending[2 * kBlock] = {};
    _mm512_store_si512(pending, ch.near);
    if constexpr (kSet.hasHalfSpan) AddPendingHalves<kSet>(ch, static_cast<int32_t>(run.count % kHalfGroup), pending);
    LeaveCurrentRow(line, end, ch, pending);
    bits.Finish();
}

}  // namespace

SONTRA52_TARGET_AVX512 void ErrorDiffuseOnePlaneAvx512(const EngineTables& tables, const EngineRun& run,
                                                       RunHistory& history) {
    Diffuse<kStandardTables>(tables, run, history, 0);
}

SONTRA52_TARGET_AVX512 void ErrorDiffuseOnePlane1440Avx512(const EngineTables& tables, const EngineRun& run,
                                                           RunHistory& history) {
    Diffuse<kFineTables>(tables, run, history, 1);
}

}  // namespace sontra52

#endif
