/*
 * Tests a gamma calculation built on integer logarithms. The table holds 5000 times the natural
 * log of each prime, rounded; a number's log is the sum over its prime factors, and the level
 * function uses such logs to raise a level to a power. The tests follow that order, from table to
 * sums to levels, so the first one to fail points at the stage at fault.
 */
#include "enhance/gamma.h"

#include <gtest/gtest.h>

#include <cmath>

#include "enhance/prime_logs.h"

namespace sontra52 {
namespace {

TEST(PrimeLogTable, HoldsRoundedLogsOfThePrimesUpTo509) {
    EXPECT_EQ(kPrimes.front(), 2);
    EXPECT_EQ(kPrimes.back(), 509);
    const int32_t first[] = {3466, 5493, 8047, 9730, 11989};
    for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(primeLogTable[k], first[k]) << k;
    EXPECT_EQ(primeLogTable.back(), 31162);
    for (int32_t k = 0; k < kPrimeCount; ++k) {
        // For example, 5000 * ln 2 = 3465.7, stored as 3466.
        EXPECT_EQ(primeLogTable[k], std::lround(5000.0 * std::log(kPrimes[k]))) << kPrimes[k];
    }
}

TEST(ScaledLog, SumsThePrimeLogsOfTheFactors) {
    struct Case {
        int32_t x;
        int32_t expected;
    };
    // 255 = 3 * 5 * 17 gives 5493 + 8047 + 14166 = 27706, and doubling it to 510 adds 3466. Zero
    // has no factorization and 521 is a prime beyond the table; both yield 0.
    const Case cases[] = {
        {1, 0},
        {2, 3466},
        {4, 6932},
        {255, 27706},
        {509, 31162},
        {510, 31172},
        {512, 31194},
        {511, 9730 + 21452},
        {520, 3 * 3466 + 8047 + 12825},
        {0, 0},
        {521, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ScaledLog(c.x), c.expected) << c.x;
}

// The limit of 4.5 comes from 512 = 2^9, the longest factorization in range, at half a unit per
// factor.
TEST(ScaledLog, IsAdditiveAndCloseToTheRealLogOverItsWholeRange) {
    for (int32_t x = 1; x <= kScaledLogLimit; ++x) {
        // Each factor's entry is rounded, so at most half a unit per factor (<= 9 factors).
        EXPECT_NEAR(ScaledLog(x), 5000.0 * std::log(x), 4.5) << x;
        for (int32_t y = 2; x * y <= kScaledLogLimit; ++y) {
            // Holds exactly, not just nearly: the factors of a product are those of x and y
            // together, so the same rounded entries are summed.
            ASSERT_EQ(ScaledLog(x * y), ScaledLog(x) + ScaledLog(y)) << x << " x " << y;
        }
    }
}

TEST(GammaLevel, MatchesTheWorkedValues) {
    struct Case {
        int32_t level;
        int32_t gamma;
        int32_t expected;
    };
    // Gamma is in hundredths: level 100 at 150 is 255 * (100 / 255)^1.5 = 62.6, hence 63.
    const Case cases[] = {
        {100, 150, 63}, {200, 300, 123}, {10, 150, 2}, {1, 150, 0},     {254, 150, 254},
        {0, 300, 0},    {255, 100, 255}, {0, 150, 0},  {255, 300, 255},
    };
    for (const Case& c : cases) EXPECT_EQ(GammaLevel(c.level, c.gamma), c.expected) << c.level << "@" << c.gamma;
}

TEST(GammaLevel, Gamma100IsTheIdentity) {
    for (int32_t level = 0; level < 256; ++level) EXPECT_EQ(GammaLevel(level, 100), level);
}

TEST(GammaLevel, RoundsThePowerAndRunsOneHighOnFortyThreeLevelsAt150) {
    int32_t high = 0;
    for (int32_t level = 0; level < 256; ++level) {
        const int32_t rounded = static_cast<int32_t>(std::lround(255.0 * std::pow(level / 255.0, 1.5)));
        const int32_t got = GammaLevel(level, 150);
        // The integer result may exceed the rounded power by one but must not fall below it. The
        // count after the loop pins how often that happens.
        ASSERT_TRUE(got == rounded || got == rounded + 1) << level;
        if (got == rounded + 1) ++high;
    }
    EXPECT_EQ(high, 43);
}

TEST(GammaLevel, StaysInRangeAndMonotoneForEveryValidGamma) {
    for (int32_t gamma = 100; gamma <= 300; gamma += 10) {
        // Starting from 0 makes the first comparison double as the lower bound.
        int32_t previous = 0;
        for (int32_t level = 0; level < 256; ++level) {
            const int32_t got = GammaLevel(level, gamma);
            ASSERT_GE(got, previous) << level << "@" << gamma;
            ASSERT_LE(got, 255);
            previous = got;
        }
    }
}

// The whole table at gammas across the range, each against the FNV-1a hash
// of its 256 levels as computed apart from this code (a short script with
// prime logs of its own, taken from the real logarithm, and its own search
// for n): a changed margin, rounding or search bound moves some level.
TEST(GammaLevel, WholeTablesMatchIndependentlyComputedValues) {
    struct Case {
        int32_t gamma;
        uint64_t hash;
    };
    const Case cases[] = {
        {100, 0x4242dc5249c33625ull}, {101, 0x020dd932475187d9ull}, {110, 0x834096f42285c7aaull},
        {125, 0xc4a618a6bed5c6ecull}, {137, 0x4dd686ef533e9480ull}, {150, 0xd8c6e2f0ad9e1c9eull},
        {163, 0x033861d9ea7f56c5ull}, {180, 0x6159f3e92dece78cull}, {199, 0xd80ad5c9277ae950ull},
        {200, 0x43d1ca3cc9ae7f70ull}, {222, 0xf8874fd14ed35eb5ull}, {250, 0x43abeea80fe9d641ull},
        {275, 0xd500887d02be9642ull}, {299, 0xacb53e3b0fc7b615ull}, {300, 0x9ba291ce03a31b09ull},
    };
    for (const Case& c : cases) {
        // FNV-1a starts from this basis and does the xor before the multiplication. The product
        // wraps modulo 2^64, which is well defined for unsigned types. A mismatch tells that some
        // level differs, not which one.
        uint64_t hash = 0xCBF29CE484222325ull;
        for (int32_t level = 0; level < 256; ++level) {
            hash ^= static_cast<uint8_t>(GammaLevel(level, c.gamma));
            hash *= 0x100000001B3ull;
        }
        EXPECT_EQ(hash, c.hash) << "gamma " << c.gamma;
    }
}

}  // namespace
}  // namespace sontra52
