// The one-plane error diffusion with the error line's neighbourhood of the
// pixel held in three vector registers: cells x - 24 .. x + 23, the widest
// reach of any kernel. A kernel is applied as one multiply-add of its weights
// (laid out as that window) by the error; the window then moves one cell,
// storing the cell that leaves it (no later pixel of the run reaches it) and
// loading the one that enters (no earlier pixel reached it). So the taps never
// go through memory, and no kernel loop ends in a mispredicted branch.
//
// The next two cells are also carried in scalars, so the next pixel's cell
// never waits for the window: it is the value read from the window two
// pixels earlier plus the shares of the two pixels since, and this pixel's
// share of it is worked out for dot and no dot before the dot is known. That
// keeps the chain from one pixel's decision to the next to a few instructions.
#include "engines/fast_paths.h"
#include "engines/simd_support.h"

#if SONTRA52_X86_FAST_PATHS

#include <immintrin.h>

#include <array>

#include "engines/diffusion_jitter.h"
#include "engines/diffusion_kernel_choice.h"
#include "engines/diffusion_kernels.h"
#include "engines/error_line.h"
#include "engines/one_plane_source.h"
#include "engines/plane_packer.h"

namespace sontra52 {
namespace {

constexpr int32_t kWindowLeft = 24;  // cells of the window left of the pixel
constexpr int32_t kWindowCells = 48;
static_assert(kWindowLeft > kKernelReachLeft && kWindowCells - kWindowLeft > kKernelReachRight);
static_assert(kWindowLeft <= kErrorLineGuard && kWindowCells - kWindowLeft <= kErrorLineGuard);

// A kernel's weights (in halves) at the window's cells; the pixel's own cell
// holds 0, its share and the carry's are set apart.
struct KernelWindow {
    alignas(64) int32_t halves[kWindowCells];
    int32_t centerHalves, carryHalves;
};

template <std::size_t N>
constexpr std::array<KernelWindow, 2 * N> MakeWindows(const std::array<KernelForms, N>& set) {
    std::array<KernelWindow, 2 * N> windows{};
    for (std::size_t id = 0; id < N; ++id) {
        for (std::size_t form = 0; form < 2; ++form) {
            const Kernel& k = set[id][form];
            windows[2 * id + form].centerHalves = k.centerHalves;
            windows[2 * id + form].carryHalves = k.carryHalves;
            for (int32_t i = 0; i < k.tapCount; ++i) {
                windows[2 * id + form].halves[kWindowLeft + k.taps[static_cast<std::size_t>(i)].offset] +=
                    k.taps[static_cast<std::size_t>(i)].halves;
            }
        }
    }
    return windows;
}

inline constexpr auto kStandardWindows = MakeWindows(kStandardKernels);
inline constexpr auto kFineWindows = MakeWindows(kFineKernels);

template <std::size_t N>
SONTRA52_TARGET_AVX512 void Diffuse(const EngineTables& tables, const EngineRun& run, RunHistory& history,
                                    KernelRuleId rule, const std::array<KernelWindow, N>& windows) {
    const uint32_t start = run.start;
    const uint32_t end = start + run.count;
    int32_t* const line = tables.errorLines[0];
    BeginErrorRun(history, tables.lineWidth, run.row, start, end, &line, 1, SameRowGap::kLeave);

    const int16_t* const levels = tables.levels;
    const int32_t* const thresholds = tables.threshold;
    const int16_t* const dotValues = tables.dotValue;
    const uint8_t(*const choice)[2][256] = tables.kernelChoice[rule];
    const int32_t* const matrixRow =
        tables.matrix + static_cast<int32_t>(run.row % static_cast<uint32_t>(tables.matrixHeight)) * tables.matrixWidth;
    const uint32_t columnMask = static_cast<uint32_t>(tables.matrixWidth) - 1;

    OnePlaneSource pixels(run.source, tables.inputStep);
    PlanePacker<1> plane(run.destination, 0, run.bitOffset);
    int32_t* cellLeaving = line + start - kWindowLeft;
    __m512i w0 = _mm512_loadu_si512(cellLeaving);
    __m512i w1 = _mm512_loadu_si512(cellLeaving + 16);
    __m512i w2 = _mm512_loadu_si512(cellLeaving + 32);
    constexpr __mmask16 kPixelLane = 1u << (kWindowLeft - 16);
    // The pixel's cell with every share it gets before the pixel, and the
    // next cell with every share but this pixel's.
    int32_t cell = line[start];
    int32_t nextBut = line[start + 1];
    int32_t carry = 0;
    for (uint32_t x = start; x < end; ++x) {
        const int32_t level = levels[pixels.Next()];
        // The cell after next with the shares of the pixels before this one:
        // lane 26 of the window, read before this pixel's update.
        const int32_t afterNextBefore = _mm_extract_epi32(_mm512_extracti32x4_epi32(w1, 2), 2);
        const int32_t v = matrixRow[x & columnMask];
        const int32_t parity = v & 1;
        const int32_t u = level + (cell >> 5);
        // Both kernels and both errors are ready before the dot is known.
        const uint32_t withIndex = choice[1][parity][level], withoutIndex = choice[0][parity][level];
        const KernelWindow& withDot = windows[withIndex];
        const KernelWindow& without = windows[withoutIndex];
        const int32_t dotError = u - dotValues[level];
        const int32_t nextWith = (dotError * withDot.halves[kWindowLeft + 1]) >> 1;
        const int32_t nextWithout = (u * without.halves[kWindowLeft + 1]) >> 1;
        // Level 0 never gets a dot and passes nothing on: its cell takes the
        // carry. The dot is a mask, not a branch: it follows the image.
        const bool inked = level != 0;
        const bool dot = inked & (thresholds[level] + DiffusionJitter(v) <= u);
        const int32_t dotMask = -static_cast<int32_t>(dot);
        const int32_t inkedMask = -static_cast<int32_t>(inked);
        const uint32_t index =
            (withIndex & static_cast<uint32_t>(dotMask)) | (withoutIndex & ~static_cast<uint32_t>(dotMask));
        const KernelWindow& kernel = windows[index];
        const int32_t e = ((dotError & dotMask) | (u & ~dotMask)) & inkedMask;
        const int32_t share1 = ((nextWith & dotMask) | (nextWithout & ~dotMask)) & inkedMask;
        const int32_t share2 = (e * kernel.halves[kWindowLeft + 2]) >> 1;
        const __m512i error = _mm512_set1_epi32(e);
        w0 = _mm512_add_epi32(w0, _mm512_srai_epi32(_mm512_mullo_epi32(error, _mm512_load_si512(kernel.halves)), 1));
        w1 = _mm512_add_epi32(w1,
                              _mm512_srai_epi32(_mm512_mullo_epi32(error, _mm512_load_si512(kernel.halves + 16)), 1));
        w2 = _mm512_add_epi32(w2,
                              _mm512_srai_epi32(_mm512_mullo_epi32(error, _mm512_load_si512(kernel.halves + 32)), 1));
        w1 = _mm512_mask_set1_epi32(w1, kPixelLane, ((e * kernel.centerHalves) >> 1) + carry);
        carry = (e * kernel.carryHalves) >> 1;
        plane.Put(0, dot);
        plane.Advance();
        cell = nextBut + share1;
        nextBut = afterNextBefore + share2;
        // One cell on: the cell x - 24 is final, the cell x + 24 comes in.
        _mm512_mask_storeu_epi32(cellLeaving, 1, w0);
        ++cellLeaving;
        const __m512i entering = _mm512_set1_epi32(cellLeaving[kWindowCells - 1]);
        w0 = _mm512_alignr_epi32(w1, w0, 1);
        w1 = _mm512_alignr_epi32(w2, w1, 1);
        w2 = _mm512_alignr_epi32(entering, w2, 1);
    }
    _mm512_storeu_si512(cellLeaving, w0);
    _mm512_storeu_si512(cellLeaving + 16, w1);
    _mm512_storeu_si512(cellLeaving + 32, w2);
    plane.Finish();
}

}  // namespace

SONTRA52_TARGET_AVX512 void ErrorDiffuseOnePlaneAvx512(const EngineTables& tables, const EngineRun& run,
                                                       RunHistory& history) {
    Diffuse(tables, run, history, kGrayStandardRule, kStandardWindows);
}

SONTRA52_TARGET_AVX512 void ErrorDiffuseOnePlane1440Avx512(const EngineTables& tables, const EngineRun& run,
                                                           RunHistory& history) {
    Diffuse(tables, run, history, kGrayFineRule, kFineWindows);
}

}  // namespace sontra52

#endif
