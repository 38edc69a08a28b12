// The diffusion kernels as spans: runs of neighbouring columns that receive
// the same weight. A span adds one share, (e x halves) >> 1, to consecutive
// cells, so a fast path can apply it as two entries of a difference buffer or
// as one vector add of a broadcast value, whatever its width. Built at
// compile time from the tap lists, which stay the definition.
#pragma once

#include <array>
#include <cstdint>

#include "engines/diffusion_kernels.h"

namespace sontra52 {

// Columns from..to (inclusive, relative to the pixel) with one weight in halves.
struct KernelSpan {
    int32_t from, to, halves;
};

// No side of any kernel has more spans than this.
constexpr int32_t kMaxSideSpans = 4;

// The spans of one side, in increasing column.
struct SideSpans {
    int32_t count;
    std::array<KernelSpan, kMaxSideSpans> spans;
};

struct KernelSpans {
    SideSpans right;  // offsets > 0: cells of the current row
    SideSpans left;   // offsets < 0: cells of the next row
    int32_t centerHalves, carryHalves;
};

// The weight in halves a kernel gives the cell at offset (0 outside its taps;
// the pixel's own cell and the carry are not taps).
constexpr int32_t HalvesAt(const Kernel& k, int32_t offset) {
    int32_t halves = 0;
    for (int32_t i = 0; i < k.tapCount; ++i) {
        if (k.taps[static_cast<std::size_t>(i)].offset == offset) halves += k.taps[static_cast<std::size_t>(i)].halves;
    }
    return halves;
}

namespace kernel_spans_detail {

constexpr SideSpans SpansBetween(const Kernel& k, int32_t from, int32_t to) {
    SideSpans side{0, {}};
    for (int32_t o = from; o <= to; ++o) {
        const int32_t h = HalvesAt(k, o);
        if (h == 0) continue;
        KernelSpan* last = side.count == 0 ? nullptr : &side.spans[static_cast<std::size_t>(side.count - 1)];
        if (last != nullptr && last->to == o - 1 && last->halves == h) {
            last->to = o;
        } else {
            // Past kMaxSideSpans this throws, which stops the compile of a constant.
            side.spans.at(static_cast<std::size_t>(side.count++)) = KernelSpan{o, o, h};
        }
    }
    return side;
}

}  // namespace kernel_spans_detail

constexpr KernelSpans SpansOf(const Kernel& k) {
    return {kernel_spans_detail::SpansBetween(k, 1, kKernelReachRight),
            kernel_spans_detail::SpansBetween(k, -kKernelReachLeft, -1), k.centerHalves, k.carryHalves};
}

// The span form of every form of a set, in the set's order (kernel id x 2 + parity form).
template <std::size_t N>
constexpr std::array<KernelSpans, 2 * N> SpansOfSet(const std::array<KernelForms, N>& set) {
    std::array<KernelSpans, 2 * N> out{};
    for (std::size_t i = 0; i < 2 * N; ++i) out[i] = SpansOf(set[i / 2][i % 2]);
    return out;
}

inline constexpr auto kStandardKernelSpans = SpansOfSet(kStandardKernels);
inline constexpr auto kFineKernelSpans = SpansOfSet(kFineKernels);

}  // namespace sontra52
