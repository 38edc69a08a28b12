// The span form of the kernels gives every cell the share the tap list gives
// it: spans applied through a difference buffer (an entry where a span starts
// and one past its end, then a running sum) must leave the cells exactly as
// ApplyKernel leaves them, for errors of either sign and parity.
#include "engines/kernel_spans.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace sontra52 {
namespace {

constexpr int32_t kMiddle = 40;  // the pixel's cell in the test line
constexpr int32_t kCells = 2 * kMiddle;

void AddSpans(const SideSpans& side, int32_t e, std::vector<uint32_t>& difference) {
    for (int32_t i = 0; i < side.count; ++i) {
        const KernelSpan& s = side.spans[static_cast<std::size_t>(i)];
        const auto share = static_cast<uint32_t>((e * s.halves) >> 1);
        difference[static_cast<std::size_t>(kMiddle + s.from)] += share;
        difference[static_cast<std::size_t>(kMiddle + s.to + 1)] -= share;
    }
}

TEST(KernelSpans, ThroughADifferenceBufferGiveTheCellsOfTheTapList) {
    struct Set {
        std::string name;
        const KernelForms* forms;
        const KernelSpans* spans;
        int32_t count;
    };
    const Set sets[] = {{"standard", kStandardKernels.data(), kStandardKernelSpans.data(), kStandardKernelCount},
                        {"fine", kFineKernels.data(), kFineKernelSpans.data(), kFineKernelCount}};
    std::mt19937 random(14);
    for (const Set& set : sets) {
        for (int32_t form = 0; form < 2 * set.count; ++form) {
            SCOPED_TRACE(set.name + " form " + std::to_string(form));
            const Kernel& kernel = set.forms[form / 2][form % 2];
            const KernelSpans& spans = set.spans[form];
            for (const int32_t e : {1, -1, 7, -7, 255, -300, static_cast<int32_t>(random() % 20001) - 10000}) {
                std::vector<int32_t> expected(kCells);
                for (int32_t& c : expected) c = static_cast<int32_t>(random() % 2001) - 1000;
                std::vector<int32_t> actual = expected;
                int32_t carry = 0;
                ApplyKernel(kernel, expected.data() + kMiddle, e, carry);

                std::vector<uint32_t> difference(kCells + 1);
                AddSpans(spans.right, e, difference);
                AddSpans(spans.left, e, difference);
                uint32_t sum = 0;
                for (int32_t c = 0; c < kCells; ++c) {
                    sum += difference[static_cast<std::size_t>(c)];
                    actual[static_cast<std::size_t>(c)] += static_cast<int32_t>(sum);
                }
                actual[kMiddle] = (e * spans.centerHalves) >> 1;
                EXPECT_EQ(actual, expected) << "error " << e;
                EXPECT_EQ((e * spans.carryHalves) >> 1, carry) << "error " << e;
            }
        }
    }
}

}  // namespace
}  // namespace sontra52
