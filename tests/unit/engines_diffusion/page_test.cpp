// A page-sized photo-like image through all four engines with production-like
// tables: smooth gradients, noise, a white band, and runs cut at varying places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "diffusion_fixture.h"
#include "engines/engines.h"

namespace sontra52::testing {
namespace {

constexpr int32_t kWidth = 1200, kRows = 300;
constexpr int32_t kWhiteFrom = 500, kWhiteTo = 560;  // a white band across the page
constexpr int32_t kCellBound = 32 * 2048;            // error far beyond any dot value means a runaway line

// One row of a synthetic photo; channel c shifts the pattern so the inks differ.
uint8_t Photo(int32_t x, int32_t y, int32_t c, std::mt19937& noise) {
    if (x >= kWhiteFrom && x < kWhiteTo) return 255;
    const double wave = std::sin((x + 97.0 * c) / 170.0) * std::cos((y + 41.0 * c) / 85.0);
    const double ramp = 255.0 * x / kWidth;
    const int32_t value =
        static_cast<int32_t>(0.5 * ramp + 60.0 * wave + 64.0) + static_cast<int32_t>(noise() % 25) - 12;
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// Cuts a row into one to three runs, different from row to row.
std::vector<uint32_t> Cuts(int32_t row) {
    switch (row % 3) {
        case 0:
            return {0, kWidth};
        case 1:
            return {0, static_cast<uint32_t>(37 * row % kWidth) | 1u, kWidth};
        default:
            return {0, 400, 801, kWidth};
    }
}

struct PageEngine {
    const char* name;
    Engine engine;
    int32_t inkSet, xResolution, yResolution;
};

TEST(DiffusionPage, APhotoPageRunsCleanlyThroughEveryEngine) {
    const PageEngine engines[] = {{"one plane", ErrorDiffuseOnePlane, 0, 720, 720},
                                  {"one plane 1440", ErrorDiffuseOnePlane1440, 0, 1440, 720},
                                  {"six planes", ErrorDiffuseSixPlanes, 4, 720, 360},
                                  {"six planes 1440", ErrorDiffuseSixPlanes1440, 4, 1440, 720}};
    for (const PageEngine& e : engines) {
        SCOPED_TRACE(e.name);
        const bool colour = e.inkSet != 0;
        const int32_t planeCount = colour ? 6 : 1, channels = colour ? 3 : 1;
        EngineFixture f(EngineMode(1, e.inkSet, e.xResolution, e.yResolution, kWidth), 1, 1);
        SetProductionTables(f);
        std::mt19937 noise(1234);
        int64_t levelSum = 0, dotValueSum = 0, overlaps = 0, whiteDots = 0;
        for (int32_t row = 0; row < kRows; ++row) {
            std::vector<uint8_t> source(static_cast<std::size_t>(kWidth * channels));
            for (int32_t x = 0; x < kWidth; ++x) {
                for (int32_t c = 0; c < channels; ++c) source[x * channels + c] = Photo(x, row, c, noise);
            }
            DiffusionPlanes planes(planeCount, kWidth / 8 + 1, 0);
            const std::vector<uint32_t> cuts = Cuts(row);
            for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
                const uint32_t from = cuts[i], to = cuts[i + 1];
                ASSERT_EQ(e.engine(&f.instance, source.data() + from * channels, planes.Destination() + from / 8,
                                   planes.stride, static_cast<int32_t>(from % 8), to - from, from, 0,
                                   static_cast<uint32_t>(row), 0, 0),
                          0);
            }
            for (int32_t x = 0; x < kWidth; ++x) {
                const bool white = x >= kWhiteFrom && x < kWhiteTo;
                for (int32_t k = 0; k < planeCount; ++k) whiteDots += white && planes.Bit(k, x);
                if (colour) {
                    // Black never shares a pixel with a dark ink (planes 0, 1; black is 3).
                    overlaps += planes.Bit(3, x) && (planes.Bit(0, x) || planes.Bit(1, x));
                } else {
                    const int32_t level = f.levels[source[x]];
                    levelSum += level;
                    if (planes.Bit(0, x)) dotValueSum += f.dotValue[level];
                }
            }
            for (const std::vector<int32_t>* line : {&f.errorLineA, &f.errorLineB}) {
                for (int32_t cell : *line) ASSERT_LT(std::abs(cell), kCellBound) << "row " << row;
            }
        }
        EXPECT_EQ(whiteDots, 0);
        EXPECT_EQ(overlaps, 0);
        if (!colour) {
            // The dots print what the levels asked for, give or take what is still held in the line.
            EXPECT_NEAR(static_cast<double>(dotValueSum), static_cast<double>(levelSum),
                        0.01 * static_cast<double>(levelSum));
        }
    }
}

}  // namespace
}  // namespace sontra52::testing
