// Behaviour the three dither engines share: the argument checks, the packing
// at both ends of a run, and runs that may be cut anywhere the input allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>
#include <ostream>
#include <random>
#include <string>

#include "dither_harness.h"

namespace sontra52::testing {
namespace {

struct EngineCase {
    std::string name;
    Engine engine;
    int32_t planes;
    int32_t valueBytes;  // bytes of one source value: 1 gray, 3 colour
    bool checksArgument11;
    std::function<EngineFixture(int32_t inputStep)> fixture;
    // Sets the tables so that every plane dots at every pixel of a zero source.
    std::function<void(EngineFixture&)> dotEverywhere;
};

void PrintTo(const EngineCase& e, std::ostream* os) { *os << e.name; }

std::vector<EngineCase> Engines() {
    return {
        {"DitherOnePlane", DitherOnePlane, 1, 1, true, [](int32_t step) { return OnePlaneFixture(3, step); },
         [](EngineFixture& f) { f.dotCount[0] = kCells; }},
        {"DitherFourPlanes", DitherFourPlanes, 4, 3, false, FourPlaneFixture,
         [](EngineFixture& f) {
             std::fill_n(FourPlaneNode(f, 0), 4, uint8_t{1});
             f.dotCount[1] = kCells;  // bands overflow the matrix: plane 0 from the top
         }},
        {"DitherSixPlanes", DitherSixPlanes, 6, 3, false, SixPlaneFixture,
         [](EngineFixture& f) {
             std::fill_n(SixPlaneNode(f, 0, 0, 0), 6, uint8_t{1});
             f.dotCount[1] = kCells;
         }},
    };
}

class DitherEngines : public ::testing::TestWithParam<EngineCase> {};

TEST_P(DitherEngines, ChecksArgumentsInOrderAndWritesNothingOnFailure) {
    const EngineCase& e = GetParam();
    struct Case {
        uint32_t start, count;
        int32_t reserved10, reserved11;
        int32_t oneVsMany[2];  // expected result: one-plane engine, colour engines
    };
    constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
    const Case cases[] = {
        {250, 7, 1, 1, {SONTRA52_ERR_ARG11, SONTRA52_ERR_RUN_TOO_LONG}},
        {250, 7, 1, 0, {SONTRA52_ERR_RUN_TOO_LONG, SONTRA52_ERR_RUN_TOO_LONG}},
        {kMax, 2, 0, 0, {SONTRA52_ERR_RUN_TOO_LONG, SONTRA52_ERR_RUN_TOO_LONG}},  // start + count wraps
        {0, 8, 1, 0, {SONTRA52_ERR_ARG10, SONTRA52_ERR_ARG10}},
        {0, 8, 0, 1, {SONTRA52_ERR_ARG11, SONTRA52_OK}},
        {250, 6, 0, 0, {SONTRA52_OK, SONTRA52_OK}},  // ends exactly at the line width
    };
    EngineFixture fixture = e.fixture(0);
    e.dotEverywhere(fixture);
    const std::vector<uint8_t> source(kLineWidth * 3, 0);
    for (const Case& c : cases) {
        Planes planes(e.planes, 8, 0x55);
        const int32_t result = e.engine(&fixture.instance, source.data(), planes.Plane(0), planes.stride, 3, c.count,
                                        c.start, 0, 0, c.reserved10, c.reserved11);
        const int32_t expected = c.oneVsMany[e.checksArgument11 ? 0 : 1];
        EXPECT_EQ(result, expected) << c.start << "+" << c.count;
        if (expected != SONTRA52_OK) {
            EXPECT_TRUE(std::all_of(planes.bytes.begin(), planes.bytes.end(), [](uint8_t b) { return b == 0x55; }));
        }
    }
}

TEST_P(DitherEngines, KeepsLeadingBitsAndWritesThePartialLastByte) {
    const EngineCase& e = GetParam();
    for (bool dots : {false, true}) {
        EngineFixture fixture = e.fixture(0);
        if (dots) e.dotEverywhere(fixture);
        const std::vector<uint8_t> source(6 * 3, 0);
        Planes planes(e.planes, 4, 0xFF);
        // Bit positions 3..8: the low five bits of byte 0 and the top bit of byte 1.
        ASSERT_EQ(RunEngine(e.engine, fixture, source.data(), planes, 3, 6, 0, 0), 0);
        for (int32_t k = 0; k < e.planes; ++k) {
            EXPECT_EQ(planes.Byte(k, 0), dots ? 0xFF : 0xE0) << "plane " << k;
            EXPECT_EQ(planes.Byte(k, 1), dots ? 0x80 : 0x00) << "plane " << k;
            EXPECT_EQ(planes.Byte(k, 2), 0xFF) << "plane " << k;
        }
    }
}

// Random tables: a shuffled matrix, counts spread over the whole matrix, and
// for colour a random table and a grid step with real breakpoints, so nodes
// are chosen by the matrix.
void Randomise(EngineFixture& fixture, std::mt19937& random) {
    std::iota(fixture.matrix.begin(), fixture.matrix.end(), 0);
    std::shuffle(fixture.matrix.begin(), fixture.matrix.end(), random);
    for (int32_t& c : fixture.dotCount) c = static_cast<int32_t>(random() % (kCells + 1) / 2);
    for (uint8_t& b : fixture.table) b = static_cast<uint8_t>(random());
    SetBreakpointGridStep(fixture);
}

TEST_P(DitherEngines, RunsCutAtAllowedPointsGiveTheBitsOfOneRun) {
    const EngineCase& e = GetParam();
    constexpr uint32_t kPixels = 200;
    constexpr int32_t kFirstBit = 5;
    std::mt19937 random(7);
    for (int32_t inputStep : {0, 1, -1}) {
        EngineFixture fixture = e.fixture(inputStep);
        Randomise(fixture, random);

        // The colour engines treat an odd last pixel apart, and pairs count
        // from a run's first pixel, so those runs are cut at even offsets only.
        const bool evenCuts = e.valueBytes == 3 || inputStep == 1;
        std::vector<uint32_t> cuts = {100};
        for (int n = 0; n < 8; ++n) cuts.push_back(static_cast<uint32_t>(random() % kPixels));
        if (evenCuts)
            for (uint32_t& c : cuts) c &= ~1u;
        cuts.push_back(0);
        cuts.push_back(kPixels);
        std::sort(cuts.begin(), cuts.end());
        // Pieces of at least eight pixels, so that no two cut pixels meet.
        std::vector<uint32_t> kept = {0};
        for (uint32_t c : cuts)
            if (c >= kept.back() + 8 && c + 8 <= kPixels) kept.push_back(c);
        kept.push_back(kPixels);
        cuts = kept;

        // Source value of pixel p; a one-plane pixel with inputStep -1 has two.
        const auto valuesBefore = [&](uint32_t p) {
            if (inputStep == 1) return (p + 1) / 2;
            return e.valueBytes == 1 && inputStep == -1 ? 2 * p : p;
        };
        std::vector<uint8_t> source(valuesBefore(kPixels) * e.valueBytes);
        for (uint8_t& b : source) b = static_cast<uint8_t>(random() % 200);
        if (e.valueBytes == 3) {
            // Some white pixels; then, since the six-plane engine smooths
            // against the previous pixel of the same call, each cut pixel gets
            // a first component of 255 (node 31, all others lie below 26), so
            // no cut pixel is smoothed in either run.
            for (uint32_t v = 0; v < valuesBefore(kPixels); v += 9) std::fill_n(&source[v * 3], 3, uint8_t{255});
            for (std::size_t n = 1; n + 1 < cuts.size(); ++n) {
                uint8_t* triple = &source[valuesBefore(cuts[n]) * 3];
                triple[0] = 255;
                triple[1] = triple[2] = 0;
            }
        }

        const uint32_t row = 13;
        Planes whole(e.planes, 32, 0xA5), pieces(e.planes, 32, 0xA5);
        ASSERT_EQ(RunEngine(e.engine, fixture, source.data(), whole, kFirstBit, kPixels, 0, row), 0);
        for (std::size_t n = 0; n + 1 < cuts.size(); ++n) {
            const uint32_t from = cuts[n], to = cuts[n + 1];
            const uint32_t bit = kFirstBit + from;
            ASSERT_EQ(RunEngine(e.engine, fixture, source.data() + valuesBefore(from) * e.valueBytes, pieces,
                                static_cast<int32_t>(bit % 8), to - from, from, row, static_cast<int32_t>(bit / 8)),
                      0);
        }
        EXPECT_EQ(pieces.bytes, whole.bytes) << "inputStep " << inputStep;
    }
}

INSTANTIATE_TEST_SUITE_P(All, DitherEngines, ::testing::ValuesIn(Engines()),
                         [](const ::testing::TestParamInfo<EngineCase>& p) { return p.param.name; });

}  // namespace
}  // namespace sontra52::testing
