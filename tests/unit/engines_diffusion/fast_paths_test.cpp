// Every fast path of the diffusion engines gives the bits, the error lines and
// the run history of its reference, over pages whose rows are cut into runs at
// random columns, with skipped and repeated rows, random tables and matrices,
// every inputStep and the bit offsets the cuts give. The source of each run
// ends at an inaccessible page, so a fast path that reads too far faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <utility>

#include "diffusion_fixture.h"
#include "engines/code_path.h"
#include "engines/engines.h"
#include "guarded_source.h"
#include "halftone/engine_tables_setup.h"

namespace sontra52::testing {
namespace {

struct DiffusionCase {
    std::string name;
    sontra52::Engine engine;
    int32_t inkSet, xResolution, yResolution;
};

void PrintTo(const DiffusionCase& c, std::ostream* os) { *os << c.name; }

const DiffusionCase kCases[] = {
    {"ErrorDiffuseOnePlane", sontra52::ErrorDiffuseOnePlane, 0, 720, 720},
    {"ErrorDiffuseOnePlane1440", sontra52::ErrorDiffuseOnePlane1440, 0, 1440, 720},
    {"ErrorDiffuseSixPlanes", sontra52::ErrorDiffuseSixPlanes, 4, 720, 360},
    {"ErrorDiffuseSixPlanes1440", sontra52::ErrorDiffuseSixPlanes1440, 4, 1440, 720},
};

constexpr int32_t kWidth = 300;

// Production-like tables, then disturbed: a random matrix of random size,
// random kernel levels, and for gray random levels, thresholds and dot values
// so that every kernel and the level-0 rule get work. For colour, nodes
// without one light ink or the other (so that its history runs out and its
// error is dropped), and thresholds of every magnitude and sign, up to the
// edges of what a cell can reach.
EngineFixture RandomFixture(const DiffusionCase& c, int32_t inputStep, std::mt19937& random) {
    EngineFixture f(EngineMode(1, c.inkSet, c.xResolution, c.yResolution, kWidth, inputStep), 1, 1);
    SetProductionTables(f);
    const int32_t width = 1 << (random() % 9);
    const int32_t height = 1 + static_cast<int32_t>(random() % 64);
    f.instance.matrixWidth = width;
    f.instance.matrixHeight = height;
    f.instance.matrixCells = width * height;
    f.matrix.resize(static_cast<std::size_t>(width * height));
    for (int32_t& m : f.matrix) m = static_cast<int32_t>(random() % 65536);
    int32_t levels[4];
    for (int32_t& l : levels) l = static_cast<int32_t>(random() % 64);
    std::sort(levels, levels + 4, std::greater<>());
    std::copy(levels, levels + 4, f.instance.kernelLevels);
    if (c.inkSet == 0) {
        for (int16_t& l : f.levels) l = random() % 6 == 0 ? 0 : static_cast<int16_t>(random() % 256);
        for (int32_t i = 1; i < 256; ++i) f.threshold[i] += static_cast<int32_t>(random() % 61) - 30;
        for (int32_t i = 0; i < 256; ++i) f.dotValue[i] = static_cast<int16_t>(200 + random() % 500);
    } else {
        for (std::size_t node = 0; node + 6 <= f.table.size(); node += 6) {
            if (random() % 3 == 0) f.table[node + 1] = 0;  // light 1
            if (random() % 3 == 0) f.table[node + 3] = 0;  // light 2
        }
        for (int32_t& t : f.threshold) {
            if (random() % 2 == 0) continue;
            const auto magnitude = static_cast<int32_t>((1u << (random() % 28)) + random() % 64);
            t = random() % 2 == 0 ? magnitude : 300 - magnitude;
        }
    }
    f.Bind();
    return f;
}

std::vector<uint8_t> RandomRow(std::size_t bytes, int32_t valueBytes, std::mt19937& random) {
    std::vector<uint8_t> s(bytes);
    for (std::size_t i = 0; i < bytes;) {
        const std::size_t run = static_cast<std::size_t>(valueBytes) * (1 + random() % 8);
        const bool white = random() % 10 == 0;
        uint8_t value[3];
        for (uint8_t& v : value) v = white ? 255 : static_cast<uint8_t>(random());
        for (std::size_t k = 0; k < run && i < bytes; ++k, ++i) s[i] = value[i % static_cast<std::size_t>(valueBytes)];
    }
    return s;
}

std::size_t InputBytes(int32_t inkSet, int32_t inputStep, uint32_t count) {
    if (inkSet == 0) return inputStep == 1 ? (count + 1) / 2 : inputStep == -1 ? 2 * count : count;
    return 3 * static_cast<std::size_t>(inputStep == 1 ? (count + 1) / 2 : count);
}

// Runs [from, from + count) of `row` on both instances with the same source,
// bit offset and pre-filled planes, then compares the planes, both error
// lines (guards included) and the run history.
::testing::AssertionResult SameRunOn(const DiffusionCase& c, EngineFixture& reference, EngineFixture& fast,
                                     uint32_t from, uint32_t count, uint32_t row, const std::vector<uint8_t>& input,
                                     std::mt19937& random) {
    const int32_t planeCount = c.inkSet == 0 ? 1 : 6;
    const GuardedSource source(input);
    const auto bitOffset = static_cast<int32_t>(random() % 8);
    DiffusionPlanes expected(planeCount, 48, static_cast<uint8_t>(random()));
    DiffusionPlanes actual = expected;
    c.engine(reference.instance.engineTables,
             {source.data(), expected.Destination(), expected.stride, bitOffset, count, from, row},
             reference.instance.history);
    c.engine(fast.instance.engineTables,
             {source.data(), actual.Destination(), actual.stride, bitOffset, count, from, row}, fast.instance.history);
    const char* differs = actual.bytes != expected.bytes                                        ? "planes"
                          : fast.errorLineA != reference.errorLineA                             ? "error line A"
                          : fast.errorLineB != reference.errorLineB                             ? "error line B"
                          : fast.instance.history.prevRow != reference.instance.history.prevRow ? "history row"
                          : fast.instance.history.prevEnd != reference.instance.history.prevEnd ? "history end"
                                                                                                : nullptr;
    if (differs == nullptr) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differs << " differs after row " << row << " run " << from << "+" << count
                                         << " bit offset " << bitOffset;
}

// The same on a random source.
::testing::AssertionResult SameRun(const DiffusionCase& c, EngineFixture& reference, EngineFixture& fast,
                                   int32_t inputStep, uint32_t from, uint32_t count, uint32_t row,
                                   std::mt19937& random) {
    const std::vector<uint8_t> input = RandomRow(InputBytes(c.inkSet, inputStep, count), c.inkSet == 0 ? 1 : 3, random);
    return SameRunOn(c, reference, fast, from, count, row, input, random);
}

std::vector<CodePath> FastLevels() {
    std::vector<CodePath> levels;
    for (CodePath p : {CodePath::kSse41, CodePath::kAvx2, CodePath::kAvx512}) {
        if (p <= SupportedCodePath()) levels.push_back(p);
    }
    return levels;
}

// Copies of made with their engine tables built, one on the reference and
// one on a fast level.
struct ReferenceAndFast {
    EngineFixture reference, fast;
    ReferenceAndFast(const EngineFixture& made, CodePath level) : reference(made), fast(made) {
        BuildEngineTables(&reference.instance);
        BuildEngineTables(&fast.instance);
        reference.instance.engineTables.path = CodePath::kReference;
        fast.instance.engineTables.path = level;
    }
};

// Runs a 40-row page through the reference and the fast level on copies of
// made, comparing planes, error lines and history after every run.
void ExpectPageAsReference(const DiffusionCase& c, const EngineFixture& made, CodePath level, int32_t inputStep,
                           std::mt19937& random) {
    ReferenceAndFast pair(made, level);
    EngineFixture& reference = pair.reference;
    EngineFixture& fast = pair.fast;
    uint32_t row = 0;
    for (int32_t step = 0; step < 40; ++step) {
        // Mostly the next row; now and then the same row again or a skipped one.
        const uint32_t move = random() % 8;
        row += move == 0 ? 0u : move == 1 ? static_cast<uint32_t>(2 + random() % 3) : 1u;
        // One to three runs at random cuts; a run may be empty.
        std::vector<uint32_t> cuts = {0, static_cast<uint32_t>(random() % (kWidth + 1)),
                                      static_cast<uint32_t>(random() % (kWidth + 1)), kWidth};
        std::sort(cuts.begin(), cuts.end());
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
            const uint32_t from = cuts[i], count = cuts[i + 1] - cuts[i];
            if (random() % 4 == 0) continue;  // leave a gap in the row
            ASSERT_TRUE(SameRun(c, reference, fast, inputStep, from, count, row, random));
        }
    }
}

class DiffusionFastPaths : public ::testing::TestWithParam<DiffusionCase> {};

TEST_P(DiffusionFastPaths, GiveTheBitsLinesAndHistoryOfTheReference) {
    const DiffusionCase& c = GetParam();
    const std::vector<CodePath> levels = FastLevels();
    if (levels.empty()) GTEST_SKIP() << "this CPU has no fast level";
    std::mt19937 random(1452);
    for (CodePath level : levels) {
        for (int32_t inputStep : {0, 1, -1, 2}) {
            SCOPED_TRACE(::testing::Message() << "level " << static_cast<int32_t>(level) << " inputStep " << inputStep);
            ExpectPageAsReference(c, RandomFixture(c, inputStep, random), level, inputStep, random);
            if (HasFatalFailure()) return;
        }
    }
}

// One threshold throughout, on both sides of each edge of the light-dot test:
// zero and one (where the cell's truncation toward zero changes side),
// heights the error reaches only after many pixels without a dot, and the
// edges of what a cell can hold; light inks alone, so that their error is
// all theirs.
TEST(SixPlaneDiffusionFastPaths, DecideAsTheReferenceAtEveryThreshold) {
    const std::vector<CodePath> levels = FastLevels();
    if (levels.empty()) GTEST_SKIP() << "this CPU has no fast level";
    const int32_t kThresholds[] = {-(1 << 27), -(1 << 26) - 3, -(1 << 26) + 3, -300,          -1,     0, 1, 2,
                                   254,        5000,           30000,          (1 << 26) - 3, 1 << 27};
    std::mt19937 random(1453);
    for (const DiffusionCase& c : kCases) {
        if (c.inkSet == 0) continue;
        for (int32_t threshold : kThresholds) {
            for (CodePath level : levels) {
                SCOPED_TRACE(::testing::Message()
                             << c.name << " threshold " << threshold << " level " << static_cast<int32_t>(level));
                EngineFixture f = RandomFixture(c, 0, random);
                std::fill(f.threshold.begin(), f.threshold.end(), threshold);
                // Light inks alone: no dark dot takes from their error, so it grows high.
                for (std::size_t node = 0; node + 6 <= f.table.size(); node += 6) {
                    for (std::size_t ink : {0, 2, 4, 5}) f.table[node + ink] = 0;
                }
                f.Bind();
                ExpectPageAsReference(c, f, level, 0, random);
                if (HasFatalFailure()) return;
            }
        }
    }
}

// A colour ramp slow enough that every pixel's nodes are within one of the
// pixel before (smoothing throughout), white on the triples from whiteFrom on
// for whiteLength.
std::vector<uint8_t> RampWithWhite(std::size_t bytes, uint32_t whiteFrom, uint32_t whiteLength, std::mt19937& random) {
    std::vector<uint8_t> s(bytes);
    int32_t value[3], step[3];
    for (int32_t k = 0; k < 3; ++k) {
        value[k] = static_cast<int32_t>(random() % 200);
        step[k] = static_cast<int32_t>(random() % 3);
    }
    for (std::size_t t = 0; 3 * t < bytes; ++t) {
        const bool white = t >= whiteFrom && t < whiteFrom + whiteLength;
        for (int32_t k = 0; k < 3; ++k) {
            s[3 * t + static_cast<std::size_t>(k)] =
                white ? 255
                      : static_cast<uint8_t>(std::min<int32_t>(254, value[k] + step[k] * static_cast<int32_t>(t) / 4));
        }
    }
    return s;
}

// The six-plane path's blocks (sixteen pixels with byte permutes and 16-bit
// dot counts, else eight): white stretches at every place within a block and
// across blocks, whole white blocks, smooth ramps, runs ending before, on and
// after block edges and the shortest runs; on nodes whose single ink lies
// around 12, the level up to which the previous pixel's single ink is
// averaged with the next; with dot counts that fit 16 bits and with one that
// does not.
TEST(SixPlaneDiffusionFastPaths, BlocksGiveTheReferenceAroundWhiteStretchesAndRunEnds) {
    const std::vector<CodePath> levels = FastLevels();
    if (levels.empty()) GTEST_SKIP() << "this CPU has no fast level";
    struct WhiteStretch {
        uint32_t from, length;  // in triples
    };
    const WhiteStretch kWhites[] = {{0, 0},  {0, 1},   {1, 1},  {7, 2},   {8, 8}, {15, 1},
                                    {15, 2}, {16, 16}, {3, 30}, {20, 40}, {31, 3}};
    const uint32_t kCounts[] = {2, 3, 15, 16, 17, 31, 32, 33, 48, 49, 64, 130, 300};
    std::mt19937 random(1454);
    for (const DiffusionCase& c : kCases) {
        if (c.inkSet == 0) continue;
        for (int32_t inputStep : {0, 1}) {
            for (const bool wordCounts : {true, false}) {
                for (CodePath level : levels) {
                    SCOPED_TRACE(::testing::Message()
                                 << c.name << " inputStep " << inputStep << " level " << static_cast<int32_t>(level)
                                 << " 16-bit counts " << wordCounts);
                    EngineFixture made = RandomFixture(c, inputStep, random);
                    if (!wordCounts) made.dotCount[255] = 70000;  // a level the ramps never reach
                    for (std::size_t node = 0; node + 6 <= made.table.size(); node += 6)
                        made.table[node + 4] = static_cast<uint8_t>(10 + random() % 5);
                    // Matrix values as low as the dot counts of such levels, so the single ink gets dots.
                    for (int32_t& m : made.matrix) m = static_cast<int32_t>(random() % 256);
                    made.Bind();
                    ReferenceAndFast pair(made, level);
                    uint32_t row = 0;
                    for (const WhiteStretch& white : kWhites) {
                        for (const uint32_t count : kCounts) {
                            const uint32_t from = static_cast<uint32_t>(random() % (kWidth - count + 1));
                            const std::vector<uint8_t> input =
                                RampWithWhite(InputBytes(c.inkSet, inputStep, count), white.from, white.length, random);
                            ASSERT_TRUE(SameRunOn(c, pair.reference, pair.fast, from, count, row++, input, random))
                                << "white from " << white.from << " for " << white.length;
                        }
                    }
                }
            }
        }
    }
}

// The one-plane fast paths work in blocks of 32 pixels and keep the current
// row's shares past a run's end for the next run of the row; the AVX-512 path
// writes the next row in windows of 16 cells 32 pixels behind, the AVX2 path
// in groups of 8 pixels with frames of 32 cells: runs that end just before, on
// and after those edges, each followed by a run of the same row that starts
// where it ended, on each level that has such a path. Once more with every
// dot taking the set's widest kernel (at 1440 the one with half weights),
// which random kernel levels give only now and then.
class OnePlaneDiffusionFastPath : public ::testing::TestWithParam<CodePath> {};

TEST_P(OnePlaneDiffusionFastPath, RunsEndingAroundBlockEdgesGiveTheReference) {
    const CodePath level = GetParam();
    if (SupportedCodePath() < level) GTEST_SKIP() << "this CPU has no " << CodePathName(level);
    const uint32_t lengths[] = {1,  2,  7,  8,  9,  15, 16,  17,  23,  24,  25,  31,  32, 33,
                                47, 48, 49, 63, 64, 65, 127, 128, 129, 161, 255, 256, 257};
    std::mt19937 random(16);
    for (const DiffusionCase& c : {kCases[0], kCases[1]}) {
        for (const auto& [inputStep, widest] : {std::pair{0, false}, {1, false}, {-1, false}, {0, true}, {-1, true}}) {
            SCOPED_TRACE(c.name + " inputStep " + std::to_string(inputStep) + (widest ? " widest kernels" : ""));
            EngineFixture reference = RandomFixture(c, inputStep, random);
            if (widest)
                std::fill(std::begin(reference.instance.kernelLevels), std::end(reference.instance.kernelLevels), 255);
            EngineFixture fast = reference;
            BuildEngineTables(&reference.instance);
            BuildEngineTables(&fast.instance);
            reference.instance.engineTables.path = CodePath::kReference;
            fast.instance.engineTables.path = level;
            uint32_t row = 7;
            for (const uint32_t length : lengths) {
                const uint32_t from = static_cast<uint32_t>(random() % (kWidth - length + 1));
                const uint32_t rest = static_cast<uint32_t>(random() % (kWidth - from - length + 1));
                ASSERT_TRUE(SameRun(c, reference, fast, inputStep, from, length, row, random));
                ASSERT_TRUE(SameRun(c, reference, fast, inputStep, from + length, rest, row, random));
                ++row;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, OnePlaneDiffusionFastPath, ::testing::Values(CodePath::kAvx2, CodePath::kAvx512),
                         [](const ::testing::TestParamInfo<CodePath>& p) {
                             return std::string(p.param == CodePath::kAvx2 ? "Avx2" : "Avx512");
                         });

INSTANTIATE_TEST_SUITE_P(Engines, DiffusionFastPaths, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DiffusionCase>& p) { return p.param.name; });

}  // namespace
}  // namespace sontra52::testing
