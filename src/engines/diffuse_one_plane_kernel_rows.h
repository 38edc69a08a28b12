// The kernel tables of the one-plane diffusion fast paths, built at compile
// time from the kernels' tap lists: per kernel form the current-row
// differences a pixel adds, and the next-row changes per column. Included only
// by the fast-path files.
#pragma once

#include "engines/code_path.h"

#if SONTRA52_X86_FAST_PATHS

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "engines/diffuse_one_plane_steps.h"
#include "engines/diffusion_kernels.h"
#include "engines/kernel_spans.h"

namespace sontra52::one_plane {

constexpr int32_t kBlock = 16;
constexpr int32_t kKernelRows = kGrayZeroKernel + 1;
constexpr int32_t kNearFirst = 3;                   // the sliding register's first offset
constexpr int32_t kFarFirst = kNearFirst + kBlock;  // the first offset past it

// A share is (e x halves) >> 1 = (halves >> 1) x e + (halves & 1) x (e >> 1):
// a part in e and a part in e >> 1, both exact, so both can be summed apart.
constexpr int32_t WholePart(const Kernel& k, int32_t offset) { return HalvesAt(k, offset) >> 1; }
constexpr int32_t HalfPart(const Kernel& k, int32_t offset) { return HalvesAt(k, offset) & 1; }

// The e >> 1 parts of the current-row shares are one span of weight 1 (in
// the kernels that have any), so a pixel adds e >> 1 at the span's first cell
// and takes it off one past its last. Those two changes are far enough ahead
// to be gathered for a group of pixels and added to the sliding register in
// one step per group, instead of two multiplies per pixel.
constexpr int32_t kHalfGroup = 4;

// The current-row differences of one kernel form (the empty kernel is all zero).
struct alignas(64) KernelRow {
    int32_t near[kBlock];  // offsets 3..18: change of the e part from offset - 1
    int32_t second;        // offset 2: the e part (its change from offset 0)
    // Per place in a group, the lane a pixel of this form puts its e >> 1 in
    // (none when the form has no e >> 1 part).
    __mmask16 halfLane[kHalfGroup];
    // Rows are found by the row offset the GrayStep gives.
    uint8_t padding[kGrayDotRow - (kBlock + 1) * 4 - kHalfGroup * 2];
};
static_assert(sizeof(KernelRow) == kGrayDotRow);
static_assert(kKernelReachRight < kFarFirst + kBlock - 1, "every current-row share fits the sliding register");
static_assert(sizeof(GrayStep) == 32, "a pixel's step is found as level x 64 + parity x 32");

// Every column where some kernel's left side changes its weight (offset 0
// closes every side), with the change per kernel, and the pixel's own cell
// and carry per kernel.
struct NextRowTables {
    int32_t count = 0;
    std::array<int32_t, kKernelReachLeft + 1> offset{};
    std::array<bool, kKernelReachLeft + 1> hasHalf{};
    std::array<std::array<int32_t, kBlock>, kKernelReachLeft + 1> whole{}, half{};
    std::array<int32_t, kBlock> centerWhole{}, centerHalf{}, carryWhole{}, carryHalf{};
};

template <std::size_t N>
struct SetTables {
    std::array<KernelRow, 2 * kKernelRows> rows{};  // without a dot, then with one, per form
    NextRowTables next{};
    bool hasHalves = false;  // some share is (e >> 1): the set needs the e >> 1 parts
    // The span of the current-row e >> 1 parts, when a form has one.
    bool hasHalfSpan = false;
    int32_t halfFrom = 0, halfTo = 0;
};

template <std::size_t N>
constexpr SetTables<N> MakeSetTables(const std::array<KernelForms, N>& set) {
    static_assert(2 * N == kGrayZeroKernel);
    SetTables<N> t{};
    for (int32_t form = 0; form < kGrayZeroKernel; ++form) {
        const Kernel& k = set[static_cast<std::size_t>(form / 2)][static_cast<std::size_t>(form % 2)];
        KernelRow& row = t.rows[static_cast<std::size_t>(2 * form)];
        // Offsets 1 and 2 are carried in scalars in e alone; the e part ends by 18.
        if (HalfPart(k, 1) != 0 || HalfPart(k, 2) != 0) throw "offsets 1 and 2 must have whole weights";
        row.second = WholePart(k, 2);
        int32_t halfFrom = 0, halfTo = 0;
        for (int32_t o = kNearFirst; o < kFarFirst + kBlock; ++o) {
            const int32_t whole = WholePart(k, o) - WholePart(k, o - 1);
            const int32_t half = HalfPart(k, o) - HalfPart(k, o - 1);
            if (o < kFarFirst) {
                row.near[static_cast<std::size_t>(o - kNearFirst)] = whole;
            } else if (whole != 0) {
                throw "the e part of the current-row shares reaches too far";
            }
            if (half == 1) {
                if (halfFrom != 0) throw "the e >> 1 parts must be one span";
                halfFrom = o;
            } else if (half == -1) {
                halfTo = o - 1;
            }
        }
        if (halfFrom != 0) {
            if (t.hasHalfSpan && (halfFrom != t.halfFrom || halfTo != t.halfTo))
                throw "every form's e >> 1 span must be the same";
            t.hasHalfSpan = t.hasHalves = true;
            t.halfFrom = halfFrom;
            t.halfTo = halfTo;
            for (int32_t m = 0; m < kHalfGroup; ++m)
                row.halfLane[static_cast<std::size_t>(m)] = static_cast<__mmask16>(1u << m);
        }
        t.rows[static_cast<std::size_t>(2 * form + 1)] = row;
        t.next.centerWhole[static_cast<std::size_t>(form)] = k.centerHalves >> 1;
        t.next.centerHalf[static_cast<std::size_t>(form)] = k.centerHalves & 1;
        t.next.carryWhole[static_cast<std::size_t>(form)] = k.carryHalves >> 1;
        t.next.carryHalf[static_cast<std::size_t>(form)] = k.carryHalves & 1;
        t.hasHalves = t.hasHalves || ((k.centerHalves | k.carryHalves) & 1) != 0;
    }
    // The left side's shares as functions of the offset, closed at offset 0.
    const auto leftWhole = [&](int32_t form, int32_t o) {
        return o >= 0 ? 0 : WholePart(set[static_cast<std::size_t>(form / 2)][static_cast<std::size_t>(form % 2)], o);
    };
    const auto leftHalf = [&](int32_t form, int32_t o) {
        return o >= 0 ? 0 : HalfPart(set[static_cast<std::size_t>(form / 2)][static_cast<std::size_t>(form % 2)], o);
    };
    for (int32_t o = -kKernelReachLeft; o <= 0; ++o) {
        std::array<int32_t, kBlock> whole{}, half{};
        bool any = false, anyHalf = false;
        for (int32_t form = 0; form < kGrayZeroKernel; ++form) {
            whole[static_cast<std::size_t>(form)] = leftWhole(form, o) - leftWhole(form, o - 1);
            half[static_cast<std::size_t>(form)] = leftHalf(form, o) - leftHalf(form, o - 1);
            any = any || whole[static_cast<std::size_t>(form)] != 0 || half[static_cast<std::size_t>(form)] != 0;
            anyHalf = anyHalf || half[static_cast<std::size_t>(form)] != 0;
        }
        if (!any) continue;
        const auto j = static_cast<std::size_t>(t.next.count++);
        t.next.offset[j] = o;
        t.next.whole[j] = whole;
        t.next.half[j] = half;
        t.next.hasHalf[j] = anyHalf;
        t.hasHalves = t.hasHalves || anyHalf;
    }
    return t;
}

// Internal to each file that includes them: the paths compare their
// addresses in constant expressions, which sanitizer builds allow only for
// objects of the file's own.
constexpr auto kStandardTables = MakeSetTables(kStandardKernels);
constexpr auto kFineTables = MakeSetTables(kFineKernels);
// The next-row tables as objects of their own: a template argument may not
// name a member of another object on every compiler.
constexpr NextRowTables kStandardNextRow = kStandardTables.next;
constexpr NextRowTables kFineNextRow = kFineTables.next;

template <const auto& kSet>
constexpr const NextRowTables& NextRowTablesOf() {
    static_assert(&kSet == &kStandardTables || &kSet == &kFineTables);
    if constexpr (&kSet == &kStandardTables) {
        return kStandardNextRow;
    } else {
        return kFineNextRow;
    }
}

}  // namespace sontra52::one_plane

#endif
