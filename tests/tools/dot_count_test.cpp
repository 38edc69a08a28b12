// The word-wise dot count against a bit-by-bit count, at every length around
// word and byte boundaries and with set bits past the row's end.
#include "print/dot_count.h"

#include <gtest/gtest.h>

#include <vector>

namespace sontra52::tools {
namespace {

uint64_t CountBits(const std::vector<uint8_t>& row, int32_t width) {
    uint64_t dots = 0;
    for (int32_t x = 0; x < width; ++x) dots += (row[static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1u;
    return dots;
}

TEST(DotCount, MatchesABitByBitCount) {
    std::vector<uint8_t> row(40);
    uint32_t random = 1;
    for (int fill = 0; fill < 3; ++fill) {
        for (uint8_t& b : row) {
            random = random * 1103515245u + 12345u;
            b = fill == 0 ? 0xFF : fill == 1 ? static_cast<uint8_t>(random >> 24) : 0x80;
        }
        for (int32_t width = 0; width <= 8 * static_cast<int32_t>(row.size()); ++width) {
            ASSERT_EQ(CountDots(row.data(), width), CountBits(row, width)) << "fill " << fill << ", width " << width;
        }
    }
}

}  // namespace
}  // namespace sontra52::tools
