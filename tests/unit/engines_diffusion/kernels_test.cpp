// The kernels as data: how much of the error each passes on and how far it
// reaches, for both parity forms of every kernel of both sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "engines/diffusion_jitter.h"
#include "engines/diffusion_kernels.h"

namespace sontra52 {
namespace {

struct KernelCase {
    std::string name;
    const KernelForms* forms;
    int32_t sumIn32nds;             // error passed on, in 32nds
    int32_t reachLeft, reachRight;  // furthest over both forms
};

std::vector<KernelCase> AllKernels() {
    const int32_t sums[] = {32, 32, 32, 32, 32, 30};
    const int32_t standardLeft[] = {2, 2, 4, 7, 10, 15}, standardRight[] = {2, 2, 5, 7, 11, 14};
    const int32_t fineLeft[] = {3, 4, 7, 10, 14, 21}, fineRight[] = {3, 4, 7, 10, 14, 23};
    std::vector<KernelCase> cases;
    for (int32_t i = 0; i < kStandardKernelCount; ++i) {
        cases.push_back(
            {"S" + std::to_string(i + 1), &kStandardKernels[i], sums[i], standardLeft[i], standardRight[i]});
    }
    for (int32_t i = 0; i < kFineKernelCount; ++i) {
        cases.push_back({"F" + std::to_string(i), &kFineKernels[i], 32, fineLeft[i], fineRight[i]});
    }
    return cases;
}

TEST(DiffusionKernels, EachFormPassesOnItsShareAndStaysWithinTheGuardCells) {
    for (const KernelCase& c : AllKernels()) {
        int32_t left = 0, right = 1;  // the carry reaches column + 1
        for (int32_t parity = 0; parity < 2; ++parity) {
            SCOPED_TRACE(c.name + (parity == 0 ? " even" : " odd"));
            const Kernel& k = (*c.forms)[parity];
            int32_t halves = k.centerHalves + k.carryHalves;
            std::set<int32_t> offsets;
            for (int32_t i = 0; i < k.tapCount; ++i) {
                const KernelTap tap = k.taps[i];
                EXPECT_NE(tap.offset, 0) << "the own column is set, not added to";
                EXPECT_GT(tap.halves, 0);
                EXPECT_TRUE(offsets.insert(tap.offset).second) << "offset " << int{tap.offset} << " twice";
                halves += tap.halves;
                left = std::max(left, -int32_t{tap.offset});
                right = std::max(right, int32_t{tap.offset});
            }
            EXPECT_EQ(halves, 2 * c.sumIn32nds);
        }
        EXPECT_EQ(left, c.reachLeft) << c.name;
        EXPECT_EQ(right, c.reachRight) << c.name;
        EXPECT_LE(left, kKernelReachLeft);
        EXPECT_LE(right, kKernelReachRight);
    }
}

TEST(DiffusionKernels, ApplyingAHalfWeightShiftsArithmetically) {
    // F5 spreads halves; an odd negative error rounds each half toward minus infinity.
    int32_t line[60] = {};
    int32_t* cell = line + 25;
    int32_t carry = 7;
    ApplyKernel(kFineKernels[kF5][0], cell, -5, carry);
    EXPECT_EQ(cell[1], -5);   // weight 1
    EXPECT_EQ(cell[10], -3);  // weight 1/2: -5 >> 1
    EXPECT_EQ(cell[23], -3);
    EXPECT_EQ(cell[-21], -3);
    EXPECT_EQ(cell[-9], -5);
    EXPECT_EQ(cell[0], -3 + 7);  // own half plus the incoming carry
    EXPECT_EQ(carry, -3);
    EXPECT_EQ(cell[24], 0);
    EXPECT_EQ(cell[-22], 0);
}

TEST(DiffusionJitter, MapsTheLowByteToFourOffsets) {
    const struct {
        int32_t value, jitter;
    } cases[] = {{0, 24},    {7, 24},    {8, 20},    {128, 20}, {129, -20},
                 {247, -20}, {248, -24}, {255, -24}, {256, 24}, {256 + 130, -20}};
    for (const auto& c : cases) EXPECT_EQ(DiffusionJitter(c.value), c.jitter) << c.value;
}

}  // namespace
}  // namespace sontra52
