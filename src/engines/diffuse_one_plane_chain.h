// The serial part of the one-plane diffusion fast paths: the step from one
// pixel's cell to the next, and the writer of the run's bits. Included only by
// the fast-path files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engines/diffusion_kernels.h"
#include "engines/engine_tables.h"

// Sanitizer builds: see Diffuse and ScalarStep. GCC names them by macros,
// clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SONTRA52_INSTRUMENTED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SONTRA52_INSTRUMENTED 1
#endif
#endif
#ifndef SONTRA52_INSTRUMENTED
#define SONTRA52_INSTRUMENTED 0
#endif

namespace sontra52::one_plane {

// The scalar part of a pixel's step, written out so that the chain from cell
// to cell stays in registers (the compiler, short of registers in the
// unrolled blocks, would rather keep something else): from the cell, whether
// the pixel gets a dot (its error reaches the threshold), its error and
// kernel by conditional moves (the dot follows the image, a branch on it
// would miss a third of the time), the next cell (its value so far, the
// running sum ahead, and this pixel's share), and the running sum one cell
// on (with the difference of the cell after next: `second` plus this pixel's
// share there, which holds its change at the next cell as well).
// kCellsInAhead: the running sums hold the line's cells as well (the
// differences of the cells ahead also count the differences of the line), so
// the next cell is the running sum ahead and the share alone.
template <bool kCellsInAhead = false, typename Chain, typename Row>
inline void ScalarStep(Chain& ch, const GrayStep& s, const int32_t& jitter, const int32_t& nextCell, const char* rows,
                       int32_t& errorOut, int32_t& rowOut, int32_t& e, const Row*& row) {
#if defined(__x86_64__) && defined(__OPTIMIZE__) && !SONTRA52_INSTRUMENTED
    int32_t c, t;
    uint64_t k;
    uintptr_t offset;
    static_assert(kGrayRowShift % 32 == 5, "a cell holds its error x 32");
// The kernel word is picked whole; its row offset shifted out of a copy, its
// low half multiplied (the offset in the high half does not reach the low 32
// bits of the product).
#define SONTRA52_STEP_ASM(NEXT_CELL, ...)                                                                        \
    asm("sarxl %k[shift], %[cell], %[c]\n\t"                                                                     \
        "movl %[sThreshold], %[t]\n\t"                                                                           \
        "addl %[jitter], %[t]\n\t"                                                                               \
        "movl %[sNoDotLevel], %[e]\n\t"                                                                          \
        "movq %[sNoDotKernel], %[k]\n\t"                                                                         \
        "cmpl %[t], %[c]\n\t"                                                                                    \
        "cmovgel %[sDotLevel], %[e]\n\t"                                                                         \
        "cmovgeq %[sDotKernel], %[k]\n\t"                                                                        \
        "addl %[c], %[e]\n\t"                                                                                    \
        "shrxq %[shift], %[k], %[offset]\n\t"                                                                    \
        "imulq %q[e], %[k]\n\t" NEXT_CELL                                                                        \
        "movl %c[secondOffset](%[rows],%[offset]), %[t]\n\t"                                                     \
        "imull %[e], %[t]\n\t"                                                                                   \
        "addl %[second], %[t]\n\t"                                                                               \
        "addl %[t], %[ahead]"                                                                                    \
        : [cell] "+&r"(ch.cell), [ahead] "+&r"(ch.ahead), [e] "=&r"(e), [offset] "=&r"(offset), [c] "=&r"(c),    \
          [t] "=&r"(t), [k] "=&r"(k)                                                                             \
        : [second] "r"(ch.second), [rows] "r"(rows), [shift] "r"(uint64_t{kGrayRowShift}), [jitter] "m"(jitter), \
          [sThreshold] "m"(s.threshold), [sNoDotLevel] "m"(s.noDotLevel), [sDotLevel] "m"(s.dotLevel),           \
          [sNoDotKernel] "m"(s.kernel[0]), [sDotKernel] "m"(s.kernel[1]),                                        \
          [secondOffset] "i"(offsetof(Row, second))__VA_OPT__(, ) __VA_ARGS__                                    \
        : "cc")
    if constexpr (kCellsInAhead) {
        SONTRA52_STEP_ASM("leal (%q[ahead],%[k]), %[cell]\n\t");
        static_cast<void>(nextCell);
    } else {
        SONTRA52_STEP_ASM(
            "movl %[nextCell], %[cell]\n\t"
            "addl %[ahead], %[cell]\n\t"
            "addl %k[k], %[cell]\n\t",
            [nextCell] "m"(nextCell));
    }
#undef SONTRA52_STEP_ASM
    // Stored and found from the offset by the compiler, which knows the
    // addresses: in the asm, each would take a register of its own.
    errorOut = e;
    rowOut = static_cast<int32_t>(offset);
    row = reinterpret_cast<const Row*>(rows + offset);
#else
    // 32-bit, unoptimised and instrumented builds have too few registers for the
    // written-out step.
    const int32_t c = ch.cell >> 5;
    const bool hasDot = c >= s.threshold + jitter;
    e = c + (hasDot ? s.dotLevel : s.noDotLevel);
    const uint64_t kernel = s.kernel[hasDot ? 1 : 0];
    const auto share = static_cast<uint32_t>(kernel) * static_cast<uint32_t>(e);
    const auto rowOffset = static_cast<int32_t>(kernel >> kGrayRowShift);
    ch.cell = static_cast<int32_t>((kCellsInAhead ? 0u : static_cast<uint32_t>(nextCell)) + ch.ahead + share);
    errorOut = e;
    rowOut = rowOffset;
    row = reinterpret_cast<const Row*>(rows + rowOffset);
    ch.ahead += ch.second + static_cast<uint32_t>(row->second * e);
#endif
}

// The current-row shares past a run's end stay in the line, where a later run
// of the row finds them. The cell at the end holds its value so far and the
// running sum up to it; the one after holds the running sum ahead; from the
// cell after next on, `pending[k]` is the difference of cell end + 3 + k.
template <typename Chain>
inline void LeaveCurrentRow(int32_t* line, uint32_t end, const Chain& ch, const uint32_t* pending) {
    line[end] = ch.cell;
    uint32_t total = ch.ahead;
    for (int32_t k = 1; k <= kKernelReachRight; ++k) {
        line[end + k] = static_cast<int32_t>(static_cast<uint32_t>(line[end + k]) + total);
        total += k == 1 ? ch.second : pending[k - 2];
    }
}

// The run's bits, first pixel in the most significant bit, after the kept top
// bits of the first byte.
class BitWriter {
public:
    BitWriter(uint8_t* out, int32_t bitOffset)
        : out_(out), bits_(bitOffset == 0 ? 0u : *out >> (8 - bitOffset)), count_(bitOffset) {}

    // 32 bits, the first in bit 31: four whole bytes, whatever the offset.
    void PutWord(uint32_t value) {
        bits_ = (bits_ << 32) | value;
        const auto bytes = static_cast<uint32_t>(bits_ >> count_);
        const uint32_t bigEndian = __builtin_bswap32(bytes);
        __builtin_memcpy(out_, &bigEndian, 4);
        out_ += 4;
    }

    // n <= 16 bits, the first in bit n - 1.
    void Put(uint32_t value, int32_t n) {
        bits_ = (bits_ << n) | value;
        count_ += n;
        // Three bytes at most (fewer than 8 bits were pending); no loop, so no vector code.
        for (int32_t k = 0; k < 3; ++k) {
            if (count_ < 8) break;
            count_ -= 8;
            *out_++ = static_cast<uint8_t>(bits_ >> count_);
        }
    }

    void Finish() {
        if (count_ > 0) *out_ = static_cast<uint8_t>(bits_ << (8 - count_));
    }

private:
    uint8_t* out_;
    uint64_t bits_;
    int32_t count_;
};

inline int32_t SourceBytes(int32_t inputStep, int32_t pixels) {
    return inputStep == 1 ? pixels / 2 : inputStep == -1 ? 2 * pixels : pixels;
}

}  // namespace sontra52::one_plane
