// Error-diffusion kernels as data, and the one routine that applies them.
//
// Weights are counted in halves of 1/32 of the error, so that the half weights
// of the widest kernel are whole numbers: a contribution is (e x halves) >> 1,
// which is exactly k x e for a weight k and e >> 1 (rounding toward minus
// infinity) for a weight of one half. Each kernel has an even and an odd form,
// chosen by the parity of the pixel's matrix value; most kernels have the same
// taps in both.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

namespace sontra52 {

// Columns a kernel reaches on either side of the pixel; the error lines' guard
// cells are wider, so no tap needs a bounds check.
constexpr int32_t kKernelReachLeft = 21;
constexpr int32_t kKernelReachRight = 23;
constexpr int32_t kMaxKernelTaps = kKernelReachLeft + kKernelReachRight;

struct KernelTap {
    int8_t offset;  // column relative to the pixel: > 0 current row, < 0 next row
    int8_t halves;  // weight in 64ths of the error
};

struct Kernel {
    int32_t tapCount;
    int32_t centerHalves;  // the pixel's own column of the next row
    int32_t carryHalves;   // column + 1 of the next row, held back in the carry
    std::array<KernelTap, kMaxKernelTaps> taps;
};

// Kernel forms by parity of the matrix value: [0] even, [1] odd.
using KernelForms = std::array<Kernel, 2>;

enum StandardKernel : int32_t { kS1, kS2, kS3, kS4, kS5, kS6, kStandardKernelCount };
enum FineKernel : int32_t { kF0, kF1, kF2, kF3, kF4, kF5, kFineKernelCount };

namespace kernel_data {

// Offsets from..to (inclusive) all receiving the same weight.
struct Span {
    int32_t from, to, halves;
};

constexpr int32_t W(int32_t thirtySeconds) { return 2 * thirtySeconds; }
constexpr int32_t kHalf = 1;

constexpr Kernel Make(std::initializer_list<Span> spans, int32_t centerHalves, int32_t carryHalves) {
    Kernel k{0, centerHalves, carryHalves, {}};
    for (const Span& s : spans) {
        for (int32_t o = s.from; o <= s.to; ++o) {
            k.taps[k.tapCount++] = KernelTap{static_cast<int8_t>(o), static_cast<int8_t>(s.halves)};
        }
    }
    return k;
}

constexpr KernelForms Same(const Kernel& k) { return {k, k}; }

}  // namespace kernel_data

// The standard set, for every resolution but 1440 x 720.
inline constexpr std::array<KernelForms, kStandardKernelCount> kStandardKernels = [] {
    using namespace kernel_data;
    return std::array<KernelForms, kStandardKernelCount>{
        // S1
        Same(Make({{1, 1, W(8)}, {2, 2, W(4)}, {-2, -1, W(4)}}, W(8), W(4))),
        // S2
        Same(Make({{1, 1, W(8)}, {2, 2, W(4)}, {-2, -2, W(4)}, {-1, -1, W(8)}}, W(8), 0)),
        // S3
        KernelForms{Make({{1, 2, W(4)}, {3, 5, W(2)}, {-4, -2, W(2)}, {-1, -1, W(4)}}, W(4), W(4)),
                    Make({{1, 2, W(4)}, {3, 4, W(2)}, {-4, -2, W(2)}, {-1, -1, W(4)}}, W(6), W(4))},
        // S4
        Same(Make({{1, 3, W(3)}, {4, 7, W(1)}, {-7, -6, W(1)}, {-5, -2, W(2)}, {-1, -1, W(3)}}, W(3), W(3))),
        // S5
        KernelForms{Make({{1, 4, W(2)}, {5, 9, W(1)}, {10, 10, W(1)}, {-10, -5, W(1)}, {-4, -1, W(2)}}, W(2), W(2)),
                    Make({{1, 4, W(2)}, {5, 9, W(1)}, {11, 11, W(1)}, {-10, -5, W(1)}, {-4, -1, W(2)}}, W(2), W(2))},
        // S6: 30 of 32 parts; the rest of the error is not passed on.
        KernelForms{Make({{1, 14, W(1)}, {-15, -15, W(1)}, {-13, -1, W(1)}}, W(1), W(1)),
                    Make({{1, 14, W(1)}, {-14, -14, W(1)}, {-13, -1, W(1)}}, W(1), W(1))},
    };
}();

// The fine set, for 1440 x 720.
inline constexpr std::array<KernelForms, kFineKernelCount> kFineKernels = [] {
    using namespace kernel_data;
    return std::array<KernelForms, kFineKernelCount>{
        // F0
        KernelForms{Make({{1, 1, W(8)}, {2, 2, W(4)}, {-3, -1, W(4)}}, W(8), 0),
                    Make({{1, 3, W(4)}, {-2, -2, W(4)}, {-1, -1, W(8)}}, W(8), 0)},
        // F1
        Same(Make({{1, 2, W(4)}, {3, 4, W(2)}, {-4, -3, W(2)}, {-2, -1, W(4)}}, W(4), W(4))),
        // F2
        Same(Make({{1, 3, W(3)}, {4, 5, W(2)}, {6, 7, W(1)}, {-7, -6, W(1)}, {-5, -4, W(2)}, {-3, -1, W(3)}}, W(2), 0)),
        // F3
        Same(Make({{1, 5, W(2)}, {6, 10, W(1)}, {-10, -6, W(1)}, {-5, -1, W(2)}}, W(2), 0)),
        // F4
        Same(Make({{1, 1, W(2)}, {2, 14, W(1)}, {-14, -2, W(1)}, {-1, -1, W(2)}}, W(1), W(1))),
        // F5
        Same(Make({{1, 9, W(1)}, {10, 23, kHalf}, {-21, -10, kHalf}, {-9, -1, W(1)}}, kHalf, kHalf)),
    };
}();

// Picks the kernel of a pixel from its level, whether it got a dot, and the
// parity of its matrix value (0 even, 1 odd); each engine has its own.
using KernelChoice = const Kernel& (*)(int32_t level, bool dot, int32_t parity, const int32_t* kernelLevels);

// Diffuses error e (unscaled) from the pixel whose cell is `cell`: adds each
// tap's share to its cell, sets the pixel's own cell to its next-row share plus
// the carry from the left neighbour, and leaves this pixel's share for column
// + 1 of the next row in the carry. Cells hold error x 32.
inline void ApplyKernel(const Kernel& kernel, int32_t* cell, int32_t e, int32_t& carry) {
    for (int32_t i = 0; i < kernel.tapCount; ++i) {
        const KernelTap tap = kernel.taps[i];
        cell[tap.offset] += (e * tap.halves) >> 1;
    }
    cell[0] = ((e * kernel.centerHalves) >> 1) + carry;
    carry = (e * kernel.carryHalves) >> 1;
}

}  // namespace sontra52
