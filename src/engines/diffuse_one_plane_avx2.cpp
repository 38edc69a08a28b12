// The one-plane error diffusion for CPUs with AVX2 but no AVX-512, in groups
// of 8 pixels, the width of a register of cells.
//
// The serial step from cell to cell is the AVX-512 path's (one asm block of
// conditional moves). What differs is how the other shares are kept: AVX2 has
// no cheap one-lane slide across 16 lanes, nor a permute over 16 kernels, so
// both rows are kept in frames of four registers that stay in place for a
// group of 8 pixels and move on by a whole register after it (a renaming,
// no shuffle):
// - current row, as differences: lane L is the cell 3 + L past the group's
//   first pixel; pixel i adds its kernel's differences for offsets 3.. from
//   lane i on, by unaligned loads from a row padded with zeros, and reads the
//   difference of its cell + 3 from lane i;
// - next row, as the shares themselves: lane L is the cell reach - L before
//   the group's first pixel (reach: the set's furthest left tap), so each
//   pixel adds its left taps, its own cell and the carry by the same loads and
//   multiplies, and the first register is complete after the group and stored.
// The 1440 set's half weights: its next-row shares are multiplied in halves
// and halved, as the reference computes them; its current-row e >> 1 span is
// one pattern in every kernel that has one, gathered per group.
#include "engines/fast_paths.h"
#include "engines/simd_support.h"

#if SONTRA52_X86_FAST_PATHS

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "engines/diffuse_one_plane_chain.h"
#include "engines/diffuse_one_plane_kernel_rows.h"
#include "engines/diffuse_one_plane_steps.h"
#include "engines/diffusion_jitter.h"
#include "engines/error_line.h"

namespace sontra52 {
namespace {

using namespace one_plane;

constexpr int32_t kGroup = 8;                   // pixels of a group, lanes of a register
constexpr int32_t kFrame = 4;                   // registers of a frame
constexpr int32_t kRunBlock = kFrame * kGroup;  // pixels whose inputs are prepared together

// The current-row frame: pixel i's offset o in lane i + o - kNearFirst. Its
// padded rows hold the differences from offset kNearFirst - (kGroup - 1), so
// that every register a pixel reaches is one unaligned load.
constexpr int32_t kNearFrom = kNearFirst - (kGroup - 1);
constexpr int32_t kNearCount = 30;
// The next-row frame: pixel i's offset o in lane i + reach + o, the set's
// furthest left tap of the group's first pixel in lane 0, so the first
// register is complete after the group. Its padded rows hold the shares from
// offset -reach - (kGroup - 1).
constexpr int32_t kFarCount = 37;

// A kernel form's current-row differences, padded; found by the GrayStep's
// row offset like the AVX-512 path's rows.
struct alignas(64) NearRow {
    int32_t diff[kNearCount];  // change of the e part at offset kNearFrom + k
    int32_t second;            // offset 2: change of the e part
    int32_t halfMask;          // -1 when the form has e >> 1 shares, else 0
};
static_assert(sizeof(NearRow) == kGrayDotRow);

// A kernel form's next-row shares, padded: taps, own cell (offset 0) and
// carry (offset 1); in halves for a set with half weights (the product is then
// halved, as the reference does), else whole. The rows follow each other at
// the current-row rows' stride, overlapping where both are zero padding, so
// a pixel finds its next-row row a fixed distance after its current-row row.
constexpr int32_t kFarStride = kGrayDotRow / 4;
constexpr int32_t kFarFirstShare = kGroup - 1;  // where the furthest tap of the widest set lands

template <std::size_t N>
struct FrameTables {
    std::array<NearRow, 2 * kKernelRows> near{};  // without a dot, then with one, per form
    alignas(64) int32_t far[2 * kKernelRows * kFarStride + kFarCount - kFarStride] = {};
    bool hasHalves = false;
    int32_t halfFrom = 0, halfTo = 0;  // the current-row e >> 1 span, in every form that has one
    int32_t nearLast = 0;              // the furthest offset with a current-row difference
    int32_t farReach = 0;              // the furthest left tap
};
constexpr uintptr_t kFarDistance = sizeof(std::array<NearRow, 2 * kKernelRows>);

template <std::size_t N>
constexpr FrameTables<N> MakeFrameTables(const SetTables<N>& shared, const std::array<KernelForms, N>& set) {
    FrameTables<N> t{};
    t.hasHalves = shared.hasHalves;
    t.halfFrom = shared.halfFrom;
    t.halfTo = shared.halfTo;
    const auto formOf = [&](int32_t form) -> const Kernel& {
        return set[static_cast<std::size_t>(form / 2)][static_cast<std::size_t>(form % 2)];
    };
    for (int32_t form = 0; form < kGrayZeroKernel; ++form) {
        const KernelRow& row = shared.rows[static_cast<std::size_t>(2 * form)];
        for (int32_t o = kNearFirst; o < kFarFirst; ++o) {
            if (row.near[static_cast<std::size_t>(o - kNearFirst)] != 0 && o > t.nearLast) t.nearLast = o;
        }
        for (int32_t o = -kKernelReachLeft; o < 0; ++o) {
            if (HalvesAt(formOf(form), o) != 0 && -o > t.farReach) t.farReach = -o;
        }
    }
    const int32_t farFrom = -t.farReach - (kGroup - 1);
    for (int32_t form = 0; form < kGrayZeroKernel; ++form) {
        const Kernel& k = formOf(form);
        const KernelRow& row = shared.rows[static_cast<std::size_t>(2 * form)];
        NearRow near{};
        for (int32_t o = kNearFirst; o <= t.nearLast; ++o) {
            near.diff[o - kNearFrom] = row.near[static_cast<std::size_t>(o - kNearFirst)];
        }
        near.second = row.second;
        near.halfMask = row.halfLane[0] != 0 ? -1 : 0;
        for (int32_t dot = 0; dot < 2; ++dot) {
            const int32_t r = 2 * form + dot;
            t.near[static_cast<std::size_t>(r)] = near;
            for (int32_t o = -t.farReach; o <= 1; ++o) {
                const int32_t halves = o < 0 ? HalvesAt(k, o) : o == 0 ? k.centerHalves : k.carryHalves;
                const int32_t at = o - farFrom;
                // Only a row's own part holds shares: the overlaps stay zero.
                if (at < kFarFirstShare || at >= kFarStride) throw "a next-row share outside its row's own part";
                t.far[r * kFarStride + at] = t.hasHalves ? halves : halves >> 1;
            }
        }
    }
    return t;
}

inline constexpr auto kStandardFrames = MakeFrameTables(kStandardTables, kStandardKernels);
inline constexpr auto kFineFrames = MakeFrameTables(kFineTables, kFineKernels);
static_assert(offsetof(FrameTables<kStandardKernelCount>, far) == kFarDistance &&
              offsetof(FrameTables<kFineKernelCount>, far) == kFarDistance);

// The registers of a frame pixel I's loads reach (from register 0 on), and
// where in the padded rows each starts.
template <const auto& kT, int32_t I>
struct PixelReach {
    static constexpr int32_t kNearLast = (I + kT.nearLast - kNearFirst) / kGroup;
    static constexpr int32_t kFarLast = (I + kT.farReach + 1) / kGroup;
    static constexpr int32_t Index(int32_t j) { return kGroup * j + kGroup - 1 - I; }
    static_assert(Index(kNearLast) + kGroup <= kNearCount && Index(kFarLast) + kGroup <= kFarCount);
    static_assert(kNearFrom + Index(0) == kNearFirst - I, "lane 0 is pixel I's offset 3 - I");
    static_assert(kFarLast < kFrame, "the last pixel's carry is in the frame");
};

#if SONTRA52_INSTRUMENTED
// Instrumented, the unrolled blocks would take the compiler minutes.
#define SONTRA52_PIXEL_AVX2 SONTRA52_TARGET_AVX2 __attribute__((noinline))
#else
#define SONTRA52_PIXEL_AVX2 SONTRA52_TARGET_AVX2 __attribute__((always_inline)) inline
#endif
#define SONTRA52_INLINE_AVX2 SONTRA52_TARGET_AVX2 __attribute__((always_inline)) inline

struct alignas(32) OneHot {
    int32_t lane[kGroup][kGroup];
};
inline constexpr OneHot kOneHot = [] {
    OneHot h{};
    for (int32_t i = 0; i < kGroup; ++i) h.lane[i][i] = -1;
    return h;
}();

// The serial chain (see ScalarStep) and both frames. A frame's logical
// register j is physical register (j + group) mod kFrame, the group counted
// in the block, so moving on is a renaming.
struct Chain {
    int32_t cell;
    uint32_t ahead, second;
};

struct Frames {
    __m256i near[kFrame], far[kFrame];
    __m256i halves;  // lane i: the e >> 1 share of the group's pixel i (sets with half weights)
};

// Where a pixel's e >> 1 shares start and stop in the current-row frame:
// lane i + kStart and i + kStop for pixel i. A start in the first register is
// read within the group, so it is added at once; the rest wait for the group's
// end and go in by one permute per register.
template <const auto& kT>
struct HalfLanes {
    static constexpr int32_t kStart = kT.halfFrom - kNearFirst, kStop = kT.halfTo + 1 - kNearFirst;
    static_assert(!kT.hasHalves ||
                      (kStart > 0 && kStart < kGroup && kStop >= kGroup && kStop + kGroup - 1 < kFrame * kGroup),
                  "the e >> 1 span starts in the first register and ends in later ones");
    static constexpr bool AtOnce(int32_t i) { return i + kStart < kGroup; }
};

// What a block keeps (see the AVX-512 path): per pixel its GrayStep,
// prepared a block ahead, and its error and row offset.
struct alignas(32) BlockSlot {
    const GrayStep* step[kRunBlock];
    int32_t error[kRunBlock];
    int32_t row[kRunBlock];
};
constexpr int32_t kSlots = 4;  // the block before (its bits), this one, the next (its inputs)

// Physical register of logical register j in group G of a block.
template <int32_t G>
constexpr std::size_t Reg(int32_t j) {
    return static_cast<std::size_t>((j + G) % kFrame);
}

// Adds error x the padded current-row differences of pixel I to its registers.
template <const auto& kT, int32_t G, int32_t I, int32_t... J>
SONTRA52_INLINE_AVX2 void AddNear(Frames& f, __m256i error, const int32_t* diff, std::integer_sequence<int32_t, J...>) {
    ((f.near[Reg<G>(J)] = _mm256_add_epi32(
          f.near[Reg<G>(J)], _mm256_mullo_epi32(error, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                                                           diff + PixelReach<kT, I>::Index(J)))))),
     ...);
}

template <bool kHalves>
SONTRA52_INLINE_AVX2 __m256i FarShares(__m256i error, const int32_t* weights) {
    const __m256i product = _mm256_mullo_epi32(error, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights)));
    return kHalves ? _mm256_srai_epi32(product, 1) : product;
}

// Adds pixel I's padded next-row shares to its registers.
template <const auto& kT, int32_t G, int32_t I, int32_t... J>
SONTRA52_INLINE_AVX2 void AddFar(Frames& f, __m256i error, const int32_t* share, std::integer_sequence<int32_t, J...>) {
    ((f.far[Reg<G>(J)] =
          _mm256_add_epi32(f.far[Reg<G>(J)], FarShares<kT.hasHalves>(error, share + PixelReach<kT, I>::Index(J)))),
     ...);
}

// Adds (or takes off) `half` at lane L of the current-row frame.
template <int32_t G, int32_t L, bool kTakeOff>
SONTRA52_INLINE_AVX2 void AddNearLane(Frames& f, __m256i half) {
    static_assert(L >= 0 && L < kFrame * kGroup);
    __m256i& r = f.near[Reg<G>(L / kGroup)];
    const __m256i part =
        _mm256_and_si256(half, _mm256_load_si256(reinterpret_cast<const __m256i*>(kOneHot.lane[L % kGroup])));
    r = kTakeOff ? _mm256_sub_epi32(r, part) : _mm256_add_epi32(r, part);
}

template <const auto& kT, int32_t G, int32_t I>
SONTRA52_PIXEL_AVX2 void Pixel(Chain& ch, Frames& f, BlockSlot& slot, const int32_t* jitter, const int32_t* cells,
                               const char* rows) {
    using R = PixelReach<kT, I>;
    constexpr int32_t p = G * kGroup + I;
    const NearRow* row;
    int32_t e;
    ScalarStep(ch, *slot.step[p], jitter[p], cells[p + 1], rows, slot.error[p], slot.row[p], e, row);
    // From the stored error: a broadcast from memory is a load alone.
    const __m256i error = _mm256_set1_epi32(slot.error[p]);
    AddNear<kT, G, I>(f, error, row->diff, std::make_integer_sequence<int32_t, R::kNearLast + 1>{});
    ch.second = static_cast<uint32_t>(_mm256_extract_epi32(f.near[Reg<G>(0)], I));
    const auto* far = reinterpret_cast<const int32_t*>(reinterpret_cast<uintptr_t>(row) + kFarDistance);
    AddFar<kT, G, I>(f, error, far, std::make_integer_sequence<int32_t, R::kFarLast + 1>{});
    if constexpr (kT.hasHalves) {
        const __m256i half = _mm256_and_si256(_mm256_srai_epi32(error, 1), _mm256_set1_epi32(row->halfMask));
        if constexpr (HalfLanes<kT>::AtOnce(I)) AddNearLane<G, I + HalfLanes<kT>::kStart, false>(f, half);
        f.halves = I == 0 ? half : _mm256_blend_epi32(f.halves, half, 1 << I);
    }
}

// The next-row cells first .. first + 7, complete: cells before the run get
// them added (only kNearStart blocks have any), the others are set.
template <bool kNearStart>
SONTRA52_INLINE_AVX2 void WriteFar(int32_t* line, int64_t first, int64_t start, __m256i shares) {
    auto* cells = reinterpret_cast<__m256i*>(line + first);
    if (kNearStart && first < start) {
        const __m256i before = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int32_t>(start - first)),
                                                  _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        shares = _mm256_add_epi32(shares, _mm256_and_si256(before, _mm256_loadu_si256(cells)));
    }
    _mm256_storeu_si256(cells, shares);
}

// Lane l of a register takes pixel l - shift of the group, from pixel
// `from` on: a permute and a mask.
struct LaneMoves {
    alignas(32) int32_t index[kGroup];
    alignas(32) int32_t keep[kGroup];
};

constexpr LaneMoves MakeLaneMoves(int32_t shift, int32_t from) {
    LaneMoves t{};
    for (int32_t l = 0; l < kGroup; ++l) {
        const int32_t i = l - shift;
        t.index[l] = i >= 0 && i < kGroup ? i : 0;
        t.keep[l] = i >= from && i < kGroup ? -1 : 0;
    }
    return t;
}

// Adds to (or takes from) register J the group's e >> 1 that land there:
// pixel i's at lane i + kShift - 8J, for the pixels kFrom on.
template <int32_t G, int32_t J, int32_t kShift, int32_t kFrom, bool kTakeOff>
SONTRA52_INLINE_AVX2 void AddHalvesToRegister(Frames& f) {
    constexpr int32_t shift = kShift - kGroup * J;
    if constexpr (shift > -kGroup && shift < kGroup) {
        static constexpr LaneMoves kLanes = MakeLaneMoves(shift, kFrom);
        const __m256i moved = _mm256_and_si256(
            _mm256_permutevar8x32_epi32(f.halves, _mm256_load_si256(reinterpret_cast<const __m256i*>(kLanes.index))),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(kLanes.keep)));
        __m256i& r = f.near[Reg<G>(J)];
        r = kTakeOff ? _mm256_sub_epi32(r, moved) : _mm256_add_epi32(r, moved);
    }
}

// At a group's end, the e >> 1 changes not added at once.
template <const auto& kT, int32_t G, int32_t... J>
SONTRA52_INLINE_AVX2 void AddGroupHalves(Frames& f, std::integer_sequence<int32_t, J...>) {
    using H = HalfLanes<kT>;
    constexpr int32_t firstLate = kGroup - H::kStart;  // the first pixel whose start waits
    (AddHalvesToRegister<G, J, H::kStart, firstLate, false>(f), ...);
    (AddHalvesToRegister<G, J, H::kStop, 0, true>(f), ...);
}

// The pixels of group G of a block (the first m when not kFull); a full
// group then writes its first next-row register and moves both frames on.
template <const auto& kT, int32_t G, bool kFull, bool kNearStart, int32_t... I>
SONTRA52_INLINE_AVX2 void GroupOf(Chain& ch, Frames& f, BlockSlot& slot, const int32_t* jitter, const int32_t* cells,
                                  const char* rows, int32_t m, int32_t* line, int64_t groupFirst, int64_t start,
                                  std::integer_sequence<int32_t, I...>) {
    ((kFull || I < m ? Pixel<kT, G, I>(ch, f, slot, jitter, cells, rows) : void()), ...);
    if constexpr (kFull) {
        if constexpr (kT.hasHalves) AddGroupHalves<kT, G>(f, std::make_integer_sequence<int32_t, kFrame>{});
        constexpr auto first = static_cast<std::size_t>(G % kFrame);
        WriteFar<kNearStart>(line, groupFirst - kT.farReach, start, f.far[first]);
        f.far[first] = _mm256_setzero_si256();
        f.near[first] = _mm256_setzero_si256();
    }
}

// Group G of a block of n pixels, if it has any.
template <const auto& kT, int32_t G>
SONTRA52_INLINE_AVX2 void GroupIn(Chain& ch, Frames& f, BlockSlot& slot, const int32_t* jitter, const int32_t* cells,
                                  const char* rows, int32_t n, int32_t* line, int64_t blockFirst, int64_t start) {
    const int32_t m = n - G * kGroup;
    if (m >= kGroup) {
        GroupOf<kT, G, true, true>(ch, f, slot, jitter, cells, rows, m, line, blockFirst + G * kGroup, start,
                                   std::make_integer_sequence<int32_t, kGroup>{});
    } else if (m > 0) {
        GroupOf<kT, G, false, true>(ch, f, slot, jitter, cells, rows, m, line, blockFirst + G * kGroup, start,
                                    std::make_integer_sequence<int32_t, kGroup>{});
    }
}

// The pixels of a whole block.
template <const auto& kT, int32_t... G>
SONTRA52_INLINE_AVX2 void FullBlock(Chain& ch, Frames& f, BlockSlot& slot, const int32_t* jitter, const int32_t* cells,
                                    const char* rows, int32_t* line, int64_t blockFirst, int64_t start,
                                    std::integer_sequence<int32_t, G...>) {
    (GroupOf<kT, G, true, false>(ch, f, slot, jitter, cells, rows, kGroup, line, blockFirst + G * kGroup, start,
                                 std::make_integer_sequence<int32_t, kGroup>{}),
     ...);
}

// The pixels of the first block of a run (whose next-row cells reach before
// the run) and of a short last one, apart, so that the compiler has one
// unrolled block to allocate registers for. The state
// goes in and out by value, so that the whole blocks keep it in registers.
struct State {
    Chain ch;
    Frames f;
};

template <const auto& kT, int32_t... G>
SONTRA52_TARGET_AVX2 __attribute__((noinline)) State ShortBlock(State s, BlockSlot& slot, const int32_t* jitter,
                                                                const int32_t* cells, const char* rows, int32_t n,
                                                                int32_t* line, int64_t blockFirst, int64_t start,
                                                                std::integer_sequence<int32_t, G...>) {
    (GroupIn<kT, G>(s.ch, s.f, slot, jitter, cells, rows, n, line, blockFirst, start), ...);
    return s;
}

// The jitter of 8 matrix values.
SONTRA52_INLINE_AVX2 __m256i Jitter(__m256i v) {
    const __m256i low = _mm256_and_si256(v, _mm256_set1_epi32(0xFF));
    __m256i jitter =
        _mm256_add_epi32(_mm256_set1_epi32(20),
                         _mm256_and_si256(_mm256_cmpgt_epi32(low, _mm256_set1_epi32(128)), _mm256_set1_epi32(-40)));
    jitter =
        _mm256_add_epi32(jitter, _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(8), low), _mm256_set1_epi32(4)));
    return _mm256_add_epi32(jitter,
                            _mm256_and_si256(_mm256_cmpgt_epi32(low, _mm256_set1_epi32(247)), _mm256_set1_epi32(-4)));
}

// The levels' low bytes (levels index 256 entries: only their low byte
// counts), for lookups by byte shuffles; packed once per run.
struct alignas(32) LevelBytes {
    uint8_t of[256];
};

SONTRA52_TARGET_AVX2 void PackLevels(const int16_t* levels, LevelBytes& out) {
    const __m256i low = _mm256_set1_epi16(0xFF);
    for (int32_t k = 0; k < 256; k += 32) {
        const __m256i a = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(levels + k)), low);
        const __m256i b = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(levels + k + 16)), low);
        // packus interleaves the halves of a and b by 128-bit lane.
        _mm256_store_si256(reinterpret_cast<__m256i*>(out.of + k),
                           _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
    }
}

// The level bytes of 32 source bytes: one shuffle per 16 entries, each byte
// taking the entry of its own 16 (the saturated index of any other has its
// top bit set, which shuffles in zero).
SONTRA52_INLINE_AVX2 __m256i LookUpLevels(const LevelBytes& t, __m256i bytes) {
    const __m256i top = _mm256_set1_epi8(0x70), sixteen = _mm256_set1_epi8(16);
    __m256i levels = _mm256_setzero_si256();
    __m256i index = bytes;
    for (int32_t k = 0; k < 16; ++k) {
        const __m256i table =
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.of + 16 * k)));
        levels = _mm256_or_si256(levels, _mm256_shuffle_epi8(table, _mm256_adds_epu8(index, top)));
        index = _mm256_sub_epi8(index, sixteen);
        // One subtraction per step: left alone, the compiler builds each
        // step's offset as a constant of its own, three instructions each.
        asm("" : "+x"(index));
    }
    return levels;
}

// The source bytes of n <= 32 pixels, one per pixel, as the input step lays
// them out; reads only the run's bytes.
template <int32_t kStep>
SONTRA52_INLINE_AVX2 __m256i SourceBytesOf(const uint8_t* source, int32_t n) {
    alignas(32) uint8_t rest[2 * kRunBlock];
    if (n < kRunBlock) {
        const int32_t bytes = SourceBytes(kStep, n) + (kStep == 1 ? n % 2 : 0);
        __builtin_memset(rest, 0, sizeof rest);
        __builtin_memcpy(rest, source, static_cast<std::size_t>(bytes));
        source = rest;
    }
    if constexpr (kStep == 1) {
        const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
        return _mm256_set_m128i(_mm_unpackhi_epi8(pairs, pairs), _mm_unpacklo_epi8(pairs, pairs));
    } else if constexpr (kStep == -1) {
        const __m256i low = _mm256_set1_epi16(0xFF);
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + kRunBlock));
        const __m256i minA = _mm256_min_epu16(_mm256_and_si256(a, low), _mm256_srli_epi16(a, 8));
        const __m256i minB = _mm256_min_epu16(_mm256_and_si256(b, low), _mm256_srli_epi16(b, 8));
        return _mm256_permute4x64_epi64(_mm256_packus_epi16(minA, minB), 0xD8);
    } else {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source));
    }
}

// GrayStep pointers of the n pixels of a block.
template <int32_t kStep>
SONTRA52_INLINE_AVX2 void PrepareBlock(const GrayStep* steps, const LevelBytes& levelBytes, const uint8_t* source,
                                       int32_t n, const int32_t* matrix, BlockSlot& out) {
    alignas(32) uint8_t levels[kRunBlock];
    _mm256_store_si256(reinterpret_cast<__m256i*>(levels), LookUpLevels(levelBytes, SourceBytesOf<kStep>(source, n)));
    const auto base = reinterpret_cast<uintptr_t>(steps);
    for (int32_t h = 0; h < kFrame; ++h) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(matrix + h * kGroup));
        const __m256i level =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(levels + h * kGroup)));
        // Steps go by level, then parity.
        const __m256i offsets = _mm256_or_si256(_mm256_slli_epi32(level, 6),
                                                _mm256_slli_epi32(_mm256_and_si256(v, _mm256_set1_epi32(1)), 5));
        auto* pointers = reinterpret_cast<__m256i*>(out.step + h * kGroup);
        if constexpr (sizeof(const GrayStep*) == 8) {
            const __m256i wide = _mm256_set1_epi64x(static_cast<int64_t>(base));
            _mm256_store_si256(pointers,
                               _mm256_add_epi64(wide, _mm256_cvtepu32_epi64(_mm256_castsi256_si128(offsets))));
            _mm256_store_si256(pointers + 1,
                               _mm256_add_epi64(wide, _mm256_cvtepu32_epi64(_mm256_extracti128_si256(offsets, 1))));
        } else {
            // 32-bit builds: 8 pointers to a register.
            _mm256_store_si256(pointers, _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(base)), offsets));
        }
    }
}

// The dots of a block of n pixels, the first in bit n - 1: the row offsets'
// dot bits.
SONTRA52_TARGET_AVX2 uint32_t DotBits(const BlockSlot& slot, int32_t n) {
    static_assert(kGrayDotRow == 128, "the dot is bit 7 of the row offset");
    uint32_t bits = 0;
    for (int32_t h = 0; h < kFrame; ++h) {
        const __m256i rows = _mm256_load_si256(reinterpret_cast<const __m256i*>(slot.row + h * kGroup));
        const auto lanes = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(rows, 24))));
        bits = bits << kGroup | simd::kBitReversal.of[lanes];
    }
    return n == kRunBlock ? bits : bits >> (kRunBlock - n);
}

template <const auto& kT, int32_t kStep>
SONTRA52_TARGET_AVX2 void Diffuse(const EngineTables& tables, const EngineRun& run, RunHistory& history, int32_t rule) {
    const uint32_t start = run.start;
    const uint32_t end = start + run.count;
    int32_t* const line = tables.errorLines[0];
    BeginErrorRun(history, tables.lineWidth, run.row, start, end, &line, 1, SameRowGap::kLeave);

    simd::UnwrappedRow matrix;
    simd::UnwrapMatrixRow(tables, run.row, 0, matrix);
    const uint32_t columnMask = static_cast<uint32_t>(tables.matrixWidth) - 1;
    // The jitter of every column a block may start at, once per run.
    alignas(32) int32_t jitter[simd::kMaxMatrixWidth + simd::kRowOverrun];
    const auto columns = static_cast<int32_t>(columnMask) + 1 + simd::kRowOverrun;
    int32_t column = 0;
    for (; column + kGroup <= columns; column += kGroup) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(jitter + column),
                           Jitter(_mm256_load_si256(reinterpret_cast<const __m256i*>(matrix.value + column))));
    }
    for (; column < columns; ++column) jitter[column] = DiffusionJitter(matrix.value[column]);
    const GrayStep* const steps = &tables.grayStep[rule][0][0];
    const auto* rows = reinterpret_cast<const char*>(kT.near.data());
    LevelBytes levelBytes;
    PackLevels(tables.levels, levelBytes);
    BitWriter bits(run.destination, run.bitOffset);
    const uint8_t* source = run.source;
    const auto blockPixels = [&](uint32_t b) {
        return end - b < static_cast<uint32_t>(kRunBlock) ? static_cast<int32_t>(end - b) : kRunBlock;
    };

    Chain ch{line[start], 0, 0};
    Frames f;
    for (int32_t j = 0; j < kFrame; ++j) f.near[j] = f.far[j] = _mm256_setzero_si256();
    f.halves = _mm256_setzero_si256();
    BlockSlot slots[kSlots];
    if (start < end) {
        PrepareBlock<kStep>(steps, levelBytes, source, blockPixels(start), matrix.value + (start & columnMask),
                            slots[0]);
    }
    int64_t block = 0;
    for (uint32_t b = start; b < end; b += kRunBlock, ++block) {
        const int32_t n = blockPixels(b);
        source += SourceBytes(tables.inputStep, n);
        BlockSlot& slot = slots[block % kSlots];
        if (b + kRunBlock < end) {
            const uint32_t nb = b + kRunBlock;
            PrepareBlock<kStep>(steps, levelBytes, source, blockPixels(nb), matrix.value + (nb & columnMask),
                                slots[(block + 1) % kSlots]);
        }
        if (n < kRunBlock) {
            for (int32_t i = n; i < kRunBlock; ++i) slot.row[i] = 0;
        }
        static_assert(kRunBlock >= kKernelReachLeft, "later blocks write no cell before the run");
        if (n == kRunBlock && b != start) {
            FullBlock<kT>(ch, f, slot, jitter + (b & columnMask), line + b, rows, line, b, start,
                          std::make_integer_sequence<int32_t, kFrame>{});
        } else {
            const State after = ShortBlock<kT>(State{ch, f}, slot, jitter + (b & columnMask), line + b, rows, n, line,
                                               b, start, std::make_integer_sequence<int32_t, kFrame>{});
            ch = after.ch;
            f = after.f;
        }
        // The bits of the block before, whose row stores are done.
        if (block >= 1) bits.PutWord(DotBits(slots[(block - 1) % kSlots], kRunBlock));
    }
    if (block >= 1) {
        const int32_t n = blockPixels(start + static_cast<uint32_t>(block - 1) * kRunBlock);
        uint32_t value = DotBits(slots[(block - 1) % kSlots], n);
        int32_t left = n;
        if (left > 16) {
            bits.Put(value >> (left - 16), 16);
            left -= 16;
            value &= (1u << left) - 1;
        }
        bits.Put(value, left);
    }

    // The frames as they stand after the last pixel: the group in progress
    // has `done` pixels, its frames are `turn` registers on.
    const auto done = static_cast<int32_t>(run.count % kGroup);
    const auto turn = static_cast<int32_t>(run.count / kGroup % kFrame);
    const int64_t groupFirst = int64_t{end} - done;
    alignas(32) uint32_t nearLanes[kFrame * kGroup];
    alignas(32) int32_t farLanes[kFrame * kGroup];
    for (int32_t j = 0; j < kFrame; ++j) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(nearLanes + j * kGroup), f.near[(j + turn) % kFrame]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(farLanes + j * kGroup), f.far[(j + turn) % kFrame]);
    }
    if constexpr (kT.hasHalves) {
        // The e >> 1 changes the group in progress has not added yet.
        alignas(32) int32_t halves[kGroup];
        _mm256_store_si256(reinterpret_cast<__m256i*>(halves), f.halves);
        for (int32_t i = 0; i < done; ++i) {
            if (!HalfLanes<kT>::AtOnce(i)) nearLanes[i + HalfLanes<kT>::kStart] += static_cast<uint32_t>(halves[i]);
            nearLanes[i + HalfLanes<kT>::kStop] -= static_cast<uint32_t>(halves[i]);
        }
    }
    // The next-row cells not yet written, up to the end; the cell at the end is not the run's.
    for (int64_t c = groupFirst - kT.farReach; c < int64_t{end}; ++c) {
        const int32_t share = farLanes[c - groupFirst + kT.farReach];
        line[c] = c < int64_t{start}
                      ? static_cast<int32_t>(static_cast<uint32_t>(line[c]) + static_cast<uint32_t>(share))
                      : share;
    }
    // The current-row shares past the end stay in the line; lane `done` is
    // the cell after next.
    LeaveCurrentRow(line, end, ch, nearLanes + done);
    bits.Finish();
}

template <const auto& kT>
SONTRA52_TARGET_AVX2 void DiffuseAnyStep(const EngineTables& tables, const EngineRun& run, RunHistory& history,
                                         int32_t rule) {
    switch (tables.inputStep) {
        case 1:
            return Diffuse<kT, 1>(tables, run, history, rule);
        case -1:
            return Diffuse<kT, -1>(tables, run, history, rule);
        default:
            return Diffuse<kT, 0>(tables, run, history, rule);
    }
}

}  // namespace

SONTRA52_TARGET_AVX2 void ErrorDiffuseOnePlaneAvx2(const EngineTables& tables, const EngineRun& run,
                                                   RunHistory& history) {
    DiffuseAnyStep<kStandardFrames>(tables, run, history, 0);
}

SONTRA52_TARGET_AVX2 void ErrorDiffuseOnePlane1440Avx2(const EngineTables& tables, const EngineRun& run,
                                                       RunHistory& history) {
    DiffuseAnyStep<kFineFrames>(tables, run, history, 1);
}

}  // namespace sontra52

#endif
