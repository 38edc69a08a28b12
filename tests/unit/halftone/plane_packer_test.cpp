/*
 * Packs dots into a two-plane buffer prefilled with ones and compares the whole buffer with the
 * expected bytes. Dots fill each byte from the high bit down, and the planes get opposite dots, so
 * mixing them up shows. The cases vary the starting bit and run length, down to empty runs.
 */
#include "engines/plane_packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sontra52 {
namespace {

constexpr int32_t kStride = 4;
// With ones here, the clearing of unused bits after a run becomes visible.
constexpr uint8_t kFill = 0xFF;  // what the planes hold before the run

struct PackCase {
    const char* name;
    int32_t bitOffset;
    std::vector<bool> dots;          // plane 0's dots; plane 1 gets the opposite ones
    std::vector<uint8_t> expected0;  // plane 0's bytes afterwards; the rest stay kFill
    std::vector<uint8_t> expected1;
};

class PlanePackerTest : public ::testing::TestWithParam<PackCase> {};

TEST_P(PlanePackerTest, WritesWholeBytesKeepingOnlyTheBitsBeforeTheRun) {
    const PackCase& c = GetParam();
    std::vector<uint8_t> planes(2 * kStride, kFill);
    PlanePacker<2> packer(planes.data(), kStride, c.bitOffset);
    for (bool dot : c.dots) {
        // Both planes take their dot for the current position before the one Advance.
        packer.Put(0, dot);
        packer.Put(1, !dot);
        packer.Advance();
    }
    packer.Finish();

    // Starting from the fill also catches writes beyond the expected bytes.
    std::vector<uint8_t> want(2 * kStride, kFill);
    std::copy(c.expected0.begin(), c.expected0.end(), want.begin());
    std::copy(c.expected1.begin(), c.expected1.end(), want.begin() + kStride);
    EXPECT_EQ(planes, want);
}

// At offset 5, dots 1, 0, 1 follow five kept ones: 11111101 is 0xFD, and the opposite dots give
// 11111010, 0xFA.
INSTANTIATE_TEST_SUITE_P(
    Runs, PlanePackerTest,
    ::testing::Values(PackCase{"EmptyRunAtOffset0WritesNothing", 0, {}, {}, {}},
                      PackCase{"EmptyRunAtOffset3ClearsTheLowFiveBits", 3, {}, {0xE0}, {0xE0}},
                      PackCase{"Offset5Count3FillsTheLowThreeBits", 5, {true, false, true}, {0xFD}, {0xFA}},
                      PackCase{"Offset0Count9WritesTwoBytes",
                               0,
                               {true, false, false, false, false, false, false, true, true},
                               {0x81, 0x80},
                               {0x7E, 0x00}},
                      PackCase{"Offset7CrossesIntoTheNextByte", 7, {false, true}, {0xFE, 0x80}, {0xFF, 0x00}}),
    [](const ::testing::TestParamInfo<PackCase>& p) { return p.param.name; });

}  // namespace
}  // namespace sontra52
