/*
 * Checks the pixel pass on four-byte pixels, where byte 0 is left alone and red, green and blue
 * follow. Each channel's distance from the smallest one is scaled by 100 plus the saturation, in
 * percent, and the outcome then goes through that channel's curve. The tests build an instance
 * through the holder, run single pixels or a row, and compare exact levels, including for
 * saturations far outside the usual range.
 */
#include "enhance/enhance_pass.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "enhance_holder.h"
#include "resource_builders.h"

namespace sontra52 {
namespace {

using testing::EnhanceHolder;

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// The unary plus promotes the bytes to int; without it the stream would print them as characters.
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << +c.r << "," << +c.g << "," << +c.b; }

// Source and destination are the same buffer, so every single-pixel case also exercises the
// in-place use.
Rgb EnhanceOne(const EnhanceInstance* instance, Rgb in) {
    uint8_t pixel[4] = {0xA5, in.r, in.g, in.b};
    EXPECT_EQ(Enhance(instance, 1, pixel, pixel), 0);
    EXPECT_EQ(pixel[0], 0xA5);  // byte 0 belongs to the caller
    return {pixel[1], pixel[2], pixel[3]};
}

TEST(EnhancePass, SpreadsAroundTheSmallestChannel) {
    struct Case {
        int32_t saturation;
        Rgb in, expected;
    };
    // With saturation 20 the factor is 120: for 100, 150, 200 the spreads 50 and 100 become 60 and
    // 120, giving 160 and 220. The smallest channel has no spread and keeps its level, which is
    // why ties do not alter the result.
    const Case cases[] = {
        {20, {100, 150, 200}, {100, 160, 220}},   // red smallest, o = 120
        {-50, {100, 150, 200}, {100, 125, 150}},  // o = 50
        {20, {200, 150, 100}, {216, 158, 100}},   // blue smallest, t = 116
        {-50, {200, 150, 100}, {160, 130, 100}},  // t = 60
        {20, {200, 100, 150}, {220, 100, 160}},   // green smallest
        {20, {150, 100, 100}, {160, 100, 100}},   // green wins the tie with blue
        {20, {100, 100, 200}, {100, 100, 220}},   // red wins the tie with green
        {20, {100, 200, 100}, {100, 220, 100}},   // red wins the tie with blue
        {50, {0, 200, 255}, {0, 255, 255}},       // limited to 255
        {50, {77, 77, 77}, {77, 77, 77}},         // gray: no spread
        {0, {10, 250, 40}, {10, 250, 40}},
    };
    for (const Case& c : cases) {
        EnhanceHolder holder;
        ASSERT_EQ(holder.Build({.saturation = c.saturation}), 0);
        EXPECT_EQ(EnhanceOne(holder.instance, c.in), c.expected) << "saturation " << c.saturation << " on " << c.in;
    }
}

TEST(EnhancePass, CurvesFollowTheSpreadAndApplyToGrayToo) {
    EnhanceHolder holder;
    ASSERT_EQ(holder.Build({.saturation = 20, .redOffset = 10, .blueOffset = -20}), 0);
    // The spread gives 100, 160, 220 first; the offsets of +10 and -20 then make it 110, 160, 200.
    EXPECT_EQ(EnhanceOne(holder.instance, {100, 150, 200}), (Rgb{110, 160, 200}));
    EXPECT_EQ(EnhanceOne(holder.instance, {100, 100, 100}), (Rgb{110, 100, 80}));
}

TEST(EnhancePass, RowInPlaceEqualsRowCopiedAndCountZeroWritesNothing) {
    EnhanceHolder holder;
    ASSERT_EQ(holder.Build({.brightness = 20, .saturation = 35, .greenOffset = -5}), 0);
    uint8_t row[64 * 4];
    // 53 is odd, so the 256 bytes of the row take every value from 0 to 255 exactly once.
    for (int32_t k = 0; k < 64 * 4; ++k) row[k] = static_cast<uint8_t>(k * 53 + 7);

    uint8_t copied[64 * 4];
    // The fill shows whether byte 0 of a destination pixel gets written; it must still be 0xEE
    // afterwards.
    std::memset(copied, 0xEE, sizeof copied);
    ASSERT_EQ(Enhance(holder.instance, 64, row, copied), 0);
    for (int32_t k = 0; k < 64; ++k) EXPECT_EQ(copied[k * 4], 0xEE) << k;

    uint8_t inPlace[64 * 4];
    std::memcpy(inPlace, row, sizeof row);
    ASSERT_EQ(Enhance(holder.instance, 64, inPlace, inPlace), 0);
    for (int32_t k = 0; k < 64; ++k) {
        // Starts at 1 because byte 0 differs by design: the copy holds the fill there, the
        // in-place row its own data.
        for (int32_t c = 1; c < 4; ++c) EXPECT_EQ(inPlace[k * 4 + c], copied[k * 4 + c]) << k << ":" << c;
    }

    uint8_t untouched[4] = {1, 2, 3, 4};
    EXPECT_EQ(Enhance(holder.instance, 0, row, untouched), 0);
    EXPECT_EQ(untouched[1] + untouched[2] + untouched[3], 2 + 3 + 4);
}

// With a curve table the saturation is not validated; any value must still
// yield levels 0..255 (and never index a curve outside its 256 entries).
TEST(EnhancePass, UnvalidatedSaturationStaysWithinLevels) {
    // Three curves of 256 entries, each mapping a level to itself, so the results show the spread
    // alone.
    uint8_t identity[768];
    for (int32_t k = 0; k < 768; ++k) identity[k] = static_cast<uint8_t>(k & 0xFF);
    testing::ResourceTableBuilder table;
    table.Add(256, identity);
    struct Case {
        int32_t saturation;
        Rgb in, expected;
    };
    // For -500 the factor is -400, and 100 - 200 falls below 0 and is held there. At INT32_MAX,
    // adding 100 no longer fits in 32 bits, so the sum must not be formed in that width.
    const Case cases[] = {
        {-500, {100, 150, 200}, {100, 0, 0}},
        {-150, {100, 150, 200}, {100, 75, 50}},  // factor -50: below the smallest
        {1000, {100, 150, 200}, {100, 255, 255}},
        {INT32_MIN, {200, 150, 100}, {0, 0, 100}},
        {INT32_MAX, {200, 150, 100}, {255, 255, 100}},
        {INT32_MAX, {9, 9, 9}, {9, 9, 9}},
    };
    for (const Case& c : cases) {
        EnhanceHolder holder;
        ASSERT_EQ(holder.Build({.saturation = c.saturation}, table.Table()), 0);
        EXPECT_EQ(EnhanceOne(holder.instance, c.in), c.expected) << "saturation " << c.saturation;
    }
}

}  // namespace
}  // namespace sontra52
